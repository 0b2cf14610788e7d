#pragma once
// A flight's number, start and record interval, as its flight header gives
// them: the heading of its CSV file and its line of the summary.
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

}  // namespace torvix
