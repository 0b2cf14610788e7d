#pragma once
// What a flight's header gives: its row of the flight table, its units and
// the heading of its output, the same for a flight in its turn and for one
// whose output is opened ahead of it.
#include <string_view>

#include "decoder/data_file_records.h"
#include "output/flight_consumer.h"
#include "output/flight_table_row.h"

namespace torvix {

// The units are "F" or "C".
FlightTableRow flightTableRowOf(const FlightHeader& flight, bool intervalInFlightHeader);
std::string_view engineTempUnitOf(const FlightHeader& flight);
std::string_view oatTempUnitOf(const FlightHeader& flight);
// The header's part of a heading (its texts point into `header`).
FlightHeading headingOfHeader(const DownloadHeader& header);
FlightHeading flightHeadingOf(const DecoderState& decoder, int n, const FlightTableRow& row,
                              std::string_view engineTempUnit, std::string_view oatTempUnit);

// The year of a flight header's two-digit year: 80 to 99 are 19xx, 00 to
// 79 are 20xx.
constexpr int fullYear(unsigned twoDigitYear) {
  const int year = static_cast<int>(twoDigitYear % 100);
  return year + (year >= 80 ? 1900 : 2000);
}

}  // namespace torvix
