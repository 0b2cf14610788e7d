#include "platform/signals.h"

#include <atomic>

#include "platform/termination_flag.h"

namespace torvix::platform {

namespace {

// The one mutable global: a signal handler has nowhere else to write. A
// lock-free atomic is safe to set in a handler, on whichever thread it runs.
std::atomic<int> gTerminationSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void setTerminationSignal(int signal) { gTerminationSignal.store(signal, std::memory_order_relaxed); }

int terminationSignal() { return gTerminationSignal.load(std::memory_order_relaxed); }

void stopIfTerminationRequested() {
  if (const int signal = terminationSignal(); signal != 0) throw TerminationRequested{signal};
}

}  // namespace torvix::platform
