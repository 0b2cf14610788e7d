/*
 * Advances a clock by one recording interval per table row and compares hour, minute and second
 * with results worked out by hand.
 */
#include <gtest/gtest.h>

#include "decoder/data_file_records.h"

namespace torvix {
namespace {

TEST(AdvanceClock, CarriesSecondsMinutesAndHoursAndWrapsTheDay) {
  struct Case {
    int interval, h, m, s, eh, em, es;
  } cases[] = {
      {6, 23, 59, 58, 0, 0, 4},
      {130, 10, 20, 50, 10, 23, 0},
      {65535, 0, 0, 0, 18, 12, 15},
      {6, 10, 0, 62, 10, 1, 8},  // a start second above 59 is carried too
  };
  // In the second row 50 + 130 is 180 seconds: second 0 and 3 minutes carried, so 20 becomes 23.
  for (const Case& c : cases) {
    RecordClock clock;
    clock.intervalSeconds = static_cast<std::uint16_t>(c.interval);
    clock.hour = static_cast<std::uint8_t>(c.h);
    clock.minute = static_cast<std::uint8_t>(c.m);
    clock.second = static_cast<std::uint8_t>(c.s);
    advanceClock(clock);
    EXPECT_EQ(clock.hour, c.eh) << c.interval;
    EXPECT_EQ(clock.minute, c.em) << c.interval;
    EXPECT_EQ(clock.second, c.es) << c.interval;
  }
}

}  // namespace
}  // namespace torvix
