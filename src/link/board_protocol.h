// The programmer board's command bytes and the fixed values of its protocol. The board
// answers every command with a fixed number of bytes, mostly one CR.
#pragma once

#include <cstdint>

namespace torvu::board {

inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;

// Connection
inline constexpr uint8_t kHello = 0x25;            // '%': '+' or '*' ready, '-' no firmware
inline constexpr uint8_t kGetVersion = 0x40;       // three characters
inline constexpr uint8_t kGetVersionText = 0x3F;   // '?': length L, L characters, CR
inline constexpr uint8_t kGetSerial = 0x4E;        // 'N': five bytes and CR
inline constexpr uint8_t kSelectAlgorithm = 0x26;  // '&' + algorithm code: CR
inline constexpr uint8_t kSetAddress = 0x3A;       // ':' 00 00: CR; the running address starts at 0
inline constexpr uint8_t kSetLinkParams = 0x23;    // '#' speed, SCK, polling: CR
inline constexpr uint8_t kResetPulseShort = 0x51;  // 'Q': one byte
inline constexpr uint8_t kResetPulse = 0x2A;       // '*': one byte
inline constexpr uint8_t kSyncEnable = 0x3D;       // '=': one byte
inline constexpr uint8_t kResetEnable = 0x2B;      // '+': one byte
inline constexpr uint8_t kLeaveProgramming = 0x2D; // '-': CR
inline constexpr uint8_t kEndConnection = kEsc;    // no reply

// Instruction pass-through: the board shifts the bytes to the part and answers one byte.
inline constexpr uint8_t kInstr3 = 0x33;     // '3': CR when carried out
inline constexpr uint8_t kInstr4 = 0x34;     // '4': CR when carried out
inline constexpr uint8_t kInstrRead = 0x35;  // '5': the part's answer

// Block transfers at the running address, at most 64 bytes a block.
inline constexpr uint8_t kSetByteDelay = 0x57;      // 'W' + delay code: CR
inline constexpr uint8_t kWriteFlashBlock = 0x7B;   // '{' n data: CR, ESC on a polling failure
inline constexpr uint8_t kWriteEepromBlock = 0x3E;  // '>'
inline constexpr uint8_t kReadFlashBlock = 0x7D;    // '}' n: n bytes
inline constexpr uint8_t kReadEepromBlock = 0x3C;   // '<'
inline constexpr int kMaxBlock = 64;

// Raw SPI to a serial memory: the chip sees one command from select to release.
inline constexpr uint8_t kSpiSelect = 0x39;      // '9': CR
inline constexpr uint8_t kSpiRelease = 0x38;     // '8': CR
inline constexpr uint8_t kSpiWrite = 0x36;       // '6' + byte: CR
inline constexpr uint8_t kSpiRead = 0x37;        // '7': the byte shifted in
inline constexpr uint8_t kSpiWriteBlock = 0x30;  // '0' + count (high byte first) + bytes: CR after the last
inline constexpr uint8_t kSpiReadBlock = 0x31;   // '1' + count (high byte first): the bytes, then CR

// DataFlash chip select, in two forms; each answers CR.
inline constexpr uint8_t kDfSelect = 0x4C;      // 'L'
inline constexpr uint8_t kDfRelease = 0x55;     // 'U'
inline constexpr uint8_t kDfSelectAlt = 0x6C;   // 'l'
inline constexpr uint8_t kDfReleaseAlt = 0x6B;  // 'k'

// The firmware this program works with, and its loader's answers.
inline constexpr char kRequiredVersion[3] = {'1', '0', 'c'};

// Hello answers: the firmware runs ('+' or '*'), or only the loader does ('-').
inline constexpr uint8_t kHelloReady = '+';
inline constexpr uint8_t kHelloReadyAlt = '*';
inline constexpr uint8_t kHelloNoFirmware = '-';

// Firmware update through the board's loader: '^' is answered '+' when the loader is ready;
// then every four image bytes are answered by one byte, whatever its value.
inline constexpr uint8_t kStartFirmwareUpdate = 0x5E;  // '^'
inline constexpr uint8_t kLoaderReady = '+';

inline constexpr int kBaudRates[3] = {19200, 115200, 921600};

}  // namespace torvu::board
