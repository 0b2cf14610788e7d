/*
 * Turns stored flights back into data files. writeExport groups the flights into batches, builds
 * the whole content of a batch in memory and writes it under a name it takes in the folder, and it
 * stops at the first failure. Batches hold pointers into the caller's vector, so that vector must
 * outlive them and stay unchanged. exportFileBytes and exportStem both read a batch's first
 * flight, so a batch passed to them must not be empty.
 */
#include "logbook/logbook_export.h"

#include <cstdio>
#include <map>
#include <utility>

#include "core/file_naming.h"
#include "core/flight_limits.h"

namespace torvix::logbook {

namespace {

// "$D,<number>,<words>*<checksum>" and CR LF, the line form the decoder checks.
std::string directoryLine(std::uint16_t flightNumber, std::size_t bytes) {
  // An odd byte count rounds up, so 101 bytes give 51 words, in step with the zero byte
  // exportFileBytes adds.
  const std::string body = "D," + std::to_string(flightNumber) + "," + std::to_string((bytes + 1) / 2);
  unsigned checksum = 0;
  for (const char c : body) checksum ^= static_cast<unsigned char>(c);
  // An XOR of single bytes stays below 256: two hex digits and the terminating zero fill the
  // array.
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", checksum);
  return "$" + body + "*" + digits + "\r\n";
}

// Where the "L" line starts: the last line of the header set.
std::size_t lastLineStart(const std::string& lines) {
  if (lines.size() < 2) return 0;
  // The search starts before the final line feed, which would otherwise be found itself. In
  // "A\r\nL\r\n" it starts at index 4, finds the line feed at 2 and returns 3.
  const std::size_t lineFeed = lines.rfind('\n', lines.size() - 2);
  return lineFeed == std::string::npos ? 0 : lineFeed + 1;
}

}  // namespace

std::vector<ExportBatch> exportBatches(const std::vector<StoredFlight>& flights) {
  std::vector<ExportBatch> batches;
  // The open batch of each aircraft and set of header lines.
  std::map<std::pair<std::string, std::int64_t>, std::size_t> open;
  for (const StoredFlight& flight : flights) {
    const auto key = std::make_pair(flight.aircraft, flight.headerSetId);
    auto found = open.find(key);
    if (found == open.end() || batches[found->second].flights.size() >= static_cast<std::size_t>(kMaxFlights)) {
      batches.emplace_back();
      // The full batch stays in `batches`; only the map moves on to the new one. An index is kept,
      // since a pointer would dangle when the vector grows.
      found = open.insert_or_assign(key, batches.size() - 1).first;
    }
    batches[found->second].flights.push_back(&flight);
  }
  return batches;
}

std::string exportFileBytes(const ExportBatch& batch) {
  const HeaderSet& set = batch.flights.front()->headerSet;
  const std::size_t endLine = lastLineStart(set.lines);
  std::string bytes = set.lines.substr(0, endLine);
  for (const StoredFlight* flight : batch.flights) bytes += directoryLine(flight->facts.flightNumber, flight->bytes.size());
  bytes += set.lines.substr(endLine);
  for (const StoredFlight* flight : batch.flights) {
    bytes += flight->bytes;
    if (flight->bytes.size() % 2 != 0) bytes += '\0';
  }
  return bytes + set.trailing;
}

std::string exportStem(const ExportBatch& batch) {
  const FlightFacts& first = batch.flights.front()->facts;
  // The stem of a download's name, with E for R.
  return "E" + dataFileStem(first.year, first.month, first.day).substr(1);
}

ExportResult writeExport(platform::FileSystem& folder, const std::vector<StoredFlight>& flights) {
  ExportResult result;
  for (const ExportBatch& batch : exportBatches(flights)) {
    platform::File file;
    const FreeFileAttempt attempt = attemptFreeFile(folder, file, exportStem(batch), ".DAT");
    if (attempt.failure == ErrorCode::FileAlreadyExists) {
      result.failure = "every name " + exportStem(batch) + "*.DAT is taken in " + folder.pathOf("");
      return result;
    }
    ErrorCode code = attempt.failure;
    if (code == ErrorCode::None) code = file.write(exportFileBytes(batch));
    if (code == ErrorCode::None) code = file.sync();
    if (code == ErrorCode::None) code = file.close();
    // Earlier batches stay in result.files. A file is removed only if attemptFreeFile succeeded,
    // since otherwise this call has none to take back.
    if (code != ErrorCode::None) {
      // A file cut short by a failed write goes; nothing half written stays.
      if (attempt.failure == ErrorCode::None) ignoreFailure(folder.remove(attempt.candidate), "its write failed already");
      result.failure = folder.pathOf(attempt.candidate) + " cannot be written: " + errorCodeText(code);
      return result;
    }
    result.files.push_back({attempt.candidate, batch.flights.size()});
  }
  return result;
}

}  // namespace torvix::logbook
