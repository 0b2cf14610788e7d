/*
 * Sets up a flight's output columns from the active table, which must be loaded first because
 * preparing walks its rows against channelFlags.
 */
#include "output/channel_columns.h"

#include <string_view>

namespace torvix {

void loadChannelTable(OutputState& output, bool isTwinEngine) {
  loadChannelTable(output.table, isTwinEngine);
  output.decodePlan.valid = false;
}

void prepareColumns(OutputState& output, std::uint32_t channelFlags) {
  for (OutputColumn& column : output.outputColumns) {
    column.isPresent = false;
    column.header.clear();
    column.channel = {};
  }
  output.fuelFlowPresent = false;
  output.decodePlan.valid = false;  // the record decoder derives its plan from the columns
  ++output.valuesVersion;
  ++output.columnsVersion;
  for (std::uint8_t r = 0; r < output.table.rowCount; ++r) {
    const ChannelRow& row = output.table.rows[r];
    if (!channelIsPresent(row.code, channelFlags) || row.column >= kOutputColumnCount) continue;
    // Two rows can share a column, as rows 0 and 48 do for E1's low and high bytes; the later one
    // writes the same values again.
    OutputColumn& column = output.outputColumns[row.column];
    column.isPresent = true;
    column.code = row.code;
    column.isNotAvailable = false;
    column.channel = row.channel;
    std::string_view label = row.channel.name;
    // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, leaving an empty
    // label.
    label = label.substr(0, label.find_last_not_of(' ') + 1);
    column.header = "\"" + std::string(label) + "\"";
    column.value = row.initialValue;
    if (row.code == channel_code::Fuel) output.fuelFlowPresent = true;
  }
}

}  // namespace torvix
