/*
 * Converts between calendar dates, day counts from 1970-01-01 and seconds since 1970, and prints
 * dates and times. sourceDateEpoch reads an environment variable, dateTimeFromEpochText checks its
 * text, and utcDateTime splits the seconds into a time of day and a day count for civilFromDays.
 * FakeClock moves its milliseconds and its time of day forward together.
 */
#include "platform/clock.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace torvix::platform {

namespace {

// The UTC date and time of whole seconds since 1970 (Windows' own gmtime
// stops at 3000). Empty past the year an int holds.
std::optional<LocalDateTime> utcDateTime(long long seconds) {
  // Needs seconds of zero or more, which dateTimeFromEpochText ensures; a negative remainder would
  // give a negative time of day.
  const int secondOfDay = static_cast<int>(seconds % 86400);
  const CivilDate date = civilFromDays(seconds / 86400);
  if (date.year > std::numeric_limits<int>::max()) return std::nullopt;
  return LocalDateTime{static_cast<int>(date.year), static_cast<int>(date.month), static_cast<int>(date.day),
                       secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
}

}  // namespace

// In eras of 400 years that begin on March 1st.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // January and February count to the year before, which puts the leap day at the end of the
  // counted year.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1 as year 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the day count of 1970-01-01 from March 1st of year 0: era 4, year 369, day 306 give
  // 584388 + 135080, so the result is 0.
  return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on an era's final day:
  // 146096 becomes 145999 and gives year 399, not 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

void FakeClock::advance(std::int64_t ms) {
  millis += ms;
  // Keep the time of day in step (the date is left alone: tests set it),
  // carrying parts of a second from one advance to the next.
  pendingMillis_ += ms;
  // Two advances of 600 ms add no second, then one, and leave 200 ms pending.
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
  // The whole text must be a number: trailing characters, a value too large for long long and a
  // negative one all give nothing.
  if (error != std::errc{} || stop != end || seconds < 0) return std::nullopt;
  return utcDateTime(seconds);
}

std::optional<LocalDateTime> sourceDateEpoch(bool& malformed) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  malformed = false;
  if (text == nullptr) return std::nullopt;
  std::optional<LocalDateTime> when = dateTimeFromEpochText(text);
  // Tells a variable that is set but unusable, an empty one included, from one that is not set;
  // both return nothing.
  malformed = !when;
  return when;
}

std::string dateText(const LocalDateTime& t) {
  char buf[32];
  // The remainders hold each part to its width, so year 12026 prints as 2026.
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
