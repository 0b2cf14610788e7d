#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

#include "platform/termination_flag.h"

namespace torvix::platform {

namespace {

extern "C" void onTerminationSignal(int signal) { setTerminationSignal(signal); }

}  // namespace

void installTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    // Ignored by whoever started the program (nohup, a background job of
    // a script): it stays ignored.
    if (before.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

void ignoreBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace torvix::platform
