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

#include "core/flight_limits.h"
#include "platform/error_code.h"

namespace torvix {

struct FileWork;
namespace platform {
class File;
class FileSystem;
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

// Forgets the flight file names of the last decoding.
void clearFlightFileNames(NamingState& naming);

// Suffix k of the series (0 to 52).
std::string seriesSuffix(int k);

// The first candidate in suffix order that does not exist. For a flight
// (flightIndex 0 to 128) each candidate is also written into
// flightFileName[flightIndex]. When all 53 exist, the use's message is
// printed at the cursor (one line for a data file; for a flight a second
// one naming `dataFileName` to process again), the flight's entry is
// emptied, and the result is empty.
std::optional<std::string> findFreeFileName(const FileWork& work, std::string_view stem, std::string_view extension,
                                            int flightIndex = kNoFlight, std::string_view dataFileName = {});

// "R" + YYMMDD of today, the first free name with ".DAT", taken by creating
// it (exclusively: a name taken a moment ago by another program, or by a
// link, is passed over); leaves it open in `file`; sets newDataFileName.
// False (nothing created, newDataFileName unchanged) when the day's series
// is exhausted or the file cannot be created (reported to the handler).
bool openNewDataFile(const FileWork& work, platform::File& file, std::string& newDataFileName);

// A flight file's name and the suffix it took from the series.
struct FlightFileName {
  std::string name;
  std::string suffix;
};

// "F" + the flight number in five digits, the first free name with the CSV
// extension, created exclusively and open for reading and writing in
// `file`. Empty when all 53 names exist or the file cannot be created: that
// flight gets no file, which is reported as a failure of the decoding
// (reportFileFailure) with the reason.
std::optional<FlightFileName> openFlightOutputFile(const FileWork& work, platform::File& file, int flightIndex,
                                                   std::uint16_t flightNumber, std::string_view dataFileName);

// openFlightOutputFile in two steps, for a file opened ahead of its turn
// (flights decoded on other threads): openFlightFileAhead takes the name
// and reports nothing; settleFlightOutputFile, in the flight's turn,
// records and reports what came of it as openFlightOutputFile would.
struct FreeFileAttempt {
  std::string candidate;  // the name taken, or the one whose creation failed
  std::string suffix;     // the candidate's
  ErrorCode failure = ErrorCode::None;  // FileAlreadyExists: every name of the series exists
};
// Takes the first name of the series that is free by creating it
// (exclusively: a name that exists in any form, also a dangling link or a
// file another program created a moment ago, is passed over, never
// replaced), leaving it open in `file`; reports nothing.
FreeFileAttempt attemptFreeFile(platform::FileSystem& files, platform::File& file, std::string_view stem,
                                std::string_view extension);
FreeFileAttempt openFlightFileAhead(const FileWork& work, platform::File& file, std::uint16_t flightNumber);
std::optional<FlightFileName> settleFlightOutputFile(const FileWork& work, const FreeFileAttempt& attempt, int flightIndex,
                                                     std::uint16_t flightNumber, std::string_view dataFileName);

// The stems, for callers and tests.
std::string dataFileStem(int year, int month, int day);
std::string flightFileStem(std::uint16_t flightNumber);

}  // namespace torvix
