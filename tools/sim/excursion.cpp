#include "sim/excursion.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace torvix::sim {

namespace {

// The state `label` shows after row `row`: that of the last row up to it
// that names it, else the first row's as the decoder resolves it. Throws
// EncodeError when the flight does not record the channel.
ChannelState stateAt(const Flight& flight, std::string_view label, std::size_t row) {
  for (std::size_t r = row + 1; r-- > 1;) {
    const auto reading = flight.rows[r].find(label);
    if (reading != flight.rows[r].end()) return reading->second ? ChannelState{*reading->second, false} : ChannelState{0, true};
  }
  Flight head;
  head.engines = flight.engines;
  head.header = flight.header;
  head.rows = {flight.rows.front()};
  const auto first = resolveRows(head).front();
  const auto found = first.find(label);
  if (found == first.end()) throw EncodeError("the flight does not record " + std::string(label));
  return found->second;
}

// The values a channel can read: a pressure, a speed, a voltage or fuel
// never below 0, power at most 100 %; temperatures and the cooling rate
// take any value.
struct ReadingRange {
  std::int32_t low, high;
};

ReadingRange rangeOf(Engines engines, std::string_view label) {
  constexpr std::int32_t kAny = std::numeric_limits<std::int32_t>::max();
  for (const ChannelRow& row : tableRows(engines)) {
    if (row.channel.name != label) continue;
    switch (row.channel.kind) {
      case ChannelKind::OilPressure:
      case ChannelKind::Battery:
      case ChannelKind::FuelUsed:
      case ChannelKind::FuelFlow:
      case ChannelKind::Mark:
      case ChannelKind::Rpm:
      case ChannelKind::ManifoldPressure: return {0, kAny};
      case ChannelKind::Horsepower: return {0, 100};
      default: return {-kAny, kAny};
    }
  }
  return {-kAny, kAny};
}

}  // namespace

void pushChannel(Flight& flight, std::string_view label, Reading value, std::size_t firstRow,
                 std::size_t rows) {
  if (rows == 0 || firstRow + rows > flight.rows.size()) {
    throw EncodeError("a push of " + std::string(label) + " over rows " + std::to_string(firstRow) + " to " +
                      std::to_string(firstRow + rows) + " lies outside the flight's " +
                      std::to_string(flight.rows.size()) + " rows");
  }
  const std::size_t after = firstRow + rows;
  stateAt(flight, label, firstRow);  // the flight records the channel
  if (after < flight.rows.size()) {
    const ChannelState before = stateAt(flight, label, after);
    flight.rows[after][std::string(label)] = before.notAvailable ? kNotAvailable : Reading(before.value);
  }
  for (std::size_t r = firstRow; r < after; ++r) flight.rows[r][std::string(label)] = value;
}

void shiftChannel(Flight& flight, std::string_view label, std::int32_t amount) {
  if (flight.rows.empty()) return;
  const ChannelState first = stateAt(flight, label, 0);
  if (amount == 0) return;
  // The first row names the channel, so a row that leaves it out shows a shifted value too.
  if (!first.notAvailable) flight.rows.front()[std::string(label)] = first.value;
  const ReadingRange range = rangeOf(flight.engines, label);
  std::optional<std::int32_t> shown;  // the last value named
  bool wasNotAvailable = false;
  for (Row& row : flight.rows) {
    const auto reading = row.find(label);
    if (reading == row.end()) continue;
    if (!reading->second) {
      wasNotAvailable = true;
      continue;
    }
    std::int32_t value = std::clamp<std::int64_t>(std::int64_t{*reading->second} + amount, range.low, range.high);
    // Back from "not available" a reading must change, or it reads as
    // "not available" again.
    if (wasNotAvailable && shown == value) value += value < range.high ? 1 : -1;
    *reading->second = value;
    shown = value;
    wasNotAvailable = false;
  }
}

}  // namespace torvix::sim
