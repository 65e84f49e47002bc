// Ctrl-C, SIGTERM and SIGHUP in torvu-cli act as the progress display's Cancel: the running
// transfer stops after the block in progress and the operation takes the board out of
// programming mode as it does after a Cancel. A second SIGINT ends the process at once.
#pragma once

#include <cstddef>
#include <string>

namespace torvu {

// Installs the handlers; call once, before the first operation.
void InstallInterruptHandlers();

// A signal has asked the operation to stop.
bool Interrupted();

// Waits up to `milliseconds` for a signal; true when one has arrived.
bool WaitForInterrupt(int milliseconds);

// What reading a line from the person found.
enum class LineRead {
  Line,         // a line, without its line end
  End,          // the end of the input
  Interrupted,  // a signal came first: the question is answered as Cancel would answer it
};

// Reads one line from `fd` a byte at a time (nothing is read ahead, so the next question gets
// the next line), at most `maxChars` of it kept. Waits until the line is there, the input ends
// or one of the signals above arrives, whichever comes first: a signal ends the wait at once,
// the first Ctrl-C included. With the handlers not installed only the input ends it.
LineRead ReadLineUnlessInterrupted(int fd, std::string& line, std::size_t maxChars = 255);

}  // namespace torvu
