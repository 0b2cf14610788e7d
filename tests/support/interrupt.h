#pragma once
// Ctrl-C as the system hands it to the program: SIGINT on Linux; on Windows
// the console control event, given to the program's handler as Windows
// would (a program without a console cannot be sent one).
#include <csignal>

#ifdef _WIN32
#include "platform/win/console_control.h"
#endif

namespace torvix::testing {

inline void pressCtrlC() {
#ifdef _WIN32
  platform::win::onConsoleControl(CTRL_C_EVENT);
#else
  std::raise(SIGINT);
#endif
}

}  // namespace torvix::testing
