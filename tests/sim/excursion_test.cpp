// A pushed stretch changes only its own rows; a shift moves one channel in
// every row.
#include <gtest/gtest.h>

#include "sim/excursion.h"

namespace torvix::sim {
namespace {

Flight threeChannelFlight() {
  Flight f;
  f.header = makeHeader(7, channelFlagsFor({"E1", "C1", "OIL"}, Engines::Single));
  f.rows = {{{"E1", 1200}, {"C1", 300}, {"OIL", 150}}, {{"C1", 310}}, {}, {{"C1", 320}}, {}, {}};
  return f;
}

TEST(PushChannel, OnlyTheStretchReadsTheValue) {
  Flight f = threeChannelFlight();
  pushChannel(f, "C1", 470, 1, 3);
  const auto rows = resolveRows(f);
  const std::int32_t expected[] = {300, 470, 470, 470, 320, 320};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].at("C1").value, expected[r]) << "row " << r;
    EXPECT_EQ(rows[r].at("OIL").value, 150) << "row " << r;
  }
  pushChannel(f, "OIL", kNotAvailable, 5, 1);  // up to the last row
  EXPECT_TRUE(resolveRows(f)[5].at("OIL").notAvailable);
}

TEST(PushChannel, RefusesAStretchOutsideTheFlightOrAMissingChannel) {
  Flight f = threeChannelFlight();
  EXPECT_THROW(pushChannel(f, "C1", 470, 4, 3), EncodeError);
  EXPECT_THROW(pushChannel(f, "C1", 470, 1, 0), EncodeError);
  EXPECT_THROW(pushChannel(f, "BAT", 150, 1, 2), EncodeError);
}

// Rows that leave the channel out (the first among them) and "not
// available" keep what they show, moved by the amount.
TEST(ShiftChannel, EveryRowOfTheChannelReadsTheAmountMore) {
  Flight f;
  f.header = makeHeader(7, channelFlagsFor({"E1", "C1", "OIL"}, Engines::Single));
  f.rows = {{{"E1", 1200}}, {{"OIL", 150}}, {}, {{"OIL", kNotAvailable}}, {{"OIL", 160}}};
  const auto before = resolveRows(f);
  shiftChannel(f, "OIL", 25);
  const auto after = resolveRows(f);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t r = 0; r < after.size(); ++r) {
    EXPECT_EQ(after[r].at("E1"), before[r].at("E1")) << "row " << r;
    EXPECT_EQ(after[r].at("C1"), before[r].at("C1")) << "row " << r;
    const ChannelState& was = before[r].at("OIL");
    const ChannelState& is = after[r].at("OIL");
    EXPECT_EQ(is.notAvailable, was.notAvailable) << "row " << r;
    if (!was.notAvailable) {
      EXPECT_EQ(is.value, was.value + 25) << "row " << r;
    }
  }
  EXPECT_THROW(shiftChannel(f, "BAT", 1), EncodeError);
}

}  // namespace
}  // namespace torvix::sim
