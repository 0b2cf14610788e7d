/*
 * Copies a built-in table into the active one, and finds channels by name in the built-in rows
 * themselves, so a lookup needs no loaded table.
 */
#include "output/channel_table.h"

namespace torvix {

namespace {

template <std::size_t N>
std::uint8_t loadRows(ChannelTable& table, const std::array<ChannelRow, N>& rows) {
  std::uint8_t count = 0;
  for (const ChannelRow& row : rows) {
    // The terminator is copied but not counted: 68 single-engine rows give a count of 67.
    table.rows[count] = row;
    if (row.code == channel_code::Terminator) break;
    ++count;
  }
  return count;
}

template <std::size_t N>
std::optional<ChannelInfo> findNamed(const std::array<ChannelRow, N>& rows, std::string_view name) {
  // Rows without a column have empty names, so an empty name would otherwise match one of them.
  if (name.empty()) return std::nullopt;
  for (const ChannelRow& row : rows) {
    if (row.channel.name == name) return row.channel;
  }
  return std::nullopt;
}

}  // namespace

void loadChannelTable(ChannelTable& table, bool isTwinEngine) {
  table.rowCount = isTwinEngine ? loadRows(table, kTwinEngineRows) : loadRows(table, kSingleEngineRows);
}

std::optional<ChannelInfo> channelNamed(std::string_view name, bool isTwinEngine) {
  return isTwinEngine ? findNamed(kTwinEngineRows, name) : findNamed(kSingleEngineRows, name);
}

std::optional<ChannelInfo> channelNamed(std::string_view name) {
  if (std::optional<ChannelInfo> single = findNamed(kSingleEngineRows, name)) return single;
  return findNamed(kTwinEngineRows, name);
}

}  // namespace torvix
