#pragma once
// The handler installTerminationHandlers gives SetConsoleCtrlHandler, named
// here so that tests can call it as Windows does (a console program run
// without a console, as under Wine in CI, cannot be sent the events).
#include <windows.h>

namespace torvix::platform::win {

// Sets the termination flag for Ctrl-C, Ctrl-Break and the console going
// away (closed, logoff, shutdown: then it waits for the program to end).
BOOL WINAPI onConsoleControl(DWORD event);

}  // namespace torvix::platform::win
