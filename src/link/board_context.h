// One board's conversation: its link, the connection over it (which knows the part it put into
// programming mode and what the last firmware check found) and what the last operation on it
// came to. Nothing of it is process-wide: a process may hold several boards, each with a
// context of its own, and an operation only ever touches the context it was given.
#pragma once

#include <memory>

#include "link/board_connection.h"
#include "link/link_transport.h"
#include "link/serial_link.h"

namespace torvu {

class UserInterface;

// What the last operation came to; the auto-program sequence and the Lock/Fuse dialog chain
// operations by it.
struct OperationOutcome {
  // -1 failed or unfinished, 0 succeeded; the signature check also gives 1 (another part's
  // signature) and 2 (part locked), the blank check 1 (not blank).
  int lastOperationState = -1;
  bool flashVerifyOk = false;
  bool eepromVerifyOk = false;
  int firstMismatch = -1;  // address of the first difference of the last verify, -1 none
};

class BoardContext {
 public:
  // The link runs on `transport` (the system's serial ports, or a scripted board); `ports`
  // resolves port numbers to device paths; `ui` gets the connection's texts and boxes.
  BoardContext(std::unique_ptr<LinkTransport> transport, PortResolver ports, UserInterface& ui)
      : link(std::move(transport)), connection(link, std::move(ports), ui) {}
  BoardContext(const BoardContext&) = delete;
  BoardContext& operator=(const BoardContext&) = delete;

  SerialLink link;
  BoardConnection connection;
  OperationOutcome outcome;
};

}  // namespace torvu
