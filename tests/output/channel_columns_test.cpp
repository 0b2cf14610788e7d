/*
 * Checks how a channel table and a word of channel flags become the set of output columns for a
 * flight. Loading the table for a single or twin model comes first; preparing the columns then
 * works from the table held in the same OutputState, marking columns present and giving them
 * headings, start values and codes. Some tests reuse one state for several loads or preparations
 * to show that nothing of the earlier setup survives.
 */
#include "output/channel_columns.h"

#include <gtest/gtest.h>

#include <set>

#include "output/channel_table.h"

namespace torvix {
namespace {

std::set<int> presentColumns(const OutputState& output) {
  std::set<int> present;
  for (int c = 0; c < kOutputColumnCount; ++c)
    if (output.outputColumns[c].isPresent) present.insert(c);
  return present;
}

// The order matters: prepareColumns takes no model argument, so it depends on the table already
// loaded into output.
void prepare(OutputState& output, bool twin, std::uint32_t channelFlags) {
  loadChannelTable(output, twin);
  prepareColumns(output, channelFlags);
}

TEST(ChannelColumns, TheActiveTableFollowsTheModel) {
  OutputState output;
  loadChannelTable(output, false);
  EXPECT_EQ(output.table.rowCount, 67);
  EXPECT_EQ(output.table.rows[67].code, channel_code::Terminator);
  loadChannelTable(output, true);
  EXPECT_EQ(output.table.rowCount, 68);
  EXPECT_EQ(output.table.rows[0].channel.name, "LE1");
  // Going back from the longer table is the telling case: row 67 was a twin row a moment ago and
  // must be the terminator again.
  loadChannelTable(output, false);
  EXPECT_EQ(output.table.rowCount, 67);
  EXPECT_EQ(output.table.rows[0].channel.name, "E1");
  EXPECT_EQ(output.table.rows[67].code, channel_code::Terminator);
}

TEST(ChannelColumns, FlagsSelectTheColumns) {
  struct Case {
    const char* legend;
    bool twin;
    std::uint32_t flags;
    std::set<int> columns;
    bool fuel;
  } cases[] = {
      // DIF, CLD, TIME and MARK are always there; HOBBS never.
      {"single, no flags", false, 0, {0, 23, 24, 35}, false},
      {"single, bit 26", false, 1u << 26, {0, 23, 24, 31, 33, 35}, false},
      {"single, bit 27", false, 1u << 27, {0, 23, 24, 29, 30, 35}, true},
      {"twin, no flags", true, 0, {0, 18, 19, 40, 41, 48}, false},
      {"twin, bit 2", true, 1u << 2, {0, 2, 18, 19, 24, 40, 41, 48}, false},
  };
  for (const Case& c : cases) {
    OutputState output;
    prepare(output, c.twin, c.flags);
    EXPECT_EQ(presentColumns(output), c.columns) << c.legend;
    EXPECT_EQ(output.fuelFlowPresent, c.fuel) << c.legend;
  }
}

TEST(ChannelColumns, HeadingsAndStartValuesOfPresentColumns) {
  OutputState output;
  prepare(output, false, 1u << 26);
  const auto& cols = output.outputColumns;
  EXPECT_EQ(cols[0].header, "\"TIME\"");
  EXPECT_EQ(cols[31].header, "\"RPM\"");
  // Bit 26 brings in both RPM and HP, yet they start differently, RPM at 240 and HP at 0.
  EXPECT_EQ(cols[31].value, 240);
  EXPECT_EQ(cols[31].code, 26);
  EXPECT_EQ(cols[33].header, "\"HP\"");
  EXPECT_EQ(cols[33].value, 0);
  EXPECT_EQ(cols[23].value, 0);  // DIF
  EXPECT_EQ(cols[24].value, 240);  // CLD
}

TEST(ChannelColumns, ColumnsFedOnlyByUnusedPositionsNeverAppear) {
  for (bool twin : {false, true}) {
    OutputState output;
    prepare(output, twin, 0xFFFFFFFF);
    const std::set<int> present = presentColumns(output);
    EXPECT_FALSE(present.count(1)) << twin;  // HOBBS
    if (twin) {
      for (int c : {22, 23, 44, 45}) EXPECT_FALSE(present.count(c)) << c;
      // 49 twin columns less HOBBS and the four above leave 44; the single table loses only HOBBS,
      // which leaves 35 of 36.
      EXPECT_EQ(present.size(), 49u - 1 - 4);
    } else {
      EXPECT_EQ(present.size(), 36u - 1);
    }
  }
}

TEST(ChannelColumns, EachFlightStartsFromAFreshColumnSet) {
  OutputState output;
  prepare(output, false, 0xFFFFFFFF);
  output.outputColumns[2].value = 1234;
  output.outputColumns[2].isNotAvailable = true;
  // The table is not loaded again here: preparing must by itself reset column 2 and clear column
  // 31, which the full flags had filled.
  prepareColumns(output, 1u << 2);
  EXPECT_EQ(presentColumns(output), (std::set<int>{0, 2, 23, 24, 35}));
  EXPECT_EQ(output.outputColumns[2].value, 240);
  EXPECT_FALSE(output.outputColumns[2].isNotAvailable);
  EXPECT_EQ(output.outputColumns[31].header, "");
  EXPECT_FALSE(output.fuelFlowPresent);
}

TEST(ChannelColumns, TenthsFollowTheChannelAndTheFuelUnit) {
  struct Case {
    std::uint8_t code, fuelFlowTenths;
    bool inTenths;
  };
  constexpr std::uint8_t kFirstExhaust = 2;
  // Only the fuel code reacts to the second argument: 0 gives tenths and 1 whole numbers, while
  // battery stays in tenths under both.
  for (const Case& c : {Case{channel_code::Battery, 0, true}, Case{channel_code::Battery, 1, true},
                        Case{channel_code::ManifoldPressure, 1, true}, Case{channel_code::Fuel, 0, true},
                        Case{channel_code::Fuel, 1, false}, Case{kFirstExhaust, 0, false},
                        Case{channel_code::Mark, 0, false}}) {
    EXPECT_EQ(columnInTenths(c.code, c.fuelFlowTenths), c.inTenths) << int{c.code} << "/" << int{c.fuelFlowTenths};
  }
}

}  // namespace
}  // namespace torvix
