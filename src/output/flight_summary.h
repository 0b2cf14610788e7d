#pragma once
// The summary text file of a decoding: one line per directory entry with
// the flight's file name, duration, start and record interval.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/flight_limits.h"
#include "output/flight_table_row.h"

namespace torvix {

struct FileWork;

// The data file's name up to its first "." followed by ".TXT"; a name
// without "." is taken whole. A leading directory is dropped, so the summary
// is always written beside the other outputs.
std::string summaryFileName(std::string_view dataFile);

// For each of `dataFiles`, decoded one after another into one folder, the
// index of the first of them whose summary has the same name: its own
// index, or that of an earlier file whose summary its own would replace.
std::vector<std::size_t> firstWithSameSummary(std::span<const std::string> dataFiles);

// Creates (replacing, whole or not at all) the summary of `dataFileName`: a
// line for each of `flights`, with the flight file name the naming gave it
// and its duration. Never replaces the data file itself; a summary that
// cannot be made is reported as a failure of the decoding.
void writeFlightSummary(const FileWork& work, std::string_view dataFileName, std::span<const FlightTableRow> flights,
                        const std::array<std::string, kMaxFlights>& durations);

}  // namespace torvix
