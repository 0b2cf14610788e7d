#pragma once
// The channel values of the flight being decoded: the active channel table,
// the output columns it sets up from the flight's channelFlags, and the
// record decoder's plan over both. The record decoder changes the values;
// every consumer of the decoded rows reads them.
#include <array>
#include <cstdint>
#include <string>

#include "output/channel_table.h"
#include "output/decode_plan.h"

namespace torvix {

struct OutputColumn {
  bool isPresent = false;
  std::uint8_t code = 0;
  bool isNotAvailable = false;
  std::string header;  // the label in double quotes
  ChannelInfo channel;  // what the column holds, from its row of the table
  std::int32_t delta = 0;
  std::int32_t value = 0;
};

struct OutputState {
  ChannelTable table;
  std::array<OutputColumn, kOutputColumnCount> outputColumns{};
  bool fuelFlowPresent = false;
  DecodePlan decodePlan;  // the record decoder's view of table and columns
  // Changes whenever the columns or their values change: rows with equal
  // versions show the same values.
  std::uint64_t valuesVersion = 0;
  // Changes whenever prepareColumns sets the columns up: a column becomes
  // present (or takes another code) only then, so a row layout made from
  // the columns holds until this changes.
  std::uint64_t columnsVersion = 0;
  // The columns the last record changed, bit c for column c, as of the
  // values of `changesVersion`. A reader that has seen the values just
  // before those (valuesVersion one less) need look at these columns only;
  // any other reader looks at every column.
  std::uint64_t changedColumns = 0;
  std::uint64_t changesVersion = 0;
};
static_assert(kOutputColumnCount <= 64, "changedColumns has a bit per column");

// Makes the table of the current model active (the twin-engine table when
// isTwinEngine, else the single-engine table).
void loadChannelTable(OutputState& output, bool isTwinEngine);
// Sets up the current flight's output columns from its channelFlags.
void prepareColumns(OutputState& output, std::uint32_t channelFlags);

}  // namespace torvix
