/*
 * Edits the rows of a described flight in place, before it is encoded. Rows name only some
 * channels, so both functions ask resolveRows what the channel really reads, and errors in the
 * existing rows surface there. The edited rows are not checked again until the flight is next
 * resolved or encoded.
 */
#include "sim/excursion.h"

#include <string>

namespace torvix::sim {

void pushChannel(Flight& flight, std::string_view label, Reading value, std::size_t firstRow,
                 std::size_t rows) {
  if (rows == 0 || firstRow + rows > flight.rows.size()) {
    throw EncodeError("a push of " + std::string(label) + " over rows " + std::to_string(firstRow) + " to " +
                      std::to_string(firstRow + rows) + " lies outside the flight's " +
                      std::to_string(flight.rows.size()) + " rows");
  }
  const auto resolved = resolveRows(flight);
  const std::size_t after = firstRow + rows;
  if (resolved[firstRow].find(label) == resolved[firstRow].end()) {
    throw EncodeError("the flight does not record " + std::string(label));
  }
  // Without an explicit reading here, a row that leaves the channel out would go on showing the
  // pushed value. A stretch that reaches the last row needs none.
  if (after < flight.rows.size()) {
    const ChannelState& before = resolved[after].find(label)->second;
    flight.rows[after][std::string(label)] = before.notAvailable ? kNotAvailable : Reading(before.value);
  }
  for (std::size_t r = firstRow; r < after; ++r) flight.rows[r][std::string(label)] = value;
}

void shiftChannel(Flight& flight, std::string_view label, std::int32_t amount) {
  if (flight.rows.empty()) return;
  const auto resolved = resolveRows(flight);
  const auto first = resolved.front().find(label);
  if (first == resolved.front().end()) throw EncodeError("the flight does not record " + std::string(label));
  if (amount == 0) return;
  // The first row names the channel, so a row that leaves it out shows a shifted value too.
  if (!first->second.notAvailable) flight.rows.front()[std::string(label)] = first->second.value;
  for (Row& row : flight.rows) {
    const auto reading = row.find(label);
    // This loop reaches row 0 too, which is why the value put there above is the unshifted one.
    if (reading != row.end() && reading->second) *reading->second += amount;
  }
}

}  // namespace torvix::sim
