// The Board Settings dialog (port and speed) and the Advanced Board Settings dialog (the four
// link delays).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "link/serial_ports.h"
#include "ui/layout_dialog.h"
#include "app/control_ids.h"

namespace torvu {

// Board Settings (dialog 130). Port 0 = none, 1 to 12 = COM1 to COM12, 13 and up any other
// port; speed 0 = 19200, 1 = 115200, 2 = 921600 baud.
class CBoardDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  // The port buttons in index order 1 to 13 (13 is "COM" with the number in kOtherPortEdit).
  static constexpr auto kPortButtons = ids::board::kPortButtons;
  static constexpr int kOtherPortEdit = ids::board::kOtherPortEdit;
  static constexpr int kLowSpeed = ids::board::kLowSpeed;            // speed 0
  static constexpr int kStandardSpeed = ids::board::kStandardSpeed;  // speed 1
  static constexpr int kUsbSpeed = ids::board::kUsbSpeed;            // speed 2, a hidden button

  // With `ports` (COM1 upwards), a list under the choices shows the device path each COM
  // button stands for and marks the devices that are not there; each button's tool tip says
  // the same.
  //
  // The "COM" choice takes a port number or a device path typed into its box (or picked from
  // the adapters under /dev/serial/by-id). `portPath` is the path the settings' port table
  // gives `port` when it names one; the box then shows it instead of the number.
  CBoardDlg(int port, int speed, QWidget* parent = nullptr, const std::vector<SerialPortInfo>& ports = {},
            const std::string& portPath = {});

  // The line the list shows for a port.
  static std::string PortLine(const SerialPortInfo& info);

  int port() const { return m_port; }
  int speed() const { return m_speed; }
  // The device path typed for port(), for the settings' port table ([Ports] COM<port>); empty
  // when a number or a COM button was chosen, or the path is the one a COM button stands for.
  const std::string& portPath() const { return m_portPath; }

 protected:
  void OnOk() override;

 private:
  void AddPortList(const std::vector<SerialPortInfo>& ports);

  int m_port;
  int m_portOpened;  // the port the dialog opened with
  int m_speed;
  std::string m_portPath;
  std::vector<SerialPortInfo> m_ports;
};

// The path the settings' port table names for `port`, or empty when the port has the built-in
// mapping.
std::string MappedPortPath(const SettingsStore& settings, int port);

// Writes what Board Settings chose: the port and speed ("Connect"), and a typed device path into
// the port table ("Ports"), in one write.
bool StoreBoardSettings(SettingsStore& settings, const CBoardDlg& dialog);

// Advanced Board Settings (dialog 139): pre-read, page read, page write and post-send delays
// in milliseconds, each 0 to 1000.
class CBoardAdvDlg : public CLayoutDialog {
  Q_OBJECT

 public:
  static constexpr auto kDelayEdits = ids::board_advanced::kDelayEdits;
  static constexpr int kMaxDelay = 1000;

  explicit CBoardAdvDlg(const std::array<int, 4>& delays, QWidget* parent = nullptr);

  const std::array<int, 4>& delays() const { return m_delays; }

 protected:
  void OnOk() override;

 private:
  std::array<int, 4> m_delays;
};

// A signed integer as a dialog edit reads it: optional blanks, an optional sign, digits,
// optional blanks; nothing else.
std::optional<int> ParseDialogInteger(const std::string& text);

// The validation text for a delay edit, or nothing when the text is a number from 0 to 1000.
std::optional<std::string> ValidateDelay(const std::string& text, int* value);

}  // namespace torvu
