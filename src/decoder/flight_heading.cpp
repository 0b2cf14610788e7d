/*
 * Turns a decoded flight header into its table row and temperature units, and joins these with the
 * download header's texts and limits into the heading given to the output.
 */
#include "decoder/flight_heading.h"

namespace torvix {

namespace {

// The second channel word forms the upper 16 bits of channelFlags, so bit 28 is bit 12 of that
// word: 0x10 in header byte 4.
constexpr std::uint32_t kEngineDegreesFBit = 1u << 28;
constexpr std::uint8_t kOatDegreesFBit = 1u << 5;

}  // namespace

FlightTableRow flightTableRowOf(const FlightHeader& flight, bool intervalInFlightHeader) {
  FlightTableRow row;
  row.flightNumber = flight.flightNumber;
  row.month = flight.month;
  row.day = flight.day;
  row.year = flight.year;
  row.hour = flight.hour;
  row.minute = flight.minute;
  row.second = flight.second;
  // Without an interval in the header, the stored word is ignored and 6 seconds is used.
  row.intervalSeconds = intervalInFlightHeader ? flight.interval : std::uint16_t{6};
  return row;
}

// The view is of a string literal, so it outlives the flight header.
std::string_view engineTempUnitOf(const FlightHeader& flight) {
  return (flight.channelFlags & kEngineDegreesFBit) ? "F" : "C";
}

std::string_view oatTempUnitOf(const FlightHeader& flight) {
  return (flight.unitFlags & kOatDegreesFBit) ? "F" : "C";
}

FlightHeading headingOfHeader(const DownloadHeader& header) {
  FlightHeading heading;
  heading.titleText = header.titleText;
  heading.unitId = header.unitId;
  heading.modelText = header.modelText;
  heading.versionText = header.versionText;
  heading.isTwinEngine = header.isTwinEngine;
  heading.alarmLimits = header.alarmLimits;
  heading.alarmLimitsRead = header.alarmLimitsRead;
  heading.fuelUnitCode = header.fuelUnitCode;
  heading.fuelFlowTenths = header.fuelFlowTenths;
  return heading;
}

FlightHeading flightHeadingOf(const DecoderState& decoder, int n, const FlightTableRow& row,
                              std::string_view engineTempUnit, std::string_view oatTempUnit) {
  // Texts taken here point into decoder.header, which must outlive the heading.
  FlightHeading heading = headingOfHeader(decoder.header);
  heading.flightIndex = n;
  heading.dataFileName = decoder.dataFile;
  heading.flight = row;
  heading.engineTempUnit = engineTempUnit;
  heading.oatTempUnit = oatTempUnit;
  return heading;
}

}  // namespace torvix
