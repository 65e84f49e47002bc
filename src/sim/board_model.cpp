#include "sim/board_model.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

namespace torvu::sim {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kEsc = 0x1B;

// The board's command bytes.
constexpr uint8_t kHello = '%';
constexpr uint8_t kGetVersion = 0x40;
constexpr uint8_t kGetVersionText = '?';
constexpr uint8_t kGetSerial = 'N';
constexpr uint8_t kSelectAlgorithm = '&';
constexpr uint8_t kSetAddress = ':';
constexpr uint8_t kSetLinkParams = '#';
constexpr uint8_t kResetPulseShort = 'Q';
constexpr uint8_t kResetPulse = '*';
constexpr uint8_t kSyncEnable = '=';
constexpr uint8_t kResetEnable = '+';
constexpr uint8_t kInstr4 = '4';
constexpr uint8_t kInstr3 = '3';
constexpr uint8_t kInstrRead = '5';
constexpr uint8_t kLeaveProgramming = '-';
constexpr uint8_t kEndConnection = 0x1B;
constexpr uint8_t kSetByteDelay = 'W';
constexpr uint8_t kWriteFlashBlock = '{';
constexpr uint8_t kWriteEepromBlock = '>';
constexpr uint8_t kReadFlashBlock = '}';
constexpr uint8_t kReadEepromBlock = '<';
constexpr uint8_t kSpiSelect = '9';
constexpr uint8_t kSpiRelease = '8';
constexpr uint8_t kSpiWrite = '6';
constexpr uint8_t kSpiRead = '7';
constexpr uint8_t kSpiWriteBlock = '0';
constexpr uint8_t kSpiReadBlock = '1';
constexpr uint8_t kDfSelect = 'L';
constexpr uint8_t kDfRelease = 'U';
constexpr uint8_t kDfSelectAlt = 'l';
constexpr uint8_t kDfReleaseAlt = 'k';
constexpr uint8_t kStartFirmwareUpdate = '^';

// Hello answers.
constexpr uint8_t kReady = '+';
constexpr uint8_t kNoFirmware = '-';
// The running firmware's answer to StartFirmwareUpdate.
constexpr uint8_t kNotInLoader = '-';

constexpr const char* kLoaderVersion = "ldr";
constexpr const char* kLoaderText = "Bootloader";
constexpr const char* kNewFirmwareVersion = "10c";
constexpr std::size_t kFirmwareImageSize = 12288;
constexpr std::size_t kChunkSize = 4;

constexpr int kBaudRates[] = {19200, 115200, 921600};
constexpr int kFastestSpeedCode = 2;
constexpr uint8_t kDfArrayRead = 0x03;

// Argument bytes after each command byte (block data and SPI data come on top).
std::size_t ArgumentCount(uint8_t command) {
  switch (command) {
    case kSelectAlgorithm:
    case kSetByteDelay:
    case kWriteFlashBlock:
    case kWriteEepromBlock:
    case kReadFlashBlock:
    case kReadEepromBlock:
    case kSpiWrite:
      return 1;
    case kSetAddress:
    case kSpiWriteBlock:
    case kSpiReadBlock:
      return 2;
    case kSetLinkParams:
    case kInstr3:
    case kInstrRead:
      return 3;
    case kInstr4:
      return 4;
    default:
      return 0;
  }
}

bool IsBoardCommand(uint8_t command) {
  switch (command) {
    case kHello: case kGetVersion: case kGetVersionText: case kGetSerial: case kSelectAlgorithm:
    case kSetAddress: case kSetLinkParams: case kResetPulseShort: case kResetPulse: case kSyncEnable:
    case kResetEnable: case kInstr4: case kInstr3: case kInstrRead: case kLeaveProgramming:
    case kEndConnection: case kSetByteDelay: case kWriteFlashBlock: case kWriteEepromBlock:
    case kReadFlashBlock: case kReadEepromBlock: case kSpiSelect: case kSpiRelease: case kSpiWrite:
    case kSpiRead: case kSpiWriteBlock: case kSpiReadBlock: case kDfSelect: case kDfRelease:
    case kDfSelectAlt: case kDfReleaseAlt: case kStartFirmwareUpdate:
      return true;
    default:
      return false;
  }
}

// No part in the socket: nothing drives the data line, which floats high, and nothing takes a
// write.
class EmptySocket : public Target {
 public:
  void SetReset(bool) override {}
  void Synchronise() override {}
  uint8_t Instruction(const std::array<uint8_t, 4>&) override { return 0xFF; }
  bool WriteBlockByte(Memory, uint32_t, uint8_t) override { return false; }
  uint8_t ReadBlockByte(Memory, uint32_t) override { return 0xFF; }
};

}  // namespace

BoardModel::BoardModel(const BoardOptions& options, std::unique_ptr<Target> target)
    : m_options(options),
      m_target(std::move(target)),
      m_emptySocket(std::make_unique<EmptySocket>()),
      m_partPresent(!options.noPart),
      m_firmware(!options.noFirmware),
      m_inLoader(options.noFirmware),
      m_version(options.version),
      m_versionText(options.versionText) {}

Target& BoardModel::Socket() { return m_partPresent ? *m_target : *m_emptySocket; }

void BoardModel::SetPartPresent(bool present) {
  if (present == m_partPresent) return;
  m_partPresent = present;
  // A part put into the socket powers up out of reset.
  m_target->SetReset(false);
  if (present) m_target->PowerCycle();
  m_notes.push_back(present ? "part inserted" : "part removed");
}

int BoardModel::baudRate() const { return kBaudRates[m_speedCode]; }

void BoardModel::HostSessionStarted() { m_garbagePending = true; }

void BoardModel::PowerCycle() {
  // On power-up the loader takes control; a Hello starts the firmware (see LoaderCommand).
  m_inLoader = true;
  m_hung = false;
  m_state = State::Command;
  m_args.clear();
  m_speedCode = 0;
  m_address = 0;
  m_target->SetReset(false);
  m_target->PowerCycle();
  m_notes.push_back("power cycled, the loader runs");
}

std::vector<std::string> BoardModel::TakeNotes() { return std::exchange(m_notes, {}); }

void BoardModel::Emit(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    const long index = m_boardBytes++;
    if (m_options.faults.silent || index == m_options.faults.loseByte) continue;
    out.push_back(b);
  }
}

void BoardModel::Receive(uint8_t byte, std::vector<uint8_t>& out) {
  const long silentAfter = m_options.faults.silentAfter;
  if (silentAfter >= 0 && m_hostBytes >= silentAfter) return;  // the board hangs
  if (m_hung) return;
  ++m_hostBytes;

  switch (m_state) {
    case State::Upload:
      UploadByte(byte, out);
      return;
    case State::Command:
      StartCommand(byte, out);
      return;
    case State::Arguments:
    case State::BlockData:
      m_args.push_back(byte);
      if (m_args.size() < m_needed) return;
      if (m_state == State::Arguments) {
        // A block write's count announces its data; SpiWriteBlock's 16-bit count likewise.
        if ((m_command == kWriteFlashBlock || m_command == kWriteEepromBlock) && m_args[0] != 0) {
          m_state = State::BlockData;
          m_needed = 1 + m_args[0];
          return;
        }
        const std::size_t spiCount = m_args.size() == 2 ? (static_cast<std::size_t>(m_args[0]) << 8) | m_args[1] : 0;
        if (m_command == kSpiWriteBlock && spiCount != 0) {
          m_state = State::BlockData;
          m_needed = 2 + spiCount;
          return;
        }
      }
      Execute(out);
      m_state = State::Command;
      return;
  }
}

void BoardModel::StartCommand(uint8_t command, std::vector<uint8_t>& out) {
  if (m_inLoader) {
    LoaderCommand(command, out);
    return;
  }
  if (!IsBoardCommand(command)) return;  // an unknown byte is ignored
  m_command = command;
  m_args.clear();
  m_needed = ArgumentCount(command);
  if (m_needed == 0) {
    Execute(out);
    return;
  }
  m_state = State::Arguments;
}

// The loader knows only these commands. A Hello starts the firmware when there is one, and
// the firmware answers it; without firmware the loader answers it itself.
void BoardModel::LoaderCommand(uint8_t command, std::vector<uint8_t>& out) {
  switch (command) {
    case kHello:
      if (m_firmware) {
        m_inLoader = false;
        m_notes.push_back("firmware started");
        m_command = command;
        m_args.clear();
        Execute(out);
      } else {
        Emit(out, kNoFirmware);
      }
      break;
    case kGetVersion:
      Emit(out, std::vector<uint8_t>(kLoaderVersion, kLoaderVersion + 3));
      break;
    case kGetVersionText: {
      std::vector<uint8_t> reply{static_cast<uint8_t>(std::string(kLoaderText).size())};
      for (const char* p = kLoaderText; *p; ++p) reply.push_back(static_cast<uint8_t>(*p));
      reply.push_back(kCr);
      Emit(out, reply);
      break;
    }
    case kGetSerial:
      EmitSerial(out);
      break;
    case kStartFirmwareUpdate:
      m_command = command;
      Execute(out);
      break;
    default:
      break;
  }
}

void BoardModel::EmitSerial(std::vector<uint8_t>& out) {
  std::vector<uint8_t> reply(m_options.serial.begin(), m_options.serial.end());
  reply.push_back(kCr);
  Emit(out, reply);
}

void BoardModel::Execute(std::vector<uint8_t>& out) {
  const std::vector<uint8_t>& a = m_args;
  switch (m_command) {
    case kHello:
      if (m_garbagePending && !m_options.faults.garbage.empty()) Emit(out, m_options.faults.garbage);
      m_garbagePending = false;
      Emit(out, m_options.faults.helloReply);
      break;
    case kGetVersion:
      Emit(out, std::vector<uint8_t>(m_version.begin(), m_version.end()));
      break;
    case kGetVersionText: {
      std::vector<uint8_t> reply{static_cast<uint8_t>(m_versionText.size())};
      reply.insert(reply.end(), m_versionText.begin(), m_versionText.end());
      reply.push_back(kCr);
      Emit(out, reply);
      break;
    }
    case kGetSerial:
      EmitSerial(out);
      break;
    case kSelectAlgorithm:
      m_algorithm = a[0];
      m_notes.push_back("algorithm " + std::to_string(m_algorithm));
      Emit(out, kCr);
      break;
    case kSetAddress:
      m_address = (static_cast<uint32_t>(a[0]) << 8) | a[1];
      Emit(out, kCr);
      break;
    case kSetLinkParams:
      // The CR still goes out at the old rate; the new rate holds from the next byte on.
      Emit(out, kCr);
      if (a[0] < std::size(kBaudRates) && a[0] != m_speedCode) {
        m_speedCode = a[0];
        m_notes.push_back("speed " + std::to_string(baudRate()));
      }
      m_sckCode = a[1];
      m_polling = a[2];
      m_notes.push_back("SCK code " + std::to_string(m_sckCode) + ", polling " + std::to_string(m_polling));
      break;
    case kResetPulseShort:
    case kResetPulse:
    case kResetEnable:
      Socket().SetReset(true);
      Emit(out, kCr);
      break;
    case kSyncEnable:
      Socket().Synchronise();
      Emit(out, kCr);
      break;
    case kInstr4:
    case kInstr3: {
      const std::array<uint8_t, 4> instr{a[0], a[1], a[2], m_command == kInstr4 ? a[3] : uint8_t{0x00}};
      const std::vector<uint8_t>& nak = m_options.faults.nakInstr;
      if (!nak.empty() && std::equal(nak.begin(), nak.end(), instr.begin())) {
        // The part did not take the instruction: the board answers something other than CR.
        Emit(out, uint8_t{0x00});
        break;
      }
      Socket().Instruction(instr);
      Emit(out, kCr);
      break;
    }
    case kInstrRead:
      Emit(out, Socket().Instruction({a[0], a[1], a[2], 0x00}));
      break;
    case kLeaveProgramming:
      Socket().SetReset(false);
      Emit(out, kCr);
      break;
    case kEndConnection:
      Socket().SetReset(false);
      break;
    case kSetByteDelay:
      m_byteDelay = a[0];
      Emit(out, kCr);
      break;
    case kWriteFlashBlock:
    case kWriteEepromBlock: {
      const Memory memory = m_command == kWriteFlashBlock ? Memory::Flash : Memory::Eeprom;
      const bool pollingFails = m_writeBlocks++ == m_options.faults.escBlock;
      bool ready = true;
      for (std::size_t i = 1; i < a.size(); ++i) {
        if (!pollingFails) ready = Socket().WriteBlockByte(memory, m_address, a[i]) && ready;
        ++m_address;
      }
      Emit(out, pollingFails || !ready ? kEsc : kCr);
      break;
    }
    case kReadFlashBlock:
    case kReadEepromBlock: {
      const Memory memory = m_command == kReadFlashBlock ? Memory::Flash : Memory::Eeprom;
      std::vector<uint8_t> reply;
      for (int i = 0; i < a[0]; ++i) reply.push_back(Socket().ReadBlockByte(memory, m_address++));
      Emit(out, reply);
      break;
    }
    case kSpiSelect:
    case kDfSelect:
    case kDfSelectAlt:
      Socket().SpiSelect(true);
      m_spiWrites.clear();
      m_dataFlashSelected = m_command != kSpiSelect;
      Emit(out, kCr);
      break;
    case kSpiRelease:
    case kDfRelease:
    case kDfReleaseAlt:
      Socket().SpiSelect(false);
      m_spiWrites.clear();
      Emit(out, kCr);
      break;
    case kSpiWrite:
      Socket().SpiTransfer(a[0]);
      m_spiWrites.push_back(a[0]);
      Emit(out, kCr);
      // At 921600 baud the board answers a DataFlash array read that it was given byte by byte
      // (03 and three address bytes) with one more CR.
      if (m_speedCode == kFastestSpeedCode && m_dataFlashSelected && m_spiWrites.size() == 4 &&
          m_spiWrites[0] == kDfArrayRead) {
        Emit(out, kCr);
      }
      break;
    case kSpiRead:
      Emit(out, Socket().SpiTransfer(0x00));
      break;
    case kSpiWriteBlock:
      m_spiWrites.clear();
      for (std::size_t i = 2; i < a.size(); ++i) Socket().SpiTransfer(a[i]);
      Emit(out, kCr);
      break;
    case kSpiReadBlock: {
      const std::size_t count = (static_cast<std::size_t>(a[0]) << 8) | a[1];
      std::vector<uint8_t> reply;
      for (std::size_t i = 0; i < count; ++i) reply.push_back(Socket().SpiTransfer(0x00));
      reply.push_back(kCr);
      Emit(out, reply);
      break;
    }
    case kStartFirmwareUpdate:
      if (!m_inLoader) {
        // The running firmware does not take an image: the board must be switched off and on.
        Emit(out, kNotInLoader);
        return;
      }
      Emit(out, m_options.faults.loaderReply);
      if (m_options.faults.loaderReply == kReady) {
        m_state = State::Upload;
        m_image.clear();
        m_notes.push_back("loader ready");
      }
      return;
    default:
      break;
  }
}

void BoardModel::UploadByte(uint8_t byte, std::vector<uint8_t>& out) {
  m_image.push_back(byte);
  if (m_image.size() % kChunkSize != 0) return;
  Emit(out, m_options.faults.uploadAck);  // one acknowledgement per chunk
  if (m_image.size() < kFirmwareImageSize) return;
  if (!m_options.faults.uploadChatter.empty()) Emit(out, m_options.faults.uploadChatter);

  m_notes.push_back("firmware image received");
  if (!m_options.firmwareOut.empty()) {
    std::ofstream file(m_options.firmwareOut, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(m_image.data()), static_cast<std::streamsize>(m_image.size()));
  }
  // The board restarts: the new firmware runs unless the loader refused the image, or the
  // board says nothing more until it is switched off and on.
  m_state = State::Command;
  m_firmware = !m_options.faults.uploadFails;
  m_inLoader = m_options.faults.uploadFails;
  m_hung = m_options.faults.uploadSilent;
  m_version = kNewFirmwareVersion;
  m_versionText = BoardOptions{}.versionText;
  m_speedCode = 0;
  m_address = 0;
  Socket().SetReset(false);
}

}  // namespace torvu::sim
