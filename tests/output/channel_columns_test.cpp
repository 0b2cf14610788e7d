#include <gtest/gtest.h>

#include <set>

#include "output/channel_table.h"
#include "support/test_program.h"

namespace torvix {
namespace {

using torvix::testing::TestProgram;

std::set<int> presentColumns(const Program& p) {
  std::set<int> present;
  for (int c = 0; c < kOutputColumnCount; ++c)
    if (p.output.outputColumns[c].isPresent) present.insert(c);
  return present;
}

void prepare(Program& p, bool twin, std::uint32_t channelFlags) {
  p.decoder.header.isTwinEngine = twin;
  loadChannelTable(p);
  p.decoder.flight.channelFlags = channelFlags;
  prepareColumns(p);
}

TEST(ChannelColumns, TheActiveTableFollowsTheModel) {
  TestProgram t;
  Program& p = t.program;
  loadChannelTable(p);
  EXPECT_EQ(p.output.table.rowCount, 67);
  EXPECT_EQ(p.output.table.rows[67].code, kTerminatorCode);
  p.decoder.header.isTwinEngine = true;
  loadChannelTable(p);
  EXPECT_EQ(p.output.table.rowCount, 68);
  EXPECT_EQ(p.output.table.rows[0].label, "LE1");
  p.decoder.header.isTwinEngine = false;
  loadChannelTable(p);
  EXPECT_EQ(p.output.table.rowCount, 67);
  EXPECT_EQ(p.output.table.rows[0].label, "E1");
  EXPECT_EQ(p.output.table.rows[67].code, kTerminatorCode);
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
    TestProgram t;
    prepare(t.program, c.twin, c.flags);
    EXPECT_EQ(presentColumns(t.program), c.columns) << c.legend;
    EXPECT_EQ(t.program.output.fuelFlowPresent, c.fuel) << c.legend;
  }
}

TEST(ChannelColumns, HeadingsAndStartValuesOfPresentColumns) {
  TestProgram t;
  prepare(t.program, false, 1u << 26);
  const auto& cols = t.program.output.outputColumns;
  EXPECT_EQ(cols[0].header, "\"TIME\"");
  EXPECT_EQ(cols[31].header, "\"RPM\"");
  EXPECT_EQ(cols[31].value, 240);
  EXPECT_EQ(cols[31].code, 26);
  EXPECT_EQ(cols[33].header, "\"HP\"");
  EXPECT_EQ(cols[33].value, 0);
  EXPECT_EQ(cols[23].value, 0);  // DIF
  EXPECT_EQ(cols[24].value, 240);  // CLD
}

TEST(ChannelColumns, ColumnsFedOnlyByUnusedPositionsNeverAppear) {
  for (bool twin : {false, true}) {
    TestProgram t;
    prepare(t.program, twin, 0xFFFFFFFF);
    const std::set<int> present = presentColumns(t.program);
    EXPECT_FALSE(present.count(1)) << twin;  // HOBBS
    if (twin) {
      for (int c : {22, 23, 44, 45}) EXPECT_FALSE(present.count(c)) << c;
      EXPECT_EQ(present.size(), 49u - 1 - 4);
    } else {
      EXPECT_EQ(present.size(), 36u - 1);
    }
  }
}

TEST(ChannelColumns, EachFlightStartsFromAFreshColumnSet) {
  TestProgram t;
  prepare(t.program, false, 0xFFFFFFFF);
  t.program.output.outputColumns[2].value = 1234;
  t.program.output.outputColumns[2].isNotAvailable = true;
  t.program.decoder.flight.channelFlags = 1u << 2;
  prepareColumns(t.program);
  EXPECT_EQ(presentColumns(t.program), (std::set<int>{0, 2, 23, 24, 35}));
  EXPECT_EQ(t.program.output.outputColumns[2].value, 240);
  EXPECT_FALSE(t.program.output.outputColumns[2].isNotAvailable);
  EXPECT_EQ(t.program.output.outputColumns[31].header, "");
  EXPECT_FALSE(t.program.output.fuelFlowPresent);
}

}  // namespace
}  // namespace torvix
