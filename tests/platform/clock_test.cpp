#include "platform/clock.h"

#include <gtest/gtest.h>

namespace torvix::platform {
namespace {

TEST(FakeClock, TimeOfDayKeepsPartsOfASecondAcrossAdvances) {
  FakeClock clock;
  clock.local = LocalDateTime{2003, 7, 2, 23, 59, 59};
  for (int i = 0; i < 4; ++i) clock.advance(250);
  EXPECT_EQ(timeText(clock.localNow()), "00:00:00");
  EXPECT_EQ(clock.monotonicMillis(), 1'001'000);
}

}  // namespace
}  // namespace torvix::platform
