/*
 * Checks that a hand-advanced clock carries small steps over midnight, and that text holding
 * seconds since 1970 becomes a UTC date and time or is refused.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace torvix::platform {
namespace {

TEST(FakeClock, TimeOfDayKeepsPartsOfASecondAcrossAdvances) {
  FakeClock clock;
  clock.local = LocalDateTime{2003, 7, 2, 23, 59, 59};
  // Each step is shorter than a second, so dropping the remainders would leave the time at
  // 23:59:59. Four steps of 250 ms make 1000 ms, just enough to reach midnight.
  for (int i = 0; i < 4; ++i) clock.advance(250);
  EXPECT_EQ(timeText(clock.localNow()), "00:00:00");
  EXPECT_EQ(clock.monotonicMillis(), 1'001'000);
}

TEST(SourceDateEpoch, WholeSecondsSince1970InUtc) {
  const struct {
    const char* text;
    std::optional<std::string> date;
    std::string time;
  } cases[] = {
      {"0", "01-01-1970", "00:00:00"},
      {"1545177600", "12-19-2018", "00:00:00"},
      {"1545263999", "12-19-2018", "23:59:59"},  // the same UTC day, whatever the local zone
      {"951782400", "02-29-2000", "00:00:00"},   // a leap day of a century
      {"32535216000", "01-01-3001", "00:00:00"},  // past the last year Windows' gmtime knows
      {"", std::nullopt, ""},
      {"-1", std::nullopt, ""},
      {"12abc", std::nullopt, ""},
      {" 12", std::nullopt, ""},
      {"99999999999999999999999", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const std::optional<LocalDateTime> when = dateTimeFromEpochText(c.text);
    // A mismatch has to end the test here, because the lines below dereference the expected date.
    ASSERT_EQ(when.has_value(), c.date.has_value()) << c.text;
    if (!when) continue;
    EXPECT_EQ(dateText(*when), *c.date) << c.text;
    EXPECT_EQ(timeText(*when), c.time) << c.text;
  }
}

}  // namespace
}  // namespace torvix::platform
