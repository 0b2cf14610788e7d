#include "decoder/decode_data_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_ops.h"
#include "decoder/config_header.h"
#include "decoder/extract_flights.h"
#include "decoder/header_line.h"
#include "decoder/palm_archive.h"
#include "output/csv_writer.h"
#include "output/flight_summary.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace torvix {

namespace {

constexpr std::uint64_t kTrailingLineBytes = 9;

// The per-flight tables describe this decoding only.
void clearFlightTables(Decoding& d) {
  d.decoder.flightTable = {};
  clearFlightFileNames(d.work.naming);
}

// The file's last 9 bytes, checked (the verdict is not reported) and split;
// field 0 is the fuel-flow unit code. A file shorter than 9 bytes gives
// what it has.
void readTrailingLine(ErrorHandlerState& errors, DecoderState& decoder, platform::File& dataFile) {
  const std::uint64_t length = fileLength(errors, dataFile, ErrorLocation::TrailingLine);
  seekFile(errors, dataFile, length - std::min(length, kTrailingLineBytes), ErrorLocation::TrailingLine);
  char bytes[kTrailingLineBytes];
  const std::size_t got = readFile(errors, dataFile, bytes, sizeof bytes, ErrorLocation::TrailingLine);
  HeaderLine& line = decoder.line;
  line = HeaderLine{};
  line.text.assign(bytes, got);
  checkHeaderLine(line);
  splitHeaderFields(line);
  storeFieldNumber(errors, decoder.header.fuelUnitCode, line.fields[0], ErrorLocation::TrailingFuelUnit);
}

// Decodes the open data file; false when its header is cut short.
bool decodeOpenDataFile(Decoding& d, platform::File& dataFile) {
  ErrorHandlerState& errors = d.work.errors;
  // The trailing line carries the fuel-flow unit; reading it first lets the
  // flight files' headings name the right unit.
  readTrailingLine(errors, d.decoder, dataFile);
  seekFile(errors, dataFile, 0, ErrorLocation::TrailingLine);
  if (!readHeader(errors, d.events, d.decoder, d.output, dataFile)) return false;
  if (!d.events.wantsFlights()) return true;
  extractFlights(d, dataFile);
  readTrailingLine(errors, d.decoder, dataFile);
  if (d.output.fuelFlowPresent) d.events.fuelLine(d.decoder.header);
  return true;
}

// Opens the file to decode; a file that cannot be opened (missing, not a
// regular file, unreadable) is a failure of this file, and the run goes on.
bool openInputFile(const FileWork& work, platform::File& file, const std::string& name) {
  const ErrorCode code = work.files.open(file, name, platform::OpenMode::Read);
  if (code == ErrorCode::None) return true;
  if (code == ErrorCode::FileNotFound) {
    reportFileFailure(work.errors, "Data file not found: " + name);
  } else {
    reportFileFailure(work.errors, "Cannot read " + name + ": " + errorCodeText(code));
  }
  return false;
}

// A decoding's start: its tables and its count of failures fresh.
void beginDecoding(Decoding& d, const std::string& dataFile) {
  clearFlightTables(d);
  beginFileFailures(d.work.errors);
  d.decoder.dataFile = dataFile;
}

std::string baseName(const std::string& name) { return std::string(platform::fileNameOfPath(name)); }

}  // namespace

bool decodeFile(Decoding& d, const DecodeInput& input) {
  const FailureViewScope shown(d.work.errors, d.events);
  beginDecoding(d, input.path);
  if (input.isPalmArchive) {
    const std::optional<std::string> converted = convertPalmArchive(d.work.files, d.work.errors, input.path);
    if (!converted) return false;
    d.decoder.dataFile = *converted;
  }
  platform::File dataFile;
  if (!openInputFile(d.work, dataFile, d.decoder.dataFile)) return false;
  const bool decoded = decodeOpenDataFile(d, dataFile);
  closeFile(d.work.errors, dataFile, ErrorLocation::CloseDecodedFile);
  return decoded;
}

bool decodeDataBytes(Decoding& d, std::string bytes, const std::string& name) {
  const FailureViewScope shown(d.work.errors, d.events);
  beginDecoding(d, name);
  platform::File dataFile;
  dataFile.openBytes(std::move(bytes), name);
  return decodeOpenDataFile(d, dataFile);
}

bool decodeToCsvFiles(const FileWork& work, DecodeEvents& events, DecoderState& decoder, OutputState& output,
                      CsvWriterState& csv, const DecodeInput& input, const DecodeOptions& options) {
  const FailureViewScope shown(work.errors, events);
  clearFlightDurations(csv);
  CsvFlightWriter writer(work, csv);
  Decoding decoding{work, events, decoder, output, writer, options};
  const bool decoded = decodeFile(decoding, input);
  try {
    events.waitForKey();
  } catch (const platform::TerminationRequested&) {
    // The decoding was whole: a signal at the prompt (the terminal closed)
    // does not cost it its summary.
    if (decoded) writeSummaryOfDecoding(work, decoder, csv);
    throw;
  }
  if (decoded) writeSummaryOfDecoding(work, decoder, csv);
  return decoded && work.errors.fileFailures == 0;
}

void writeSummaryOfDecoding(const FileWork& work, const DecoderState& decoder, const CsvWriterState& csv) {
  const std::size_t flights = std::min<std::size_t>(decoder.directory.entries.size(), kMaxFlights);
  writeFlightSummary(work, decoder.dataFile, std::span(decoder.flightTable).first(flights), csv.flightDurationText);
}

std::string cutShortNotice(const CsvWriterState& csv) {
  if (!csv.flightFile.isOpen()) return {};
  return baseName(csv.flightFile.name()) + " is cut short: the decoding ended while it was being written";
}

}  // namespace torvix
