#pragma once
// Free names for new data files and flight files: stem + suffix + extension,
// the suffix running through a series of 53 values ("", "A" to "Z", "AA" to
// "AZ"). An existing file of any size occupies its name; nothing is ever
// replaced or removed here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decoder/data_file_records.h"

namespace torvix {

struct Program;
namespace platform {
class File;
}

struct NamingState {
  std::string fileNameSuffix;  // suffix of the candidate last built
  std::array<std::string, kMaxFlights> flightFileName{};
  // The (first) line shown when the last search found every name taken;
  // empty after a search that found a free name.
  std::string exhaustedMessage;
};

inline constexpr int kNameSeriesLength = 53;
inline constexpr int kNoFlight = -1;

// Suffix k of the series (0 to 52).
std::string seriesSuffix(int k);

// The first candidate in suffix order that does not exist. For a flight
// (flightIndex 0 to 128) each candidate is also written into
// flightFileName[flightIndex]. When all 53 exist, the use's message is
// printed at the cursor (one line for a data file, two for a flight), the
// flight's entry is emptied, and the result is empty.
std::optional<std::string> findFreeFileName(Program& program, std::string_view stem,
                                            std::string_view extension, int flightIndex = kNoFlight);

// "R" + YYMMDD of today, the first free name with ".DAT"; creates the file
// empty and leaves it open in `file`; sets newDataFileName. False (nothing
// created, newDataFileName unchanged) when the day's series is exhausted.
bool openNewDataFile(Program& program, platform::File& file);

// "F" + the flight number in five digits, the first free name with the CSV
// extension, opened for reading and writing in program.output.flightFile.
// Empty when all 53 names exist: that flight gets no file.
std::optional<std::string> openFlightOutputFile(Program& program, int flightIndex, std::uint16_t flightNumber);

// The stems, for callers and tests.
std::string dataFileStem(int year, int month, int day);
std::string flightFileStem(std::uint16_t flightNumber);

}  // namespace torvix
