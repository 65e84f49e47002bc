// One board's conversation: its link, the connection over it (which knows the part it put into
// programming mode and what the last firmware check found) and what the last operations on it
// came to (operation_outcome.h). Nothing of it is process-wide: a process may hold several
// boards, each with a context of its own, and an operation only ever touches the context it
// was given.
#pragma once

#include <array>
#include <memory>

#include "link/board_connection.h"
#include "link/link_transport.h"
#include "link/operation_outcome.h"
#include "link/serial_link.h"

namespace torvu {

class UserInterface;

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
  // The identification the part on this board last answered with (0xFF for a byte that did
  // not come, or before the first read).
  std::array<int, 3> signature{0xFF, 0xFF, 0xFF};
  OperationOutcome outcome;
};

}  // namespace torvu
