// Ctrl-C, Ctrl-Break and closing the console window act as the progress display's Cancel, as
// the signals do on POSIX (interrupts.cpp). The console calls the handler on a thread of its
// own; an event wakes whoever waits. A second Ctrl-C ends the process at once.
#include <io.h>
#include <windows.h>

#include <atomic>

#include "cli/interrupts.h"

namespace torvu {
namespace {

std::atomic<bool> s_interrupted{false};
HANDLE s_wake = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && s_interrupted.load()) {
    // The second Ctrl-C: the person does not want to wait for the clean end.
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  s_interrupted.store(true);
  if (s_wake != nullptr) SetEvent(s_wake);
  // Closing the console ends the process when the handler returns; the cancelled operation
  // gets the moments until then.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
  return TRUE;
}

}  // namespace

void InstallInterruptHandlers() {
  if (s_wake == nullptr) s_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() { return s_interrupted.load(); }

LineRead ReadLineUnlessInterrupted(int fd, std::string& line, std::size_t maxChars) {
  line.clear();
  bool any = false;
  for (;;) {
    if (Interrupted()) return LineRead::Interrupted;
    char c = 0;
    // A Ctrl-C ends a read from the console; the handler has run by the time it returns.
    const int n = _read(fd, &c, 1);
    if (Interrupted()) return LineRead::Interrupted;
    if (n <= 0) return any ? LineRead::Line : LineRead::End;
    any = true;
    if (c == '\n') break;
    if (line.size() < maxChars) line += c;
  }
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return LineRead::Line;
}

bool WaitForInterrupt(int milliseconds) {
  if (Interrupted()) return true;
  if (s_wake == nullptr) {
    Sleep(static_cast<DWORD>(milliseconds));
  } else {
    WaitForSingleObject(s_wake, static_cast<DWORD>(milliseconds));
  }
  return Interrupted();
}

}  // namespace torvu
