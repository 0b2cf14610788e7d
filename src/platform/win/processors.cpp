#include "platform/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace torvix::platform {

// The process's affinity mask (what `start /affinity` or a job object
// allows). The mask covers one processor group of at most 64; a machine
// with more groups still runs the process in one group unless told.
unsigned usableProcessors() {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask) && processMask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(processMask)));
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online == 0 ? 1 : online;
}

}  // namespace torvix::platform
