#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#ifdef _WIN32
#include <thread>

#include "platform/win/console_control.h"
#endif

namespace torvix::platform {
namespace {

// In a child process, where the flag and the handlers stay: a signal only
// sets the flag, which the next safe point turns into TerminationRequested;
// one ignored when the program started (nohup) stays ignored.
#ifndef _WIN32
std::string signalsOutcome() {
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_IGN);
  installTerminationHandlers();
  stopIfTerminationRequested();
  std::raise(SIGHUP);
  if (terminationSignal() != 0) return "an ignored SIGHUP was taken";
  std::raise(SIGTERM);
  if (terminationSignal() != SIGTERM) return "SIGTERM did not set the flag";
  try {
    stopIfTerminationRequested();
  } catch (const TerminationRequested& request) {
    return request.signal == SIGTERM ? "" : "stopped with signal " + std::to_string(request.signal);
  }
  return "not stopped";
}
#endif

TEST(Signals, ASignalSetsTheFlagThatStopsTheProgramAtItsNextSafePoint) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows ends a console program by control events, not signals (the test below)";
#endif
#ifndef _WIN32
  EXPECT_EXIT(
      {
        const std::string why = signalsOutcome();
        std::fputs(why.c_str(), stderr);
        std::_Exit(why.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
#endif
}

#ifdef _WIN32
// Ctrl-C, Ctrl-Break and closing the console all end the program as SIGINT
// does on Linux. In a child process, where the flag stays; the close event
// keeps its thread waiting for the program to end, as Windows needs.
TEST(Signals, EveryConsoleControlEventSetsTheFlagAsSigintDoes) {
  for (const DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT}) {
    EXPECT_EXIT(
        {
          installTerminationHandlers();
          std::thread([event] { win::onConsoleControl(event); }).detach();
          // A generous bound: the thread sets the flag at once.
          for (int wait = 0; wait < 3000 && terminationSignal() == 0; ++wait) ::Sleep(10);
          std::_Exit(terminationSignal() == SIGINT ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << event;
  }
}
#endif

}  // namespace
}  // namespace torvix::platform
