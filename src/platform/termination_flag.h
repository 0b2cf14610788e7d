#pragma once
// Sets the termination flag of platform/signals.h: for the system's own
// handlers (posix/signal_handlers.cpp, win/console_control.cpp) only. Safe in
// a signal handler and on any thread.

namespace torvix::platform {

void setTerminationSignal(int signal);

}  // namespace torvix::platform
