#pragma once
// The clocks: the local calendar date and time of day, a monotonic clock for
// durations, and waits. Tests use the fake clock and advance it themselves.
#include <cstdint>
#include <optional>
#include <string>

namespace torvix::platform {

struct LocalDateTime {
  int year = 2000;  // four digits
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime localNow() = 0;
  virtual std::int64_t monotonicMillis() = 0;
  virtual void sleepMillis(std::int64_t millis) = 0;
};

class SystemClock : public Clock {
 public:
  LocalDateTime localNow() override;
  std::int64_t monotonicMillis() override;
  void sleepMillis(std::int64_t millis) override;
};

class FakeClock : public Clock {
 public:
  LocalDateTime localNow() override { return local; }
  std::int64_t monotonicMillis() override { return millis; }
  // A wait passes at once and moves the clock on.
  void sleepMillis(std::int64_t ms) override { advance(ms); }
  void advance(std::int64_t ms);

  LocalDateTime local{2003, 7, 2, 10, 0, 0};
  std::int64_t millis = 1'000'000;

 private:
  std::int64_t pendingMillis_ = 0;  // part of a second not yet shown in `local`
};

// The date and time of a SOURCE_DATE_EPOCH value (whole seconds since 1970,
// taken in UTC), the usual way to ask for output that does not depend on
// the day it is made. Empty for a value that is not such a number.
std::optional<LocalDateTime> dateTimeFromEpochText(const char* text);
// SOURCE_DATE_EPOCH from the environment: not set gives empty; set but
// malformed sets `malformed`.
std::optional<LocalDateTime> sourceDateEpoch(bool& malformed);

// "MM-DD-YYYY"
std::string dateText(const LocalDateTime& t);
// "HH:MM:SS"
std::string timeText(const LocalDateTime& t);
// Whole seconds since midnight.
int secondsSinceMidnight(const LocalDateTime& t);

// Days since 1 January 1970 of a date of the civil (proleptic Gregorian)
// calendar, and back: worked out here rather than by the C library, so that
// every system gives the same answer for every year.
struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
CivilDate civilFromDays(std::int64_t days);

}  // namespace torvix::platform
