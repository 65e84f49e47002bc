#include "link/board_connection.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "app/messages.h"
#include "app/user_interface.h"
#include "devices/device_catalogue.h"
#include "link/board_protocol.h"
#include "link/parts/at45.h"
#include "link/parts/wire_kind.h"
#include "link/instructions.h"
#include "link/serial_link.h"
#include "link/serial_ports.h"
#include "app/message_ids.h"

namespace torvu {

namespace {

bool IsReady(int reply) { return reply == '+' || reply == '*'; }

// The drain after a second greeting ends when the line has been quiet for the link's time
// limit. A board that lost step has at most one reply block left to send (256 data bytes and
// its CR); twice that, or the time a quiet line and that many bytes at 19200 baud take, is as
// much as a board can owe. A port that keeps sending beyond it is not a board in step.
constexpr int kDrainByteLimit = 512;
constexpr int kDrainTimeLimitMs = SerialLink::kTimeoutMs + 700;

bool ContainsBootloader(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("bootloader") != std::string::npos;
}

}  // namespace

uint8_t SckCode(int spiPeriod, int deviceIndex) {
  const uint8_t code = kSckPeriods[std::clamp(spiPeriod, 0, kSpiPeriodCount - 1)].code;
  return static_cast<uint8_t>(code | WireOf(DeviceAt(deviceIndex)).sckBits);
}

BoardConnection::BoardConnection(SerialLink& link, PortResolver ports, UserInterface& ui)
    : m_link(link), m_ports(std::move(ports)), m_ui(ui), m_versionText(LookupMessage(msg::kUnknownVersion)) {}

bool BoardConnection::OpenPort(int portNumber, int baudRate) {
  m_openPath = m_ports ? m_ports(portNumber) : std::string();
  m_openError = 0;
  if (m_openPath.empty()) {
    m_link.Close();
    m_openError = ENOENT;
    return false;
  }
  if (m_link.Open(m_openPath, baudRate)) return true;
  m_openError = m_link.lastError();
  return false;
}

void BoardConnection::ReportOpenFailure() {
  Status(msg::kConnectionError);
  // The catalogue text, then which device was tried and what the system said.
  InfoBox(m_ui, BoxOwner::MainWindow, std::string(LookupMessage(msg::kCannotOpenPort)) + "\n" + openFailure());
}

std::string BoardConnection::openFailure() const { return OpenFailureText(m_openPath, m_openError); }

void BoardConnection::Status(int message) { m_ui.SetStatus(LookupMessage(message)); }

void BoardConnection::Report(int message) {
  InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(message));
  Status(msg::kConnectionError);
}

bool BoardConnection::Fail() {
  Disconnect();
  Report(msg::kConnectionError);
  return false;
}

const DeviceRecord& BoardConnection::device() const { return DeviceAt(m_options.deviceIndex); }

bool BoardConnection::SendCommand(uint8_t command, std::initializer_list<uint8_t> arguments) {
  uint8_t block[8];
  size_t count = 0;
  block[count++] = command;
  for (uint8_t b : arguments) block[count++] = b;
  return m_link.SendBlock(block, count);
}

bool BoardConnection::ExpectCr() { return m_link.ReceiveByte() == board::kCr; }

bool BoardConnection::Greet(bool closeOnFailure) {
  m_link.Pause(50);
  if (!m_link.SendByte(board::kHello)) return Fail();
  const auto giveUp = [this, closeOnFailure](int message) {
    if (message == msg::kConnectionError && !m_recovering) {
      // Silence or noise is also what a board left at a higher speed gives.
      InfoBox(m_ui, BoxOwner::MainWindow,
              std::string(LookupMessage(msg::kConnectionError)) + "\n" + FormatMessage(msg::kRecoverHint, m_ui.RecoverBoardCommand()));
      Status(msg::kConnectionError);
    } else {
      Report(message);
    }
    // A connection stays open: the operation's Disconnect takes the board out of programming
    // mode at 19200 baud before the port closes. The version-only conversations close the
    // port here, so it is free for other programs.
    if (closeOnFailure) m_link.Close();
    return false;
  };
  int reply = m_link.ReceiveByte();
  if (reply < 0) return giveUp(msg::kConnectionError);
  if (!IsReady(reply) && reply != '-') {
    // Out of step: greet once more, keep that answer and drain whatever else is on the line.
    m_link.Pause(150);
    if (!m_link.SendByte(board::kHello)) return Fail();
    reply = m_link.ReceiveByte();
    if (!DrainLine()) return giveUp(msg::kConnectionError);
    if (reply < 0) return giveUp(msg::kConnectionError);
  }
  if (!IsReady(reply)) return giveUp(msg::kNoFirmwareUpdateIt);
  return true;
}

bool BoardConnection::DrainLine() {
  const int64_t start = m_link.NowMs();
  for (int count = 0; count < kDrainByteLimit; ++count) {
    if (m_link.ReceiveByte() < 0) return true;
    if (m_link.NowMs() - start > kDrainTimeLimitMs) break;
  }
  return false;
}

bool BoardConnection::Connect(const ConnectOptions& options, int portNumber, int speedCode) {
  m_versionConflict = false;
  m_bootloaderSeen = false;
  m_options = options;
  const DeviceRecord& device = DeviceAt(options.deviceIndex);
  speedCode = std::clamp(speedCode, 0, 2);

  if (!OpenPort(portNumber, board::kBaudRates[0])) {
    ReportOpenFailure();
    return false;
  }
  if (!Greet(false)) return false;

  m_link.Pause(50);
  if (!m_link.SendByte(board::kGetVersion)) return Fail();
  const uint8_t* version = m_link.ReceiveBlock(3);
  if (version == nullptr) return Fail();
  if (!CheckVersion(version, false)) {
    Disconnect();
    return false;
  }

  if (!m_link.SendByte(board::kSelectAlgorithm) || !m_link.SendByte(device.algorithm)) return Fail();
  if (!ExpectCr()) return Fail();

  for (uint8_t b : {board::kSetAddress, uint8_t{0}, uint8_t{0}}) {
    if (!m_link.SendByte(b)) return Fail();
  }
  if (!ExpectCr()) return Fail();

  const WireKind wire = WireOf(device);
  const bool dataFlash = wire.entry == ProgrammingEntry::DataFlash;
  const uint8_t polling = options.polling ? 1 : 0;
  const uint8_t sck = dataFlash ? kDataFlashSckCode : SckCode(options.spiPeriod, options.deviceIndex);
  if (!SendCommand(board::kSetLinkParams, {static_cast<uint8_t>(speedCode), sck, polling})) return Fail();
  m_link.Pause(50);
  if (!ExpectCr()) return Fail();
  m_link.Pause(50);

  if (speedCode != 0) {
    // The board speaks the new speed from the CR on. The port stays claimed while it is
    // closed: another program that tried it now would take it and leave both runs failing.
    m_link.CloseForReopen();
    m_link.Pause(45);
    if (!OpenPort(portNumber, board::kBaudRates[speedCode])) {
      ReportOpenFailure();
      return false;
    }
    m_link.Pause(45);
  }

  switch (wire.entry) {
    case ProgrammingEntry::DataFlash: {
      m_link.Pause(150);
      const uint8_t params[4] = {board::kSetLinkParams, static_cast<uint8_t>(speedCode),
                                 kSckPeriods[std::clamp(options.spiPeriod, 0, kSpiPeriodCount - 1)].code, 0x00};
      for (uint8_t b : params) {
        if (!m_link.SendBlock(&b, 1)) {
          m_link.Close();
          return false;
        }
        m_link.Pause(1);
      }
      m_link.Pause(25);
      if (!ExpectCr()) {
        m_link.Close();
        return false;
      }
      m_link.Pause(25);
      // One read of the DataFlash status; its value does not matter here.
      if (ReadAt45Status(m_link, At45StatusRead::Connect) < 0) return Fail();
      m_link.Pause(40);
      return true;
    }
    case ProgrammingEntry::EnableInstruction:
      if (!m_link.SendByte(board::kResetEnable)) return Fail();
      if (m_link.ReceiveByte() < 0) return Fail();
      // The answer to the enable instruction is not examined.
      if (SendInstruction(m_link, wire.programmingEnable)) m_link.ReceiveByte();
      Status(msg::kConnectionAccepted);
      return true;
    case ProgrammingEntry::ResetAndSync: {
      const uint8_t reset = options.resetStrobeLength < 100 ? board::kResetPulseShort : board::kResetPulse;
      if (!m_link.SendByte(reset)) return Fail();
      if (m_link.ReceiveByte() < 0) return Fail();
      m_ui.SetStatus(FormatMessage(msg::kResetStrobe, options.resetStrobeLength));
      m_link.Pause(std::max(0, options.resetStrobeLength));
      const bool sent = (device.noSync != 0 || options.noSynchronization)
                            ? SendInstruction(m_link, wire.programmingEnable)
                            : m_link.SendByte(board::kSyncEnable);
      if (!sent) return Fail();
      if (m_link.ReceiveByte() < 0) return Fail();
      Status(msg::kConnectionAccepted);
      return true;
    }
  }
  return Fail();
}

bool BoardConnection::CheckVersion(const uint8_t* reply, bool quiet) {
  m_versionConflict = false;
  m_bootloaderSeen = false;
  const std::string version(reinterpret_cast<const char*>(reply), 3);
  if (version == "err") {
    if (!quiet) Report(msg::kInternalSyncError);
    return false;
  }
  if (version == "ldr" || version == "ld2") {
    m_bootloaderSeen = true;
    if (!quiet) {
      InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(msg::kVersionConflictUpdate));
      Status(msg::kVersionConflictStatus);
    }
    return false;
  }
  if (version == std::string(board::kRequiredVersion, 3)) return true;
  if (!quiet) {
    InfoBox(m_ui, BoxOwner::MainWindow,
            FormatMessage(msg::kVersionConflictDetail, reply[0], reply[1], reply[2], board::kRequiredVersion[0], board::kRequiredVersion[1],
                          board::kRequiredVersion[2]));
    Status(msg::kVersionConflictStatus);
  }
  m_versionConflict = true;
  return false;
}

bool BoardConnection::OpenForVersion(int portNumber, bool openOnly, bool checkVersion, bool quiet, bool versionQuiet) {
  m_versionConflict = false;
  m_bootloaderSeen = false;
  if (!OpenPort(portNumber, board::kBaudRates[0])) {
    if (!quiet) ReportOpenFailure();
    return false;
  }
  m_link.Pause(50);
  if (openOnly) return true;
  m_link.Pause(50);
  if (!Greet(true)) return false;

  // Quiet (the board search) only leaves out the report: the port is closed either way, so
  // the next port is tried on a closed link and the board is left usable.
  const auto versionFailed = [this, quiet]() {
    CloseConnection();
    if (!quiet) Report(msg::kConnectionError);
    return false;
  };
  m_link.Pause(50);
  if (!m_link.SendByte(board::kGetVersion)) return versionFailed();
  m_link.Pause(50);
  const uint8_t* version = m_link.ReceiveBlock(3);
  if (version == nullptr) {
    m_boardVersion = {0, 0, 0};
    return versionFailed();
  }
  std::copy(version, version + 3, m_boardVersion.begin());
  if (checkVersion && !CheckVersion(m_boardVersion.data(), versionQuiet)) {
    CloseConnection();
    return false;
  }
  return true;
}

bool BoardConnection::CloseConnection() {
  const bool sent = m_link.SendByte(board::kEndConnection);
  m_link.Close();
  return sent;
}

bool BoardConnection::LeaveAndReturnToBaseSpeed() {
  m_link.Pause(150);
  if (!m_link.SendByte(board::kLeaveProgramming) || !ExpectCr()) return false;
  m_link.Pause(150);
  const uint8_t polling = m_options.polling ? 1 : 0;
  const bool sent = SendCommand(board::kSetLinkParams, {0x00, SckCode(m_options.spiPeriod, m_options.deviceIndex), polling});
  return sent && ExpectCr();
}

bool BoardConnection::Disconnect() {
  const bool confirmed = LeaveAndReturnToBaseSpeed();
  m_link.Close();
  return confirmed;
}

bool BoardConnection::Recover(const ConnectOptions& options, int portNumber, int* leftAt) {
  m_options = options;
  if (leftAt != nullptr) *leftAt = 0;
  int answeredAt = 0;
  for (int speedCode : {1, 2}) {
    const int rate = board::kBaudRates[speedCode];
    m_ui.SetStatus(FormatMessage(msg::kRecoveringAt, rate));
    if (!OpenPort(portNumber, rate)) {
      ReportOpenFailure();
      return false;
    }
    // A board at another rate hears noise and keeps quiet: the LeaveProgramming goes without
    // its CR, and the next rate is tried. The port stays claimed from rate to rate.
    const bool back = LeaveAndReturnToBaseSpeed();
    m_link.CloseForReopen();
    if (back) {
      answeredAt = rate;
      break;
    }
  }
  m_recovering = true;
  const bool greeted = OpenForVersion(portNumber, false, true, false, false);
  m_recovering = false;
  if (!greeted) {
    m_link.Close();
    return false;
  }
  CloseConnection();
  if (leftAt != nullptr) *leftAt = answeredAt;
  m_ui.SetStatus(answeredAt != 0 ? FormatMessage(msg::kAnswersAgainWasAt, answeredAt) : std::string(LookupMessage(msg::kAnswersAt19200)));
  return true;
}

bool BoardConnection::ReadBoardInfo(int portNumber, std::array<uint8_t, 5>* serialOut, std::string* versionOut,
                                    bool loaderMode) {
  if (versionOut != nullptr) *versionOut = LookupMessage(msg::kUnknownFirmwareVersion);
  m_serialRead = false;
  Status(msg::kReadingFirmwareVersion);
  if (portNumber == 0) {
    Status(msg::kSelectPortOrSearch);
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(msg::kNoBoardSpecified));
    return false;
  }
  if (!OpenForVersion(portNumber, loaderMode, true, false, loaderMode)) return false;
  // Every way out after the port is open closes it again, so the board stays usable.
  if (!m_link.SendByte(board::kGetVersionText)) {
    m_link.Close();
    Report(msg::kConnectionError);
    CloseConnection();
    return false;
  }
  m_link.Pause(50);
  const int length = m_link.ReceiveByte();
  if (length <= 0) {
    // The connection is ended here as on every other way out, so the board is left usable.
    Status(msg::kErrorReadingVersion);
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorReadingVersion));
    CloseConnection();
    return false;
  }
  m_versionText = LookupMessage(msg::kUnknownVersion);
  m_link.Pause(50);
  const uint8_t* bytes = m_link.ReceiveBlock(static_cast<size_t>(length) + 1);
  if (bytes == nullptr || bytes[length] != board::kCr) {
    Status(msg::kErrorReadingVersion);
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorReadingVersion));
    CloseConnection();
    return false;
  }
  const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  if (!loaderMode && ContainsBootloader(text)) {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(msg::kNoFirmwareUpdateIt));
    CloseConnection();
    return false;
  }
  m_versionText = text;

  std::string serialText;
  const uint8_t* serial = m_link.SendByte(board::kGetSerial) ? m_link.ReceiveBlock(6) : nullptr;
  if (serial == nullptr || serial[5] != board::kCr) {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(msg::kErrorReadingSerialNumber));
  } else {
    if (serialOut != nullptr) std::copy(serial, serial + 5, serialOut->begin());
    m_serialRead = true;
    serialText = FormatMessage(msg::kBoardSerialNumber, serial[0], serial[1], serial[2], serial[3], serial[4]);
  }
  if (!CloseConnection()) InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(msg::kIncorrectDisconnection));
  m_ui.SetStatus(m_versionText + serialText);
  if (versionOut != nullptr) *versionOut = m_versionText;
  return true;
}

int BoardConnection::SearchBoard() {
  Status(msg::kSearchingForProgrammer);
  int found = 0;
  std::string list;
  for (int port = 1; port <= 8; ++port) {
    m_ui.SetStatus(FormatMessage(msg::kSearchingOnPort, port));
    if (!OpenForVersion(port, false, true, true, false)) continue;
    std::string entry = LookupMessage(msg::kUnknownVersionInSearch);
    if (m_link.SendByte(board::kGetVersionText)) {
      m_link.Pause(20);
      std::string text;
      const int length = m_link.ReceiveByte();
      if (length >= 0) {
        const uint8_t* bytes = m_link.ReceiveBlock(static_cast<size_t>(length) + 1);
        if (bytes != nullptr && bytes[length] == board::kCr) {
          entry.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        }
      }
    }
    CloseConnection();
    if (!list.empty()) list += ",  ";
    list += FormatMessage(msg::kBoardOnPort, entry, port);
    if (found == 0) found = port;
  }
  m_ui.SetStatus(list.empty() ? std::string(LookupMessage(msg::kProgrammerNotFound)) : list);
  return found;
}

}  // namespace torvu
