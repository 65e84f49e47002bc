// What a virtual board is: the part in its socket, its firmware, its faults, and how its
// pseudo-terminal behaves. Filled from the torvu-boardsim command line or by tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvu::sim {

// Faults a real board shows now and then. Counts start at 0 when the board starts.
struct Faults {
  std::vector<uint8_t> garbage;      // sent ahead of the reply to the first Hello of every host session
  bool silent = false;               // the board answers nothing at all
  long silentAfter = -1;             // the board hangs after this many host bytes
  long loseByte = -1;                // the board byte with this index never reaches the host
  long escBlock = -1;                // write block number K is answered ESC (polling failure)
  uint8_t helloReply = '+';          // the running firmware's answer to Hello ('*' is as good)
  uint8_t loaderReply = '+';         // the loader's answer to StartFirmwareUpdate
  uint8_t uploadAck = 0x0D;          // the loader's acknowledgement of each chunk
  std::vector<uint8_t> uploadChatter;  // sent unasked when an upload is complete
  bool uploadFails = false;          // after an upload the loader keeps control: Hello answers '-'
  bool uploadSilent = false;         // after an upload the board answers nothing until switched off and on
  bool lockStuck = false;            // chip erase leaves the lock bits programmed
  std::vector<uint8_t> nakInstr;     // an Instr3/Instr4 starting with these bytes is answered 00
  // Faults of the line and the adapter rather than of the board.
  std::vector<uint8_t> chatter;      // sent over and over, unasked, while a host holds the port
  long stallAfter = -1;              // after this many host bytes the adapter takes no more
                                     // (until the host closes the port)
  long hangUpAfter = -1;             // after this many host bytes the adapter is unplugged
};

struct BoardOptions {
  std::string part = "ATmega8/8A";
  std::string link;                  // symlink made to the pseudo-terminal
  std::string version = "10c";       // GetVersion reply, three characters
  std::string versionText = "Programmer board 1.0c";
  std::array<uint8_t, 5> serial = {0x12, 0x34, 0x56, 0x78, 0x9A};
  bool noFirmware = false;           // only the loader runs: Hello answers '-'
  bool pace = false;                 // bytes take as long as the baud rate says
  std::string trace;                 // file that receives every byte both ways
  std::string firmwareOut;           // file that receives an uploaded firmware image
  std::vector<uint8_t> calibration = {0xA1, 0xB2, 0xC3, 0xD4};
  bool altSignature = false;         // the part answers its alternative signature
  std::optional<std::array<uint8_t, 3>> signature;  // the part answers these bytes instead
  bool locked = false;               // the part starts with LB1 and LB2 programmed
  std::optional<uint8_t> lockByte;   // the part starts with this lock byte (0 = programmed)
  std::optional<std::array<uint8_t, 3>> fuses;  // low, high, extended; else the safe defaults
  bool binaryPages = false;          // an AT45 part starts configured for binary ("power of 2") pages
  bool noPart = false;               // the socket starts empty (SIGUSR2 inserts or removes the part)
  Faults faults;
};

// Parses one --fault FAULT: garbage[=HEX], silent, silent-after=N, lose-byte=N, esc-block=K,
// version=XYZ, version-text=TEXT, bootloader-text, hello-reply=HEX, loader-reply=HEX,
// upload-ack=HEX, upload-chatter[=HEX], upload-fails, upload-silent, lock-stuck, chatter[=HEX],
// stall-after=N, hang-up-after=N, nak-instr=HEX. False (with a reason) for anything else.
bool ApplyFault(const std::string& fault, BoardOptions& options, std::string& error);

// Parses the torvu-boardsim arguments (without the program name). False with a reason.
bool ParseArguments(const std::vector<std::string>& args, BoardOptions& options, std::string& error);

// "A1B2" or "A1 B2" -> bytes; false when the text is not whole hexadecimal bytes.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes);

extern const char* const kUsage;

}  // namespace torvu::sim
