#include "platform/clock.h"

#include <windows.h>

#include <algorithm>

namespace torvix::platform {

LocalDateTime SystemClock::localNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalDateTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// Milliseconds since the system started: steady, and not wrapping as
// GetTickCount's 32 bits do after 49 days.
std::int64_t SystemClock::monotonicMillis() { return static_cast<std::int64_t>(::GetTickCount64()); }

void SystemClock::sleepMillis(std::int64_t millis) {
  // Sleep takes a DWORD, and INFINITE (its largest value) means for ever.
  constexpr std::int64_t kLongestSleep = 24 * 60 * 60 * 1000;
  while (millis > 0) {
    const std::int64_t slice = std::min(millis, kLongestSleep);
    ::Sleep(static_cast<DWORD>(slice));
    millis -= slice;
  }
}

}  // namespace torvix::platform
