#pragma once
// The summary text file of a decoding: one line per directory entry with
// the flight's file name, duration, start and record interval.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/flight_limits.h"

namespace torvix {

struct CoreState;

// One row per directory entry, filled from each flight header.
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

// The data file's name up to its first "." followed by ".TXT"; a name
// without "." is taken whole. A leading directory is dropped, so the summary
// is always written beside the other outputs.
std::string summaryFileName(std::string_view selectedFile);

// Creates (replacing) the summary of `dataFileName`: a line for each of
// `flights`, with the flight file name the naming gave it and its duration.
void writeFlightSummary(CoreState& core, std::string_view dataFileName, std::span<const FlightTableRow> flights,
                        const std::array<std::string, kMaxFlights>& durations);

}  // namespace torvix
