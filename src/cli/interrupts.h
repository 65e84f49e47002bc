// Ctrl-C, SIGTERM and SIGHUP in torvu-cli act as the progress display's Cancel: the running
// transfer stops after the block in progress and the operation takes the board out of
// programming mode as it does after a Cancel. A second SIGINT ends the process at once.
#pragma once

namespace torvu {

// Installs the handlers; call once, before the first operation.
void InstallInterruptHandlers();

// A signal has asked the operation to stop.
bool Interrupted();

// Waits up to `milliseconds` for a signal; true when one has arrived.
bool WaitForInterrupt(int milliseconds);

}  // namespace torvu
