#include "output/record_decompression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "output/channel_table.h"
#include "output/channel_columns.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using testing::TestCore;

// One set bit of a record: the table row (0 to 63), the value byte it
// takes, and whether its sign bit is set.
struct Bit {
  int row;
  std::uint8_t byte;
  bool negative = false;
};

// Column numbers of the single-engine and twin-engine tables.
constexpr int kE1 = 2, kE2 = 3, kDif = 23, kBat = 28, kRpm = 31, kMap = 32, kHp = 33;
constexpr int kLe1 = 2, kLe2 = 3, kLdif = 18, kRe1 = 24, kRe2 = 25, kRdif = 40;

std::uint32_t flagBits(std::initializer_list<int> bits) {
  std::uint32_t flags = 0;
  for (int b : bits) flags |= 1u << b;
  return flags;
}

struct RecordDecoding : ::testing::Test {
  TestCore t;
  OutputState out;

  void startFlight(std::uint32_t channelFlags, bool twin = false) {
    loadChannelTable(out, twin);
    prepareColumns(out, channelFlags);
  }
  // Frames a record from its set bits (given in row order) and applies it.
  void apply(std::initializer_list<Bit> bits) {
    DataRecord record;
    for (const Bit& bit : bits) {
      const int maskByte = bit.row / 8, maskBit = bit.row % 8;
      record.valueMasks[maskByte] |= static_cast<std::uint8_t>(1u << maskBit);
      if (bit.negative) record.signMasks.at(maskByte) |= static_cast<std::uint8_t>(1u << maskBit);
      record.valueBytes[record.valueByteCount++] = bit.byte;
    }
    decodeRecord(out, record);
  }
  std::int32_t value(int column) const { return out.outputColumns[column].value; }
  bool na(int column) const { return out.outputColumns[column].isNotAvailable; }
};

TEST_F(RecordDecoding, ChangesMoveValuesFromTheirStartAndEveryBitTakesAByte) {
  struct Case {
    const char* legend;
    std::initializer_list<Bit> bits;
    int column;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"+130 from 240", {{0, 130}}, kE1, 370},
      {"-240 from 240", {{0, 240, true}}, kE1, 0},
      {"E2 after E1 takes the second byte", {{0, 1}, {1, 7}}, kE2, 247},
      {"a position without column still takes a byte", {{31, 99}, {40, 10}}, kMap, 250},
      {"300 as low byte 44 and high byte 1", {{0, 44}, {48, 1}}, kE1, 540},
      {"-300 signs low and high byte together", {{0, 44, true}, {48, 1}}, kE1, -60},
      {"a high byte without its low byte changes nothing", {{48, 1}}, kE1, 240},
      {"RPM takes its high byte", {{30, 7}, {41, 4}, {42, 8}}, kRpm, 240 + 4 + 8 * 256},
      {"HP shares RPM's code but has no high byte", {{30, 7}, {41, 4}, {42, 8}}, kHp, 7},
      {"an absent channel's bit still takes its byte", {{6, 50}, {20, 3}}, kBat, 243},
  };
  for (const Case& c : cases) {
    startFlight(flagBits({0, 2, 3, 26, 30}));  // BAT, E1, E2, RPM and HP, MAP; T1 absent
    apply(c.bits);
    EXPECT_EQ(value(c.column), c.expected) << c.legend;
    EXPECT_FALSE(na(c.column)) << c.legend;
  }
}

TEST_F(RecordDecoding, ZeroChangeMarksNotAvailableUntilANonZeroChangeRecovers) {
  startFlight(flagBits({2, 3}));
  apply({{0, 60}});
  apply({{0, 0}});
  EXPECT_TRUE(na(kE1));
  EXPECT_EQ(value(kE1), 300);
  apply({});  // a record without E1 keeps it not available
  EXPECT_TRUE(na(kE1));
  apply({{1, 5}});
  EXPECT_TRUE(na(kE1));
  apply({{0, 5, true}});
  EXPECT_FALSE(na(kE1));
  EXPECT_EQ(value(kE1), 295);
  EXPECT_EQ(out.outputColumns[kE1].code, 2);
}

TEST_F(RecordDecoding, SpreadIsTakenOverTheValidValuesOfTheGroup) {
  startFlight(flagBits({2, 3}));
  apply({{0, 130}});
  EXPECT_EQ(value(kDif), 130);  // 370 - 240
  apply({{1, 0}});              // E2 not available: one valid value left
  EXPECT_EQ(value(kDif), 0);
  apply({{0, 0}});  // none left
  EXPECT_EQ(value(kDif), 0);

  startFlight(flagBits({2}));  // a single exhaust channel
  apply({{0, 30}});
  EXPECT_EQ(value(kDif), 0);
}

TEST_F(RecordDecoding, EmptyMasksRecomputeTheSpreadFromCurrentValues) {
  startFlight(flagBits({2, 3}));
  out.outputColumns[kE1].value = 400;
  apply({});
  EXPECT_EQ(value(kDif), 160);
  EXPECT_EQ(value(kE1), 400);
}

// The spread is a single-precision difference: beyond 2^24 the values
// round, and so does the spread.
TEST_F(RecordDecoding, SpreadsAreSinglePrecisionDifferences) {
  struct Case {
    std::int32_t e1, e2, dif;
  };
  const Case cases[] = {
      {8388607, -8388607, 16777214},  // exact on either side of zero
      {16777217, 0, 16777216},        // 2^24 + 1 rounds to 2^24
      {16777219, 16777216, 16767221},  // 2^24 + 3 rounds to 2^24 + 4; the low start value 9999 counts
      {100, 100, 0},
      {-41, -50, 10},                 // so does the high start value -40
  };
  for (const Case& c : cases) {
    startFlight(flagBits({2, 3}));
    out.outputColumns[kE1].value = c.e1;
    out.outputColumns[kE2].value = c.e2;
    apply({});
    EXPECT_EQ(value(kDif), c.dif) << c.e1 << " " << c.e2;
  }
}

// The record names the columns it changed, so that the row writer formats
// only those: every applied change, with or without high bytes, and the
// spread when its value moved (E1 and E2 start at 240, the spread at 0). A
// bit that feeds no present column, or a high byte without its low byte,
// names nothing.
TEST_F(RecordDecoding, TheRecordNamesTheColumnsItChanged) {
  struct Case {
    const char* legend;
    std::initializer_list<Bit> bits;
    std::uint64_t columns;
  };
  const auto bit = [](int column) { return std::uint64_t{1} << column; };
  const Case cases[] = {
      {"low bytes", {{0, 5}, {1, 7, true}}, bit(kE1) | bit(kE2) | bit(kDif)},
      {"exhausts moving together keep their spread", {{0, 5}, {1, 5}}, bit(kE1) | bit(kE2)},
      {"a change to not available", {{1, 0}}, bit(kE2)},
      {"low and high bytes", {{0, 44}, {48, 1}}, bit(kE1) | bit(kDif)},
      {"a high byte alone", {{48, 1}}, 0},
      {"no column present there", {{31, 99}}, 0},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    startFlight(flagBits({2, 3}));
    apply(c.bits);
    EXPECT_EQ(out.changedColumns, c.columns) << c.legend;
    EXPECT_EQ(out.changesVersion, out.valuesVersion) << c.legend;
  }
}

TEST_F(RecordDecoding, TwinEngineSpreadsKeepTheirGroupsApart) {
  startFlight(flagBits({2, 3}), /*twin=*/true);  // LE1, LE2, RE1, RE2
  apply({{0, 100}, {24, 40, true}});
  EXPECT_EQ(value(kLe1), 340);
  EXPECT_EQ(value(kRe1), 200);
  EXPECT_EQ(value(kLdif), 100);
  EXPECT_EQ(value(kRdif), 40);
  apply({{25, 10}, {57, 1}});  // RE2 + 266
  EXPECT_EQ(value(kRe2), 506);
  EXPECT_EQ(value(kLe2), 240);
  EXPECT_EQ(value(kRdif), 306);
  EXPECT_EQ(value(kLdif), 100);

  // Back to the single-engine table: row 24 is now E7, with no group B.
  startFlight(flagBits({2, 8}));
  apply({{0, 10}, {24, 20}});
  EXPECT_EQ(value(kE1), 250);
  EXPECT_EQ(value(8), 260);
  EXPECT_EQ(value(kDif), 10);
}

TEST_F(RecordDecoding, ValuesThatWouldLeaveThirtyTwoBitsKeepTheirOldValue) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  startFlight(flagBits({2, 3}));
  out.outputColumns[kE1].value = kMax - 10;
  apply({{0, 130}});
  EXPECT_EQ(value(kE1), kMax - 10);

  // A spread beyond 32 bits keeps the spread column's old value.
  out.outputColumns[kE1].value = kMax;
  out.outputColumns[kE2].value = kMin;
  out.outputColumns[kDif].value = 77;
  apply({});
  EXPECT_EQ(value(kDif), 77);

  // High bytes piling onto a change that is never applied.
  out.outputColumns[kE1].delta = kMax - 100;
  apply({{48, 255}});
  EXPECT_EQ(out.outputColumns[kE1].delta, kMax - 100);
}

}  // namespace
}  // namespace torvix
