#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace torvix::platform {
namespace {

// In a child process, where the flag and the handlers stay: a signal only
// sets the flag, which the next safe point turns into TerminationRequested;
// one ignored when the program started (nohup) stays ignored.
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

TEST(Signals, ASignalSetsTheFlagThatStopsTheProgramAtItsNextSafePoint) {
  EXPECT_EXIT(
      {
        const std::string why = signalsOutcome();
        std::fputs(why.c_str(), stderr);
        std::_Exit(why.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace torvix::platform
