#include "platform/clock.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace torvix::platform {

LocalDateTime SystemClock::localNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::int64_t SystemClock::monotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void SystemClock::sleepMillis(std::int64_t millis) {
  if (millis <= 0) return;
  timespec ts{static_cast<time_t>(millis / 1000), static_cast<long>((millis % 1000) * 1'000'000)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void FakeClock::advance(std::int64_t ms) {
  millis += ms;
  // Keep the time of day in step (the date is left alone: tests set it),
  // carrying parts of a second from one advance to the next.
  pendingMillis_ += ms;
  const std::int64_t wholeSeconds = pendingMillis_ / 1000;
  pendingMillis_ %= 1000;
  int total = secondsSinceMidnight(local) + static_cast<int>(wholeSeconds % 86400);
  total %= 86400;
  local.hour = total / 3600;
  local.minute = total / 60 % 60;
  local.second = total % 60;
}

std::optional<LocalDateTime> dateTimeFromEpochText(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  const char* end = text + std::strlen(text);
  long long seconds = 0;
  auto [stop, error] = std::from_chars(text, end, seconds);
  if (error != std::errc{} || stop != end || seconds < 0) return std::nullopt;
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&when, &tm) == nullptr) return std::nullopt;
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<LocalDateTime> sourceDateEpoch(bool& malformed) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  malformed = false;
  if (text == nullptr) return std::nullopt;
  std::optional<LocalDateTime> when = dateTimeFromEpochText(text);
  malformed = !when;
  return when;
}

std::string dateText(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return buf;
}

std::string timeText(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

int secondsSinceMidnight(const LocalDateTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

}  // namespace torvix::platform
