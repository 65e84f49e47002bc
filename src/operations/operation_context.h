// What an operation gets of the Workbench: the person, the board's context (link, connection,
// the outcome of the last operation), the
// project and the board settings, the two images, the signature bytes, and a way to make a
// part found on the board the chosen one. The Workbench owns all of it; an operation unit
// borrows it for the length of one command.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "devices/device_catalogue.h"
#include "images/memory_image.h"
#include "images/project.h"
#include "link/board_connection.h"
#include "link/board_context.h"
#include "link/serial_link.h"
#include "operations/operation_runner.h"

namespace torvu {

struct BoardConnectionSettings;
class UserInterface;

class OperationContext {
 public:
  OperationContext(UserInterface& ui, BoardContext& boardContext, ProjectSettings& project,
                   BoardConnectionSettings& board, MemoryImage& flash, MemoryImage& eeprom,
                   std::array<int, 3>& signature, const std::string& portPath,
                   std::function<void(int deviceIndex)> chooseDevice, std::function<void()> refresh);

  UserInterface& ui;
  // The board the operation talks to, and its parts.
  BoardContext& boardContext;
  SerialLink& link;
  BoardConnection& connection;
  OperationOutcome& outcome;
  ProjectSettings& project;
  BoardConnectionSettings& board;
  MemoryImage& flash;
  MemoryImage& eeprom;
  std::array<int, 3>& signature;

  int deviceIndex() const { return project.options().deviceIndex; }
  const DeviceRecord& device() const { return DeviceAt(deviceIndex()); }
  MemoryImage& image(bool isFlash) { return isFlash ? flash : eeprom; }

  // The common start of a device operation: a port must be chosen (else reported, false).
  bool CheckPort();
  // Connects at the speed code's rate (0 is the board's base rate); disconnects on failure.
  bool Connect(int speedCode);
  // What connecting reads of the project.
  ConnectOptions connectOptions() const;
  // Disconnects; says so when the board did not leave programming mode in order.
  void DisconnectAndWarn();
  // Disconnects, shows "Connection error" and puts it into the status line; false.
  bool ConnectionError();
  // The port number the board is reached through, for the commands that take one.
  int portNumber() const;
  // What a memory transfer needs: the link, the image and the project's and board's delays.
  TransferSetup MakeSetup(MemoryImage& image, bool isFlash) const;

  // Makes the part at `deviceIndex` the chosen one, as picking it in the lists does.
  void ChooseDevice(int index) { m_chooseDevice(index); }
  // The main window shows the current state again.
  void Refresh() {
    if (m_refresh) m_refresh();
  }

 private:
  const std::string& m_portPath;
  std::function<void(int)> m_chooseDevice;
  std::function<void()> m_refresh;
};

}  // namespace torvu
