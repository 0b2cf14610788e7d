/*
 * Copies the built-in rows for one or two engines into the active table, counting those before the
 * terminator.
 */
#include "output/channel_table.h"

namespace torvix {

namespace {

template <std::size_t N>
std::uint8_t loadRows(ChannelTable& table, const std::array<ChannelRow, N>& rows) {
  std::uint8_t count = 0;
  for (const ChannelRow& row : rows) {
    table.rows[count] = row;
    // The terminator is copied but not counted; later slots keep their old contents, so readers
    // stop at rowCount.
    if (row.code == channel_code::Terminator) break;
    ++count;
  }
  return count;
}

}  // namespace

void loadChannelTable(ChannelTable& table, bool isTwinEngine) {
  table.rowCount = isTwinEngine ? loadRows(table, kTwinEngineRows) : loadRows(table, kSingleEngineRows);
}

}  // namespace torvix
