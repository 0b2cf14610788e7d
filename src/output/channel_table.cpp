#include "output/channel_table.h"

#include "shell/program.h"

namespace torvix {

namespace {

template <std::size_t N>
std::uint8_t loadRows(ChannelTable& table, const std::array<ChannelRow, N>& rows) {
  std::uint8_t count = 0;
  for (const ChannelRow& row : rows) {
    table.rows[count] = row;
    if (row.code == kTerminatorCode) break;
    ++count;
  }
  return count;
}

bool rowIsPresent(const ChannelRow& row, std::uint32_t channelFlags) {
  if (row.code <= 31) return (channelFlags >> row.code) & 1u;
  return row.code >= 32 && row.code <= 35;
}

constexpr std::uint8_t kFuelCode = 27;

}  // namespace

void loadChannelTable(Program& program) {
  ChannelTable& table = program.output.table;
  table.rowCount = loadRows(table, kSingleEngineRows);
  if (program.decoder.header.isTwinEngine) table.rowCount = loadRows(table, kTwinEngineRows);
  program.output.decodePlan.valid = false;
}

void prepareColumns(Program& program) {
  OutputState& out = program.output;
  for (OutputColumn& column : out.outputColumns) {
    column.isPresent = false;
    column.header.clear();
  }
  out.fuelFlowPresent = false;
  out.decodePlan.valid = false;  // the record decoder derives its plan from the columns
  const std::uint32_t flags = program.decoder.flight.channelFlags;
  for (std::uint8_t r = 0; r < out.table.rowCount; ++r) {
    const ChannelRow& row = out.table.rows[r];
    if (!rowIsPresent(row, flags) || row.column >= kOutputColumnCount) continue;
    OutputColumn& column = out.outputColumns[row.column];
    column.isPresent = true;
    column.code = row.code;
    column.isNotAvailable = false;
    std::string_view label = row.label;
    label = label.substr(0, label.find_last_not_of(' ') + 1);
    column.header = "\"" + std::string(label) + "\"";
    column.value = row.initialValue;
    if (row.code == kFuelCode) out.fuelFlowPresent = true;
  }
}

}  // namespace torvix
