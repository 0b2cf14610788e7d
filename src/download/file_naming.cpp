/*
 * Finds unused names for data files and flight files and opens the file under the name found. Both
 * openers build a stem and hand it to one search, which probes the candidates in suffix order and
 * stops at the first that does not exist. The search leaves its last suffix, the flight's name and
 * any failure message in the program's naming state, where other code can read them after it
 * returns.
 */
#include "download/file_naming.h"

#include <cstdio>

#include "shell/file_ops.h"
#include "shell/program.h"

namespace torvix {

namespace {
constexpr ErrorLocation kProbeDataName = 2001;
constexpr ErrorLocation kProbeFlightName = 2002;
constexpr ErrorLocation kCreateDataFile = 2003;
constexpr ErrorLocation kOpenFlightFile = 2004;

bool isFlightIndex(int index) { return index >= 0 && index < kMaxFlights; }

// Only the first line is kept in exhaustedMessage; the second line for a flight is just printed.
// The "$$" stands where the suffix would be.
void showSeriesExhausted(Program& program, std::string_view stem, std::string_view extension, int flightIndex) {
  auto& screen = program.screen;
  const std::string pattern = std::string(stem) + "$$" + std::string(extension);
  if (flightIndex == kNoFlight) {
    program.naming.exhaustedMessage = "Remove Multiple Data Files named: " + pattern;
    screen.printLine(program.naming.exhaustedMessage);
    return;
  }
  program.naming.exhaustedMessage = "Remove Multiple Flight Files named: " + pattern;
  screen.printLine(program.naming.exhaustedMessage);
  screen.printLine(" then Re-process DataFile named: " + program.shared.selectedFile);
}
}  // namespace

// Valid for k up to 52: 1 gives "A", 26 "Z", 27 "AA" and 52 "AZ". A larger k would run past the
// letters, so kNameSeriesLength must grow only together with this function.
std::string seriesSuffix(int k) {
  if (k <= 0) return {};
  if (k <= 26) return std::string(1, static_cast<char>('A' + k - 1));
  return std::string("A") + static_cast<char>('A' + k - 27);
}

std::optional<std::string> findFreeFileName(Program& program, std::string_view stem,
                                            std::string_view extension, int flightIndex) {
  // An index outside the flight table is handled as a data file search, which keeps the writes to
  // flightFileName within bounds.
  const bool forFlight = isFlightIndex(flightIndex);
  program.naming.exhaustedMessage.clear();
  for (int k = 0; k < kNameSeriesLength; ++k) {
    program.naming.fileNameSuffix = seriesSuffix(k);
    std::string candidate = std::string(stem) + program.naming.fileNameSuffix + std::string(extension);
    const bool exists = probeFile(program, candidate, forFlight ? kProbeFlightName : kProbeDataName);
    // Stored before the result of the probe is looked at, so during the search the entry follows
    // the candidate and ends as the free name.
    if (forFlight) program.naming.flightFileName[static_cast<std::size_t>(flightIndex)] = candidate;
    if (!exists) return candidate;
  }
  // A flight that gets no file must not show the last candidate as its file.
  if (forFlight) program.naming.flightFileName[static_cast<std::size_t>(flightIndex)].clear();
  showSeriesExhausted(program, stem, extension, forFlight ? flightIndex : kNoFlight);
  return std::nullopt;
}

// The year keeps its last two digits: 7 March 2024 gives "R240307".
std::string dataFileStem(int year, int month, int day) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "R%02d%02d%02d", year % 100, month % 100, day % 100);
  return stem;
}

// Five digits hold every 16-bit number, up to 65535; flight 7 gives "F00007".
std::string flightFileStem(std::uint16_t flightNumber) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "F%05u", static_cast<unsigned>(flightNumber));
  return stem;
}

bool openNewDataFile(Program& program, platform::File& file) {
  const platform::LocalDateTime today = program.clock->localNow();
  std::optional<std::string> name = findFreeFileName(program, dataFileStem(today.year, today.month, today.day), ".DAT");
  // Returning before the assignment keeps the previous name when the series is used up.
  if (!name) return false;
  program.shared.newDataFileName = *name;
  return openFile(program, file, *name, platform::OpenMode::Create, kCreateDataFile);
}

std::optional<std::string> openFlightOutputFile(Program& program, int flightIndex, std::uint16_t flightNumber) {
  std::optional<std::string> name =
      findFreeFileName(program, flightFileStem(flightNumber), program.shared.csvExtension, flightIndex);
  if (!name) return std::nullopt;
  if (!openFile(program, program.output.flightFile, *name, platform::OpenMode::ReadWrite, kOpenFlightFile)) {
    return std::nullopt;
  }
  return name;
}

}  // namespace torvix
