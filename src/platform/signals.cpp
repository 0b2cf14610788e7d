#include "platform/signals.h"

#include <atomic>
#include <csignal>

namespace torvix::platform {

namespace {

// The one mutable global: a signal handler has nowhere else to write. A
// lock-free atomic is safe to set in a handler, on whichever thread it runs.
std::atomic<int> gTerminationSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int signal) { gTerminationSignal.store(signal, std::memory_order_relaxed); }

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

int terminationSignal() { return gTerminationSignal.load(std::memory_order_relaxed); }

void stopIfTerminationRequested() {
  if (const int signal = terminationSignal(); signal != 0) throw TerminationRequested{signal};
}

void ignoreBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace torvix::platform
