/*
 * Builds candidate names from a stem, a series suffix and an extension, and takes the first one
 * that is free. attemptFreeFile works on the file system alone and returns its outcome as a
 * FreeFileAttempt; settleFreeFile then writes that outcome into the shared NamingState and reports
 * failures. createFreeFile runs both steps at once for data files, while flight files can be
 * opened early and settled later. findFreeFileName only probes for names and creates nothing, so
 * its answer can go stale before the caller uses it.
 */
#include "core/file_naming.h"

#include <cstdio>

#include "core/file_work.h"
#include "core/file_ops.h"

namespace torvix {

namespace {
// kNoFlight (-1) and an index of 129 or more fail this test; the callers then touch no
// flightFileName entry and treat the name as a data file's.
bool isFlightIndex(int index) { return index >= 0 && index < kMaxFlights; }

void showSeriesExhausted(const FileWork& work, std::string_view stem, std::string_view extension, int flightIndex,
                         std::string_view dataFileName) {
  // The "$$" takes the place of the suffix: stem "R240307" with ".DAT" is shown as
  // "R240307$$.DAT".
  const std::string pattern = std::string(stem) + "$$" + std::string(extension);
  if (flightIndex == kNoFlight) {
    work.naming.exhaustedMessage = "Remove Multiple Data Files named: " + pattern;
    // Not a failure of a decoding: a line at the cursor.
    reportFileFailure(work.errors, work.naming.exhaustedMessage, /*counted=*/false);
    return;
  }
  work.naming.exhaustedMessage = "Remove Multiple Flight Files named: " + pattern;
  // A flight that gets no file costs the decoding its complete result.
  reportFileFailure(work.errors, work.naming.exhaustedMessage + "\n then Re-process DataFile named: " +
                              std::string(dataFileName));
}

// What taking a free name records and reports. For a flight the name is
// written into flightFileName[flightIndex]; a flight that gets no file is
// left without a name there.
std::optional<std::string> settleFreeFile(const FileWork& work, const FreeFileAttempt& attempt, std::string_view stem,
                                          std::string_view extension, int flightIndex, std::string_view dataFileName) {
  const bool forFlight = isFlightIndex(flightIndex);
  std::string* flightName = forFlight ? &work.naming.flightFileName[static_cast<std::size_t>(flightIndex)] : nullptr;
  work.naming.exhaustedMessage.clear();
  work.naming.fileNameSuffix = attempt.suffix;
  // Emptied before the outcome is looked at, so both failure paths leave the flight without a
  // name.
  if (flightName) flightName->clear();
  if (attempt.failure == ErrorCode::None) {
    if (flightName) *flightName = attempt.candidate;
    return attempt.candidate;
  }
  // attemptFreeFile passes over taken names, so this code arrives only after the last name of the
  // series was refused too.
  if (attempt.failure == ErrorCode::FileAlreadyExists) {
    showSeriesExhausted(work, stem, extension, forFlight ? flightIndex : kNoFlight, dataFileName);
  } else if (flightName) {
    reportFileFailure(work.errors, cannotCreateText(attempt.candidate, attempt.failure));
  } else {
    // Unlike a flight's failure, which is only counted, this goes to handleError, which throws
    // FatalEnd for codes that end the program; the empty result is returned for the others.
    reportFailure(work.errors, attempt.failure, ErrorLocation::CreateDataFile);
  }
  return std::nullopt;
}

std::optional<std::string> createFreeFile(const FileWork& work, platform::File& file, std::string_view stem,
                                          std::string_view extension, int flightIndex, std::string_view dataFileName) {
  return settleFreeFile(work, attemptFreeFile(work.files, file, stem, extension), stem, extension, flightIndex,
                        dataFileName);
}
}  // namespace

FreeFileAttempt attemptFreeFile(platform::FileSystem& files, platform::File& file, std::string_view stem,
                                std::string_view extension) {
  FreeFileAttempt attempt;
  for (int k = 0; k < kNameSeriesLength; ++k) {
    attempt.suffix = seriesSuffix(k);
    attempt.candidate = std::string(stem) + attempt.suffix + std::string(extension);
    attempt.failure = files.open(file, attempt.candidate, platform::OpenMode::CreateNew);
    // Only a taken name moves the search on. Success and every other failure stop it at once, with
    // the candidate and suffix they belong to.
    if (attempt.failure != ErrorCode::FileAlreadyExists) return attempt;
  }
  return attempt;
}

void clearFlightFileNames(NamingState& naming) { naming.flightFileName = {}; }

// k = 1 gives "A", 26 gives "Z", 27 gives "AA" and 52 gives "AZ". The upper end is not checked
// here: callers keep k below kNameSeriesLength.
std::string seriesSuffix(int k) {
  if (k <= 0) return {};
  if (k <= 26) return std::string(1, static_cast<char>('A' + k - 1));
  return std::string("A") + static_cast<char>('A' + k - 27);
}

std::optional<std::string> findFreeFileName(const FileWork& work, std::string_view stem, std::string_view extension,
                                            int flightIndex, std::string_view dataFileName) {
  const bool forFlight = isFlightIndex(flightIndex);
  work.naming.exhaustedMessage.clear();
  for (int k = 0; k < kNameSeriesLength; ++k) {
    work.naming.fileNameSuffix = seriesSuffix(k);
    std::string candidate = std::string(stem) + work.naming.fileNameSuffix + std::string(extension);
    const bool exists = probeFile(work.files, work.errors, candidate, forFlight ? ErrorLocation::ProbeFlightName : ErrorLocation::ProbeDataName);
    // Stored before the test below, so on success the entry already holds the name being returned.
    if (forFlight) work.naming.flightFileName[static_cast<std::size_t>(flightIndex)] = candidate;
    if (!exists) return candidate;
  }
  // A flight that gets no file must not show the last candidate as its file.
  if (forFlight) work.naming.flightFileName[static_cast<std::size_t>(flightIndex)].clear();
  showSeriesExhausted(work, stem, extension, forFlight ? flightIndex : kNoFlight, dataFileName);
  return std::nullopt;
}

std::string dataFileStem(int year, int month, int day) {
  char stem[16];
  // The remainders keep each part to two digits: 2024, 3, 7 becomes "R240307".
  std::snprintf(stem, sizeof stem, "R%02d%02d%02d", year % 100, month % 100, day % 100);
  return stem;
}

std::string flightFileStem(std::uint16_t flightNumber) {
  char stem[16];
  // Flight 42 becomes "F00042"; the largest 16-bit number, 65535, still fits the five digits.
  std::snprintf(stem, sizeof stem, "F%05u", static_cast<unsigned>(flightNumber));
  return stem;
}

bool openNewDataFile(const FileWork& work, platform::File& file, std::string& newDataFileName) {
  const platform::LocalDateTime today = work.clock.localNow();
  std::optional<std::string> name =
      createFreeFile(work, file, dataFileStem(today.year, today.month, today.day), ".DAT", kNoFlight, {});
  if (!name) return false;
  newDataFileName = *name;
  return true;
}

std::optional<FlightFileName> openFlightOutputFile(const FileWork& work, platform::File& file, int flightIndex,
                                                   std::uint16_t flightNumber, std::string_view dataFileName) {
  return settleFlightOutputFile(work, openFlightFileAhead(work, file, flightNumber), flightIndex, flightNumber,
                                dataFileName);
}

// Reads the extension and uses the file system, but leaves naming and errors alone, which is what
// lets it run before the flight's turn.
FreeFileAttempt openFlightFileAhead(const FileWork& work, platform::File& file, std::uint16_t flightNumber) {
  return attemptFreeFile(work.files, file, flightFileStem(flightNumber), work.shared.csvExtension);
}

std::optional<FlightFileName> settleFlightOutputFile(const FileWork& work, const FreeFileAttempt& attempt, int flightIndex,
                                                     std::uint16_t flightNumber, std::string_view dataFileName) {
  // The stem is rebuilt only for the exhausted message, so flightNumber must be the one the
  // attempt was made with.
  std::optional<std::string> name = settleFreeFile(work, attempt, flightFileStem(flightNumber),
                                                   work.shared.csvExtension, flightIndex, dataFileName);
  if (!name) return std::nullopt;
  // The suffix is read back from the shared state that settleFreeFile has just set, so two flights
  // must not be settled at the same time.
  return FlightFileName{*name, work.naming.fileNameSuffix};
}

}  // namespace torvix
