// Windows has no SIGINT, SIGTERM or SIGHUP for a console program: Ctrl-C,
// Ctrl-Break and closing the console window come as console control events
// instead, and each one sets the termination flag as SIGINT does on Linux,
// so the program ends the same way (the same files left, status 130).
#include "platform/signals.h"

#include <windows.h>

#include <csignal>

#include "platform/termination_flag.h"
#include "platform/win/console_control.h"

namespace torvix::platform {

// Runs on a thread of its own that Windows starts for the event.
BOOL WINAPI win::onConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: setTerminationSignal(SIGINT); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      setTerminationSignal(SIGINT);
      // Windows ends the process as soon as this returns (and at the latest
      // some seconds later): wait while the main thread unwinds and closes
      // the files. Its exit ends this thread as well.
      ::Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}

void installTerminationHandlers() {
  // A program started with Ctrl-C ignored (a new process group) keeps it
  // ignored: Windows then gives the handler no Ctrl-C events.
  ::SetConsoleCtrlHandler(win::onConsoleControl, TRUE);
}

// No SIGPIPE on Windows: a write to a pipe nobody reads already fails.
void ignoreBrokenPipe() {}

}  // namespace torvix::platform
