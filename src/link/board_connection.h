// The conversation with the programmer board around the memory transfers: greeting, firmware
// version, link parameters and speed, programming mode, board information, the orderly end of
// a connection and the search for a board.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "app/sck_and_strobe.h"

namespace torvu {

class SerialLink;
class UserInterface;
struct DeviceRecord;

// The device path of a port number (1 = COM1); empty when there is none.
using PortResolver = std::function<std::string(int portNumber)>;

// What connecting reads of the project.
struct ConnectOptions {
  bool polling = false;
  int resetStrobeLength = kProjectFileStrobeLength;  // ms
  bool noSynchronization = false;
  int spiPeriod = kDefaultSpiPeriod;  // position in kSckPeriods
  int deviceIndex = 20;
};

// The SCK code of a period position for a part, with the bits its kind adds (WireKind).
uint8_t SckCode(int spiPeriod, int deviceIndex);

class BoardConnection {
 public:
  // `ports` resolves port numbers to device paths; `ui` gets every status text and box.
  BoardConnection(SerialLink& link, PortResolver ports, UserInterface& ui);

  // Opens the board at 19200 baud, checks it, configures the link and puts the chosen part into
  // programming mode. False: the person has been told why.
  bool Connect(const ConnectOptions& options, int portNumber, int speedCode);

  // Judges a three-character version reply.
  bool CheckVersion(const uint8_t* reply, bool quiet);

  // Opens the link at 19200 baud and, unless openOnly, greets the board and reads its version.
  bool OpenForVersion(int portNumber, bool openOnly, bool checkVersion, bool quiet, bool versionQuiet);

  // Sends EndConnection and closes the link; whether the ESC went out.
  bool CloseConnection();

  // Leaves programming mode, returns the board to 19200 baud and closes the link.
  bool Disconnect();

  // Brings back a board that an interrupted run left at a higher speed: at 115200 and then at
  // 921600 baud it takes the board out of programming mode and back to 19200 baud as the end
  // of a connection does (until one rate answers), then greets it at 19200 and reads its
  // version. True when the board answers at 19200 baud; `leftAt` gets the rate it answered
  // at first (0 when no high rate answered).
  bool Recover(const ConnectOptions& options, int portNumber, int* leftAt = nullptr);

  // The board's version text and serial number; with loaderMode the board's loader is asked.
  // True also when only the serial number could not be read (serialRead() tells).
  bool ReadBoardInfo(int portNumber, std::array<uint8_t, 5>* serialOut, std::string* versionOut, bool loaderMode);

  // Tries COM1 to COM8; returns the first port on which a board answered, 0 for none.
  int SearchBoard();

  SerialLink& link() { return m_link; }
  // The part the last Connect put into programming mode.
  const DeviceRecord& device() const;
  // The last firmware version check found another version, or the board's loader.
  bool versionConflict() const { return m_versionConflict; }
  bool bootloaderSeen() const { return m_bootloaderSeen; }
  const std::array<uint8_t, 3>& boardVersion() const { return m_boardVersion; }
  const std::string& versionText() const { return m_versionText; }
  // The last ReadBoardInfo received the five serial number bytes.
  bool serialRead() const { return m_serialRead; }
  // "<device path>: <reason>" for the last port that could not be opened.
  std::string openFailure() const;

 private:
  bool OpenPort(int portNumber, int baudRate);
  // Greeting with resynchronisation and the firmware check; false after telling the person.
  // `closeOnFailure`: the link is closed after a failed greeting (else the caller's
  // Disconnect follows on the open link).
  bool Greet(bool closeOnFailure);
  // The end of a connection without the close: LeaveProgramming, then SetLinkParams with
  // speed code 0; true when the board confirmed both.
  bool LeaveAndReturnToBaseSpeed();
  // Reads what is left on the line until it is quiet; false when it does not get quiet within
  // a byte and a time limit (a chattering port).
  bool DrainLine();
  // Message 1173 with the device path and the system's reason, and 1027 in the status line.
  void ReportOpenFailure();
  // Disconnect, report "Connection error", false.
  bool Fail();
  void Report(int message);
  void Status(int message);
  bool SendCommand(uint8_t command, std::initializer_list<uint8_t> arguments);
  bool ExpectCr();

  SerialLink& m_link;
  PortResolver m_ports;
  UserInterface& m_ui;
  ConnectOptions m_options;
  bool m_versionConflict = false;
  bool m_bootloaderSeen = false;
  std::array<uint8_t, 3> m_boardVersion{};
  std::string m_versionText;
  bool m_serialRead = false;
  std::string m_openPath;
  int m_openError = 0;
  // A failed greeting while recovering does not point the person to the recovery.
  bool m_recovering = false;
};

}  // namespace torvu
