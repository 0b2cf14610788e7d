#pragma once
// A flight's number, start and record interval, as its flight header gives
// them: the heading of its CSV file and its line of the summary; a time of
// its record clock.
#include <cstdint>

namespace torvix {

struct FlightTableRow {
  std::uint16_t flightNumber = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t year = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint16_t intervalSeconds = 0;
};

// A time of day on a flight's record clock.
struct ClockTime {
  std::uint8_t hour = 0, minute = 0, second = 0;
  bool operator==(const ClockTime&) const = default;
};

}  // namespace torvix
