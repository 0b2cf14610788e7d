/*
 * Checks the channel descriptions held in the single and twin engine tables, and the lookups and
 * output columns that draw on them. The tests walk both tables through kTables, with trace lines
 * naming the table, and mostly the row, of a failure. The first ones hold the rows against rules
 * on name, number and engine, and against each other; later ones follow a description through
 * channelNamed and prepareColumns. The last derives role and unit a second time from the label
 * text and compares that with what the table states.
 */
#include "output/channel_info.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "output/channel_columns.h"
#include "output/channel_table.h"

namespace torvix {
namespace {

struct Table {
  const char* legend;
  std::span<const ChannelRow> rows;
  bool isTwinEngine;
};

const Table kTables[] = {{"single", kSingleEngineRows, false}, {"twin", kTwinEngineRows, true}};

bool isCylinderKind(ChannelKind kind) { return kind == ChannelKind::Egt || kind == ChannelKind::Cht; }

// Channels of the aircraft rather than of one engine.
bool isAircraftKind(ChannelKind kind) {
  // These kinds carry no engine letter even in the twin table, so the engine check below expects
  // kNoEngine for them.
  return kind == ChannelKind::Battery || kind == ChannelKind::OutsideAir || kind == ChannelKind::Mark ||
         kind == ChannelKind::Time || kind == ChannelKind::Hobbs;
}

std::string describe(const ChannelRow& row) { return std::string(row.channel.name) + " code " + std::to_string(row.code); }

TEST(ChannelInfo, EveryRowDescribesItsChannel) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.legend);
    for (const ChannelRow& row : table.rows) {
      SCOPED_TRACE(describe(row));
      const ChannelInfo& c = row.channel;
      // A row names a channel exactly when it gives a column.
      EXPECT_EQ(c.name.empty(), row.column == kNoColumn);
      // Together with the check before it, this ties three things: an unused row has no name, no
      // column and kind Other, while a used row has a name, a column and a kind of its own.
      EXPECT_EQ(c.name.empty(), c.kind == ChannelKind::Other);
      if (isCylinderKind(c.kind)) {
        EXPECT_GE(c.number, 1);
        EXPECT_LE(c.number, 9);
      } else if (c.kind == ChannelKind::Tit) {
        EXPECT_GE(c.number, 1);
        EXPECT_LE(c.number, 2);
      } else {
        EXPECT_EQ(c.number, 0);
      }
      if (!table.isTwinEngine || c.name.empty() || isAircraftKind(c.kind)) {
        EXPECT_EQ(c.engine, kNoEngine);
      } else {
        EXPECT_TRUE(c.engine == 'L' || c.engine == 'R');
        EXPECT_EQ(c.name.front(), c.engine);
      }
      if (c.number != 0) {
        // One digit is enough because the ranges above stop at 9: number 1 must show as a final
        // '1', as in E1.
        EXPECT_EQ(c.name.back(), '0' + c.number);
      }
    }
  }
}

// Rows of one output column (a value's low and high byte) describe the
// same channel.
TEST(ChannelInfo, RowsOfOneColumnAgree) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.legend);
    for (const ChannelRow& row : table.rows) {
      for (const ChannelRow& other : table.rows) {
        // Unused rows share kNoColumn without being one channel, so they are left out of the
        // comparison.
        if (row.column == other.column && row.column != kNoColumn) {
          EXPECT_EQ(row.channel, other.channel) << describe(row);
        }
      }
    }
  }
}

TEST(ChannelInfo, LookupByNameGivesTheRowsChannel) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.legend);
    for (const ChannelRow& row : table.rows) {
      if (row.channel.name.empty()) continue;
      SCOPED_TRACE(describe(row));
      EXPECT_EQ(channelNamed(row.channel.name, table.isTwinEngine), row.channel);
      // A name both tables have is the same channel in each.
      EXPECT_EQ(channelNamed(row.channel.name), row.channel);
    }
  }
  EXPECT_EQ(channelNamed("", false), std::nullopt);
  EXPECT_EQ(channelNamed(""), std::nullopt);
  // With a model given, a name from the other table is not found, even though the lookup without a
  // model knows it.
  EXPECT_EQ(channelNamed("LE1", false), std::nullopt);
  EXPECT_EQ(channelNamed("E1", true), std::nullopt);
  EXPECT_EQ(channelNamed("E10"), std::nullopt);
}

TEST(ChannelInfo, EveryPresentColumnCarriesItsChannel) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.legend);
    OutputState output;
    loadChannelTable(output, table.isTwinEngine);
    prepareColumns(output, 0xFFFFFFFFu);
    for (const OutputColumn& column : output.outputColumns) {
      if (!column.isPresent) {
        EXPECT_EQ(column.channel, ChannelInfo{});
        continue;
      }
      EXPECT_EQ(column.header, "\"" + std::string(column.channel.name) + "\"");
      EXPECT_EQ(channelNamed(column.channel.name, table.isTwinEngine), column.channel);
    }
    // Set up again for fewer channels, a column no longer present says nothing.
    prepareColumns(output, 0);
    for (const OutputColumn& column : output.outputColumns) {
      if (!column.isPresent) {
        EXPECT_EQ(column.channel, ChannelInfo{});
      }
    }
  }
}

// The report once read a channel's role from its label by these rules; the
// table's descriptions must give every label the role (and unit) it had.
struct LabelRole {
  ChannelKind kind = ChannelKind::Other;
  char engine = 0;
  int number = 0;
  std::string base;
};

// Matches exactly one letter and one digit from 1 to 9 and returns the digit; 0 means no match.
// With 'E', E1 gives 1, while E0 and E10 give 0.
int numberAfter(std::string_view base, char letter) {
  if (base.size() == 2 && base[0] == letter && base[1] >= '1' && base[1] <= '9') return base[1] - '0';
  return 0;
}

LabelRole roleOfLabel(std::string_view label, bool isTwinEngine) {
  LabelRole role;
  std::string_view base = label;
  // Only twin labels lose a leading L or R. LE1 becomes engine L with base E1, but the single
  // table's RPM must keep its R or its unit rule would no longer match.
  if (isTwinEngine && base.size() > 1 && (base[0] == 'L' || base[0] == 'R')) {
    role.engine = base[0];
    base.remove_prefix(1);
  }
  role.base = base;
  // Each failed numberAfter also stores its 0, so role.number ends as 0 for labels such as OIL
  // that match by their full text.
  if ((role.number = numberAfter(base, 'E'))) role.kind = ChannelKind::Egt;
  else if ((role.number = numberAfter(base, 'T'))) role.kind = ChannelKind::Tit;
  else if ((role.number = numberAfter(base, 'C'))) role.kind = ChannelKind::Cht;
  else if (base == "DIF") role.kind = ChannelKind::Dif;
  else if (base == "CLD") role.kind = ChannelKind::Cld;
  else if (base == "OIL") role.kind = ChannelKind::Oil;
  else if (base == "OILP") role.kind = ChannelKind::OilPressure;
  else if (base == "BAT") role.kind = ChannelKind::Battery;
  else if (base == "USD") role.kind = ChannelKind::FuelUsed;
  else if (base == "FF") role.kind = ChannelKind::FuelFlow;
  else if (base == "MARK") role.kind = ChannelKind::Mark;
  return role;
}

ChannelUnit unitOfLabelRole(const LabelRole& role) {
  // Mark goes on to the text rules along with Other, matches none of them and ends at None.
  if (role.kind != ChannelKind::Other && role.kind != ChannelKind::Mark) return unitOfKind(role.kind);
  if (role.base == "OAT") return ChannelUnit::OutsideTemperature;
  if (role.base == "CDT" || role.base == "IAT") return ChannelUnit::EngineTemperature;
  if (role.base == "MAP") return ChannelUnit::InchesOfMercury;
  if (role.base == "RPM") return ChannelUnit::Rpm;
  if (role.base == "HP") return ChannelUnit::Percent;
  return ChannelUnit::None;
}

// The kinds the label rules knew; the rest were all "other".
ChannelKind asLabelRulesKnewIt(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Egt:
    case ChannelKind::Tit:
    case ChannelKind::Cht:
    case ChannelKind::Dif:
    case ChannelKind::Cld:
    case ChannelKind::Oil:
    case ChannelKind::OilPressure:
    case ChannelKind::Battery:
    case ChannelKind::FuelUsed:
    case ChannelKind::FuelFlow:
    case ChannelKind::Mark: return kind;
    // OutsideAir, for one, becomes Other here, because the label rules look at OAT only when
    // choosing a unit.
    default: return ChannelKind::Other;
  }
}

TEST(ChannelInfo, EveryLabelKeepsTheRoleItsTextGave) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.legend);
    for (const ChannelRow& row : table.rows) {
      if (row.channel.name.empty()) continue;
      SCOPED_TRACE(describe(row));
      const ChannelInfo& c = row.channel;
      const LabelRole before = roleOfLabel(c.name, table.isTwinEngine);
      EXPECT_EQ(asLabelRulesKnewIt(c.kind), before.kind);
      EXPECT_EQ(c.engine, before.engine);
      EXPECT_EQ(c.number, before.number);
      EXPECT_EQ(c.nameWithoutEngine(), before.base);
      // The unit comes from the full kind, not the reduced one, so kinds folded into Other above
      // still have theirs checked.
      EXPECT_EQ(c.unit(), unitOfLabelRole(before));
    }
  }
}

}  // namespace
}  // namespace torvix
