#include "operations/workbench.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "app/messages.h"
#include "app/user_interface.h"
#include "devices/process_state.h"
#include "link/board_protocol.h"
#include "operations/firmware_update.h"

namespace torvu {

namespace {
void Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
}  // namespace

Workbench::Workbench(UserInterface& ui, SettingsStore& settings)
    : m_ui(ui),
      m_settings(settings),
      m_board(settings.ReadConnect()),
      m_connection(
          m_link, [this](int port) { return m_portPath.empty() ? m_settings.PortPath(port) : m_portPath; }, ui) {
  m_flash.InitImage(ui, &m_project);
  m_eeprom.InitImage(ui, &m_project);
  m_project.Bind(ui, m_flash, m_eeprom);
  m_selector.InitSelectors();
  ShowDevice(deviceIndex());
  ApplySelection();
}

Workbench::~Workbench() = default;

void Workbench::Refresh() {
  if (m_refresh) m_refresh();
}

// ---------------------------------------------------------------------------------------------
// Device lists

void Workbench::ShowDevice(int index) { m_selector.ShowDevice(index); }

void Workbench::ChooseDevice(int index) {
  ShowDevice(index);
  ApplySelection();
}

namespace {
void StoreDevice(ProjectSettings& project, const SelectionOutcome& outcome) {
  if (outcome.deviceIndex == project.options().deviceIndex) return;
  ProjectOptions options = project.options();
  options.deviceIndex = outcome.deviceIndex;
  if (outcome.projectModified) {
    project.SetOptions(options);
  } else {
    // A change of family takes its first part without marking the project modified.
    const bool wasModified = project.modified();
    project.SetOptions(options);
    if (!wasModified) project.ClearModified();
  }
}
}  // namespace

void Workbench::TakeSelection(const SelectionOutcome& outcome) {
  StoreDevice(m_project, outcome);
  m_calibrationEnabled = outcome.calibrationEnabled;
  m_readSignatureEnabled = outcome.readSignatureEnabled;
  Refresh();
}

void Workbench::SelectFamily(int familyPos) { TakeSelection(m_selector.OnFamilyChanged(familyPos, deviceIndex())); }

void Workbench::SelectDevice(int devicePos) { TakeSelection(m_selector.OnDeviceChanged(devicePos, deviceIndex())); }

void Workbench::ApplySelection() { TakeSelection(m_selector.ApplySelection(deviceIndex())); }

// ---------------------------------------------------------------------------------------------
// The operation frame

bool Workbench::CheckPort() {
  if (m_board.com == 0 && m_portPath.empty()) {
    m_ui.SetStatus(LookupMessage(1031));
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1032));
    return false;
  }
  g_currentDevice = &device();
  return true;
}

ConnectOptions Workbench::MakeConnectOptions() const {
  const ProjectOptions& o = m_project.options();
  ConnectOptions c;
  c.polling = o.polling;
  c.resetStrobeLength = o.resetStrobeLength;
  c.noSynchronization = o.noSynchronization;
  c.spiPeriod = o.spiPeriod;
  c.deviceIndex = o.deviceIndex;
  return c;
}

bool Workbench::Connect(int speedCode) {
  // With a path given directly, the port number only has to be non-zero.
  const int port = m_board.com != 0 ? m_board.com : 1;
  if (m_connection.Connect(MakeConnectOptions(), port, speedCode)) return true;
  m_connection.Disconnect();
  return false;
}

void Workbench::DisconnectAndWarn() {
  if (!m_connection.Disconnect()) InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1026));
}

TransferSetup Workbench::MakeSetup(MemoryImage& image, bool isFlash) {
  const ProjectOptions& o = m_project.options();
  TransferSetup setup{m_link, image, isFlash, {}, {}};
  setup.delays.flashByte = o.delayByte;
  setup.delays.flashByteValue = o.delayByteValue;
  setup.delays.eepromByte = o.delayByte2;
  setup.delays.eepromByteValue = o.delayByteValue2;
  setup.delays.page = o.delayPage;
  setup.delays.pageValue = o.delayPageValue;
  setup.boardDelays.pageRead = m_board.special[1];
  setup.boardDelays.pageWrite = m_board.special[2];
  return setup;
}

// ---------------------------------------------------------------------------------------------
// Signature and chip erase

bool Workbench::ReadSignature() {
  m_signature = {0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 3; ++i) {
    const uint8_t block[4] = {board::kInstrRead, 0x30, 0x00, static_cast<uint8_t>(i)};
    if (!m_link.SendBlock(block, sizeof block)) return false;
    const int reply = m_link.ReceiveByte();
    if (reply < 0) return false;
    m_signature[i] = reply;
  }
  return true;
}

namespace {
bool IsLockedSignature(const std::array<int, 3>& s) { return s[0] == 0x00 && s[1] == 0x01 && s[2] == 0x02; }
int FindSignature(const std::array<int, 3>& s) {
  return FindBySignature(static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]), static_cast<uint8_t>(s[2]));
}
}  // namespace

void Workbench::CheckSignatureBeforeProgramming() {
  g_lastOperationState = -1;
  if (!ReadSignature()) {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1120));
    return;
  }
  if (IsLockedSignature(m_signature)) {
    g_lastOperationState = 2;
  } else {
    g_lastOperationState = FindSignature(m_signature) == deviceIndex() ? 0 : 1;
  }
}

bool Workbench::ReactToSignatureCheck() {
  const auto cancelled = [this] {
    g_lastOperationState = -1;
    DisconnectAndWarn();
    m_ui.SetStatus(LookupMessage(1083));
    return false;
  };
  switch (g_lastOperationState) {
    case -1:
      m_ui.SetStatus(LookupMessage(1047));
      InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1047));
      DisconnectAndWarn();
      return false;
    case 1:
      if (device().protocol == ProgProtocol::Avr &&
          !AskYesNo(m_ui, BoxOwner::MainWindow, LookupMessage(1048), LookupMessage(1016), BoxIcon::Question,
                    BoxAnswer::Yes)) {
        return cancelled();
      }
      return true;
    case 2: {
      if (!AskYesNo(m_ui, BoxOwner::MainWindow, LookupMessage(1050), LookupMessage(1016), BoxIcon::Question,
                    BoxAnswer::No)) {
        return cancelled();
      }
      bool sent = false;
      if (device().protocol == ProgProtocol::Avr) {
        const uint8_t erase[5] = {board::kInstr4, 0xAC, 0x80, 0x04, 0x00};
        sent = m_link.SendBlock(erase, sizeof erase);
      } else {
        const uint8_t erase[5] = {board::kInstr3, 0xAC, 0x04, 0x00, 0x00};
        sent = m_link.SendBlock(erase, sizeof erase);
      }
      if (!sent || m_link.ReceiveByte() != board::kCr) {
        m_connection.Disconnect();
        InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1027));
        m_ui.SetStatus(LookupMessage(1027));
        return false;
      }
      return true;
    }
    default: return true;
  }
}

bool Workbench::ChipErase() {
  g_lastOperationState = -1;
  m_ui.SetStatus(LookupMessage(1075));
  WaitCursor wait(m_ui);
  if (!CheckPort()) return false;
  if (!Connect(0)) return false;
  const DeviceRecord& part = device();

  if (part.family == DeviceFamily::AT45 || part.family == DeviceFamily::AT26) {
    // DataFlash and serial flash erase come with those families.
    m_connection.Disconnect();
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1027));
    m_ui.SetStatus(LookupMessage(1027));
    return false;
  }

  const auto failed = [this] {
    m_connection.Disconnect();
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1027));
    m_ui.SetStatus(LookupMessage(1027));
    return false;
  };
  const uint8_t erase[5] = {board::kInstr4, 0xAC, 0x80, 0x04, 0x00};
  if (!m_link.SendBlock(erase, sizeof erase)) return failed();
  if (std::string_view(part.name) == "ATtiny26") {
    // This part wants a second erase with 0xFF loaded into the first page-buffer word.
    if (m_link.ReceiveByte() != board::kCr) return failed();
    Wait(7);
    const uint8_t load[5] = {board::kInstr4, 0x40, 0x00, 0x00, 0xFF};
    if (!m_link.SendBlock(load, sizeof load) || m_link.ReceiveByte() != board::kCr) return failed();
    if (!m_link.SendBlock(erase, sizeof erase)) return failed();
  }
  Wait(10);
  if (m_link.ReceiveByte() != board::kCr) return failed();
  Wait(15);
  m_connection.Disconnect();

  if (part.protocol != ProgProtocol::Avr) {
    m_ui.SetStatus(LookupMessage(1046));
    g_lastOperationState = 0;
    return true;
  }

  m_ui.SetStatus(LookupMessage(1077));
  Wait(85);
  if (!Connect(0)) return false;
  bool locked = false;
  if (!ReadSignature()) {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1078));
  } else {
    DisconnectAndWarn();
    if (IsLockedSignature(m_signature)) {
      locked = true;
      m_ui.SetStatus(LookupMessage(1044));
    } else {
      const int found = FindSignature(m_signature);
      if (found >= 0 && found != deviceIndex()) {
        ShowDevice(found);
        ApplySelection();
      }
    }
  }
  if (locked) {
    g_lastOperationState = -1;
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1045));
  } else {
    g_lastOperationState = 0;
    m_ui.SetStatus(LookupMessage(1046));
  }
  m_connection.Disconnect();
  return !locked;
}

// ---------------------------------------------------------------------------------------------
// Program, read, verify

void Workbench::IncrementSerial(MemoryImage& image, int address) {
  auto data = image.MutableData();
  auto marks = image.MutableMarks();
  if (data.empty()) return;
  int j = std::min(address, static_cast<int>(data.size()) - 1);
  for (int n = 0; n < 4 && j >= 0; ++n, --j) {
    data[static_cast<size_t>(j)] = static_cast<uint8_t>(data[static_cast<size_t>(j)] + 1);
    marks[static_cast<size_t>(j)] = ImageMark::Changed;
    if (data[static_cast<size_t>(j)] != 0) break;
  }
  image.MarkModified();
  image.NotifyChanged(~0u);
  image.UpdateLabel();
}

bool Workbench::ProgramImage(bool isFlash) {
  MemoryImage& image = isFlash ? m_flash : m_eeprom;
  const ProjectOptions& o = m_project.options();
  const DeviceRecord& part = device();
  g_lastOperationState = -1;

  std::unique_ptr<WaitCursor> wait;
  if (isFlash) {
    m_ui.SetStatus(LookupMessage(1072));
    wait = std::make_unique<WaitCursor>(m_ui);
    if (!CheckPort()) return false;
    if (!Connect(part.family == DeviceFamily::AT45 ? 0 : m_board.highSpeed)) return false;
    if (part.family != DeviceFamily::AT45 && o.checkSign) {
      CheckSignatureBeforeProgramming();
      if (!ReactToSignatureCheck()) return false;
    }
  } else {
    if (!CheckPort()) return false;
    if (!Connect(m_board.highSpeed)) return false;
    if (part.family == DeviceFamily::AT45) {
      // The power-of-2 page size comes with the DataFlash family.
      DisconnectAndWarn();
      return false;
    }
    m_ui.SetStatus(LookupMessage(1073));
    wait = std::make_unique<WaitCursor>(m_ui);
  }

  const int limit = isFlash ? part.flashSize : part.eepromSize;
  QX1ProgramData run(m_ui, MakeSetup(image, isFlash), limit);
  image.SetBusy(true);
  const int result = run.DoModal();
  image.SetBusy(false);
  image.NotifyChanged(~0u);

  if (result != ResultOk && run.userCancelled()) {
    m_ui.SetStatus(LookupMessage(isFlash ? 1083 : 1094));
  } else if (result == ResultRefused) {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1164));
    m_ui.SetStatus(LookupMessage(1164));
  } else if (result != ResultOk) {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(isFlash ? 1084 : 1095));
    m_ui.SetStatus(LookupMessage(isFlash ? 1051 : 1095));
  } else {
    m_ui.SetStatus(FormatMessage(isFlash ? 1052 : 1055, std::min(image.length(), limit)));
    g_lastOperationState = 0;
  }
  DisconnectAndWarn();
  image.NotifyChanged(~0u);

  const bool increment = isFlash ? o.autoIncrementFlash : o.autoIncrement;
  if (increment && image.fileName() != kUnspecified && image.HasData()) {
    IncrementSerial(image, isFlash ? o.autoIncAddressFlash : o.autoIncAddress);
  }
  return result == ResultOk;
}

bool Workbench::ProgramFlash() { return ProgramImage(true); }
bool Workbench::ProgramEeprom() { return ProgramImage(false); }

bool Workbench::ReadImage(bool isFlash) {
  MemoryImage& image = isFlash ? m_flash : m_eeprom;
  const DeviceRecord& part = device();
  m_ui.SetStatus(LookupMessage(isFlash ? 1085 : 1096));
  if (!isFlash && part.eepromSize == 0) {
    m_ui.SetStatus(LookupMessage(1058));
    return false;
  }
  WaitCursor wait(m_ui);
  if (!CheckPort()) return false;
  image.PrepareForRead(isFlash ? part.flashSize : part.eepromSize);
  Refresh();
  if (!Connect(m_board.highSpeed)) return false;

  QX1ReadData run(m_ui, MakeSetup(image, isFlash));
  image.SetBusy(true);
  const int result = run.DoModal();
  image.SetBusy(false);
  if (result == ResultOk) {
    m_ui.SetStatus(LookupMessage(isFlash ? 1089 : 1099));
  } else if (run.userCancelled()) {
    m_ui.SetStatus(LookupMessage(isFlash ? 1086 : 1097));
  } else {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(isFlash ? 1087 : 1098));
    m_ui.SetStatus(LookupMessage(isFlash ? 1088 : 1098));
  }
  image.NotifyChanged(~0u);
  DisconnectAndWarn();
  image.ShowImageStatus();
  image.NotifyChanged(~0u);
  return result == ResultOk;
}

bool Workbench::ReadFlash() { return ReadImage(true); }
bool Workbench::ReadEeprom() { return ReadImage(false); }

bool Workbench::VerifyImage(bool isFlash) {
  MemoryImage& image = isFlash ? m_flash : m_eeprom;
  const DeviceRecord& part = device();
  g_lastOperationState = -1;
  (isFlash ? g_flashVerifyOk : g_eepromVerifyOk) = false;
  m_ui.SetStatus(LookupMessage(isFlash ? 1090 : 1100));
  if (image.length() == 0) {
    m_ui.SetStatus(LookupMessage(isFlash ? 1091 : 1101));
    return false;
  }
  if (!isFlash && part.eepromSize == 0) {
    m_ui.SetStatus(LookupMessage(1102));
    return false;
  }
  WaitCursor wait(m_ui);
  if (!CheckPort()) return false;
  if (!Connect(m_board.highSpeed)) return false;

  const int limit = isFlash ? part.flashSize : part.eepromSize;
  g_firstMismatch = -1;
  QX1VerifyData run(m_ui, MakeSetup(image, isFlash), limit);
  image.SetBusy(true);
  const int result = run.DoModal();
  image.SetBusy(false);
  if (result != ResultOk && run.userCancelled()) {
    m_ui.SetStatus(LookupMessage(isFlash ? 1092 : 1103));
  } else if (result != ResultOk) {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(isFlash ? 1093 : 1104));
    m_ui.SetStatus(LookupMessage(isFlash ? 1093 : 1104));
  } else if (run.allEqual()) {
    m_ui.SetStatus(FormatMessage(isFlash ? 1053 : 1056, std::min(image.length(), limit)));
    (isFlash ? g_flashVerifyOk : g_eepromVerifyOk) = true;
    g_lastOperationState = 0;
  } else {
    m_ui.SetStatus(FormatMessage(isFlash ? 1054 : 1057, g_firstMismatch, g_firstMismatch));
  }
  image.NotifyChanged(~0u);
  DisconnectAndWarn();
  image.NotifyChanged(~0u);
  return g_lastOperationState == 0;
}

bool Workbench::VerifyFlash() { return VerifyImage(true); }
bool Workbench::VerifyEeprom() { return VerifyImage(false); }

// ---------------------------------------------------------------------------------------------
// Blank check

bool Workbench::BlankCheck() {
  g_lastOperationState = -1;
  m_ui.SetStatus(LookupMessage(1114));
  WaitCursor wait(m_ui);
  if (!CheckPort()) return false;
  if (!Connect(m_board.highSpeed)) return false;
  QX1BlankCheck run(m_ui, MakeSetup(m_flash, true));
  const int result = run.DoModal();
  if (result == ResultRefused) {
    g_lastOperationState = 1;
    m_ui.SetStatus(LookupMessage(1115));
  } else if (result == ResultOk) {
    g_lastOperationState = 0;
    m_ui.SetStatus(LookupMessage(1119));
  } else if (run.userCancelled()) {
    m_ui.SetStatus(LookupMessage(1116));
  } else {
    InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1117));
    m_ui.SetStatus(LookupMessage(1118));
  }
  DisconnectAndWarn();
  return g_lastOperationState == 0;
}

// ---------------------------------------------------------------------------------------------
// Identification and the board

bool Workbench::ReadSignatureCommand() {
  m_ui.SetStatus(LookupMessage(1110));
  WaitCursor wait(m_ui);
  if (!CheckPort()) return false;
  if (!Connect(m_board.highSpeed)) return false;
  const DeviceRecord& part = device();
  m_signature = {0xFF, 0xFF, 0xFF};
  bool read = true;
  if (part.protocol == ProgProtocol::At89s || part.protocol == ProgProtocol::At89s8253) {
    const bool at89s8253 = part.protocol == ProgProtocol::At89s8253;
    for (int i = 0; i < 3 && read; ++i) {
      const uint8_t b2 = static_cast<uint8_t>(at89s8253 ? 0x00 : i);
      const uint8_t b3 = static_cast<uint8_t>(at89s8253 ? 0x30 + i : 0x00);
      const uint8_t block[4] = {board::kInstrRead, 0x28, b2, b3};
      const int reply = m_link.SendBlock(block, sizeof block) ? m_link.ReceiveByte() : -1;
      if (reply < 0) {
        read = false;
      } else {
        m_signature[i] = reply;
      }
    }
  } else if (part.family == DeviceFamily::AT45 || part.family == DeviceFamily::AT26) {
    // DataFlash and serial flash identification come with those families.
    read = false;
  } else {
    read = ReadSignature();
  }
  if (!read) {
    m_connection.Disconnect();
    return false;
  }
  DisconnectAndWarn();
  if (IsLockedSignature(m_signature)) {
    m_ui.SetStatus(LookupMessage(1111));
    return true;
  }
  const int found = FindSignature(m_signature);
  std::string name;
  if (found >= 0) {
    name = DeviceAt(found).name;
    if (found != deviceIndex()) {
      ShowDevice(found);
      ApplySelection();
    }
  } else {
    name = LookupMessage(m_signature[0] == 0x1E || m_signature[0] == 0x1F ? 1079 : 1081);
  }
  m_ui.SetStatus(FormatMessage(1061, m_signature[0], m_signature[1], m_signature[2], name));
  return true;
}

bool Workbench::SignatureButton() {
  const ProgProtocol protocol = device().protocol;
  if (protocol == ProgProtocol::Avr || protocol == ProgProtocol::At89s || protocol == ProgProtocol::At89s8253) {
    return ReadSignatureCommand();
  }
  return false;
}

bool Workbench::ReadCalibration() {
  WaitCursor wait(m_ui);
  if (!CheckPort()) return false;
  if (!Connect(0)) return false;
  m_ui.SetStatus(LookupMessage(1141));
  Wait(40);
  const int count = device().calibrationCount;
  std::string box = LookupMessage(count == 1 ? 1070 : 1169);
  std::string status = LookupMessage(count == 1 ? 1181 : 1182);
  for (int i = 0; i < count; ++i) {
    const uint8_t block[4] = {board::kInstrRead, 0x38, 0x00, static_cast<uint8_t>(i)};
    const int reply = m_link.SendBlock(block, sizeof block) ? m_link.ReceiveByte() : -1;
    if (reply < 0) {
      m_ui.SetStatus(LookupMessage(1140));
      m_connection.Disconnect();
      InfoBox(m_ui, BoxOwner::MainWindow, LookupMessage(1027));
      return false;
    }
    box += FormatText("\n    %d MHz: 0x%02X", 1 << i, reply);
    status += FormatText(" %02X", reply);
  }
  m_ui.SetStatus(status);
  InfoBox(m_ui, BoxOwner::MainWindow, box);
  m_connection.Disconnect();
  return true;
}

bool Workbench::ShowBoardInfo() {
  std::array<uint8_t, 5> serial{};
  std::string version;
  if (!m_connection.ReadBoardInfo(m_portPath.empty() ? m_board.com : std::max(m_board.com, 1), &serial, &version,
                                  false)) {
    return false;
  }
  PlainBox(m_ui, BoxOwner::MainWindow,
           FormatMessage(1069, version, serial[0], serial[1], serial[2], serial[3], serial[4]));
  return true;
}

bool Workbench::SearchBoard() {
  WaitCursor wait(m_ui);
  // The search walks the port table, whatever path was given for this run.
  const std::string path = std::exchange(m_portPath, std::string());
  m_board.com = 0;
  m_board.com = m_connection.SearchBoard();
  m_portPath = path;
  Refresh();
  return m_board.com != 0;
}

bool Workbench::UpdateFirmware() {
  const int port = m_portPath.empty() ? m_board.com : std::max(m_board.com, 1);
  return torvu::UpdateFirmware({.ui = m_ui, .link = m_link, .connection = m_connection, .portNumber = port});
}

}  // namespace torvu
