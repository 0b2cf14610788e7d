/*
 * Finds or takes free names for data files and flight files by walking the suffix series. Taking a
 * name has two halves: attemptFreeFile creates the file and touches no naming state, then
 * settleFreeFile records the outcome in core.naming and reports it. openNewDataFile and
 * openFlightOutputFile run both halves back to back, while openFlightFileAhead and
 * settleFlightOutputFile let a caller separate them. findFreeFileName only probes and creates
 * nothing, so its answer holds just for that moment.
 */
#include "core/file_naming.h"

#include <cstdio>

#include "core/core_state.h"
#include "core/file_ops.h"

namespace torvix {

namespace {
// Keeps flightFileName from being indexed out of range: kNoFlight and any other index outside the
// array are handled as a data file.
bool isFlightIndex(int index) { return index >= 0 && index < kMaxFlights; }

void showSeriesExhausted(CoreState& core, std::string_view stem, std::string_view extension, int flightIndex,
                         std::string_view dataFileName) {
  // The "$$" stands for the varying suffix, so flight 42 gives "F00042$$" plus the extension.
  const std::string pattern = std::string(stem) + "$$" + std::string(extension);
  if (flightIndex == kNoFlight) {
    core.naming.exhaustedMessage = "Remove Multiple Data Files named: " + pattern;
    core.screen.printLine(core.naming.exhaustedMessage);
    return;
  }
  core.naming.exhaustedMessage = "Remove Multiple Flight Files named: " + pattern;
  // A flight that gets no file costs the decoding its complete result.
  reportFileFailure(core, core.naming.exhaustedMessage + "\n then Re-process DataFile named: " +
                              std::string(dataFileName));
}

// What taking a free name records and reports. For a flight the name is
// written into flightFileName[flightIndex]; a flight that gets no file is
// left without a name there.
std::optional<std::string> settleFreeFile(CoreState& core, const FreeFileAttempt& attempt, std::string_view stem,
                                          std::string_view extension, int flightIndex, std::string_view dataFileName) {
  const bool forFlight = isFlightIndex(flightIndex);
  std::string* flightName = forFlight ? &core.naming.flightFileName[static_cast<std::size_t>(flightIndex)] : nullptr;
  // Results of the last search go first, so that a failure below leaves neither an old message nor
  // an old flight name behind.
  core.naming.exhaustedMessage.clear();
  core.naming.fileNameSuffix = attempt.suffix;
  if (flightName) flightName->clear();
  if (attempt.failure == ErrorCode::None) {
    if (flightName) *flightName = attempt.candidate;
    return attempt.candidate;
  }
  // attemptFreeFile hands back this code only after trying the whole series; other failures stop
  // it early.
  if (attempt.failure == ErrorCode::FileAlreadyExists) {
    showSeriesExhausted(core, stem, extension, forFlight ? flightIndex : kNoFlight, dataFileName);
  } else if (flightName) {
    // A flight's failure is counted and told without handleError, so a full disk here costs this
    // flight its file but does not end the program.
    reportFileFailure(core, cannotCreateText(attempt.candidate, attempt.failure));
  } else {
    // handleError throws FatalEnd for codes such as DiskFull; the empty result is reached only
    // after a code that lets work go on.
    reportFailure(core, attempt.failure, ErrorLocation::CreateDataFile);
  }
  return std::nullopt;
}

std::optional<std::string> createFreeFile(CoreState& core, platform::File& file, std::string_view stem,
                                          std::string_view extension, int flightIndex, std::string_view dataFileName) {
  return settleFreeFile(core, attemptFreeFile(core.files, file, stem, extension), stem, extension, flightIndex,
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
    // Only a taken name moves on to the next suffix; success and other failures both end here,
    // with candidate naming the file concerned.
    if (attempt.failure != ErrorCode::FileAlreadyExists) return attempt;
  }
  return attempt;
}

void clearFlightFileNames(NamingState& naming) { naming.flightFileName = {}; }

std::string seriesSuffix(int k) {
  if (k <= 0) return {};
  if (k <= 26) return std::string(1, static_cast<char>('A' + k - 1));
  // k = 27 gives "AA" and k = 52 gives 'A' + 25, so "AZ"; a larger k would run past 'Z'.
  return std::string("A") + static_cast<char>('A' + k - 27);
}

std::optional<std::string> findFreeFileName(CoreState& core, std::string_view stem, std::string_view extension,
                                            int flightIndex, std::string_view dataFileName) {
  const bool forFlight = isFlightIndex(flightIndex);
  core.naming.exhaustedMessage.clear();
  for (int k = 0; k < kNameSeriesLength; ++k) {
    core.naming.fileNameSuffix = seriesSuffix(k);
    std::string candidate = std::string(stem) + core.naming.fileNameSuffix + std::string(extension);
    const bool exists = probeFile(core, candidate, forFlight ? ErrorLocation::ProbeFlightName : ErrorLocation::ProbeDataName);
    if (forFlight) core.naming.flightFileName[static_cast<std::size_t>(flightIndex)] = candidate;
    if (!exists) return candidate;
  }
  // A flight that gets no file must not show the last candidate as its file.
  if (forFlight) core.naming.flightFileName[static_cast<std::size_t>(flightIndex)].clear();
  showSeriesExhausted(core, stem, extension, forFlight ? flightIndex : kNoFlight, dataFileName);
  return std::nullopt;
}

std::string dataFileStem(int year, int month, int day) {
  char stem[16];
  // The remainders keep each part to two digits: 2024, 3, 7 gives "R240307".
  std::snprintf(stem, sizeof stem, "R%02d%02d%02d", year % 100, month % 100, day % 100);
  return stem;
}

std::string flightFileStem(std::uint16_t flightNumber) {
  char stem[16];
  // Five digits hold the largest 16-bit number, 65535; smaller ones are padded, so 42 gives
  // "F00042".
  std::snprintf(stem, sizeof stem, "F%05u", static_cast<unsigned>(flightNumber));
  return stem;
}

bool openNewDataFile(CoreState& core, platform::File& file, std::string& newDataFileName) {
  const platform::LocalDateTime today = core.clock->localNow();
  std::optional<std::string> name =
      createFreeFile(core, file, dataFileStem(today.year, today.month, today.day), ".DAT", kNoFlight, {});
  if (!name) return false;
  newDataFileName = *name;
  return true;
}

std::optional<FlightFileName> openFlightOutputFile(CoreState& core, platform::File& file, int flightIndex,
                                                   std::uint16_t flightNumber, std::string_view dataFileName) {
  return settleFlightOutputFile(core, openFlightFileAhead(core, file, flightNumber), flightIndex, flightNumber,
                                dataFileName);
}

FreeFileAttempt openFlightFileAhead(CoreState& core, platform::File& file, std::uint16_t flightNumber) {
  return attemptFreeFile(core.files, file, flightFileStem(flightNumber), core.shared.csvExtension);
}

std::optional<FlightFileName> settleFlightOutputFile(CoreState& core, const FreeFileAttempt& attempt, int flightIndex,
                                                     std::uint16_t flightNumber, std::string_view dataFileName) {
  // The stem and extension serve only the exhausted message here, as the name itself comes from
  // the attempt; flightNumber must be the one given to openFlightFileAhead for the message to
  // match.
  std::optional<std::string> name = settleFreeFile(core, attempt, flightFileStem(flightNumber),
                                                   core.shared.csvExtension, flightIndex, dataFileName);
  if (!name) return std::nullopt;
  return FlightFileName{*name, core.naming.fileNameSuffix};
}

}  // namespace torvix
