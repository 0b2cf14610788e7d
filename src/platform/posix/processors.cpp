/*
 * Counts the processors in the affinity mask; if that can't be read, falls back to the hardware
 * count, with 0 raised to 1.
 */
#include "platform/processors.h"

#include <sched.h>

#include <thread>

namespace torvix::platform {

unsigned usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online == 0 ? 1 : online;
}

}  // namespace torvix::platform
