#include "decoder/decode_data_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/core_state.h"
#include "core/file_ops.h"
#include "core/screen_kit.h"
#include "decoder/config_header.h"
#include "decoder/extract_flights.h"
#include "decoder/header_line.h"
#include "decoder/palm_archive.h"
#include "output/csv_writer.h"
#include "output/flight_summary.h"
#include "output/text_formats.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace torvix {

namespace {

constexpr std::uint64_t kTrailingLineBytes = 9;

// The per-flight tables describe this decoding only.
void clearFlightTables(CoreState& core, DecoderState& decoder) {
  decoder.flightTable = {};
  clearFlightFileNames(core.naming);
}

// The file's last 9 bytes, checked (the verdict is not reported) and split;
// field 0 is the fuel-flow unit code. A file shorter than 9 bytes gives
// what it has.
void readTrailingLine(CoreState& core, DecoderState& decoder, platform::File& dataFile) {
  const std::uint64_t length = fileLength(core, dataFile, ErrorLocation::TrailingLine);
  seekFile(core, dataFile, length - std::min(length, kTrailingLineBytes), ErrorLocation::TrailingLine);
  char bytes[kTrailingLineBytes];
  const std::size_t got = readFile(core, dataFile, bytes, sizeof bytes, ErrorLocation::TrailingLine);
  HeaderLine& line = decoder.line;
  line = HeaderLine{};
  line.text.assign(bytes, got);
  checkHeaderLine(line);
  splitHeaderFields(line);
  storeFieldNumber(core, decoder.header.fuelUnitCode, line.fields[0], ErrorLocation::TrailingFuelUnit);
}

void printFuelLine(CoreState& core, const DownloadHeader& header) {
  auto& screen = core.screen;
  const std::string_view unit = fuelUnitName(header.fuelUnitCode);
  if (!unit.empty()) screen.print(std::string(unit) + ' ');
  screen.print("  MAIN=");
  screen.printNumber(header.fuelMain);
  screen.print("  AUX=");
  screen.printNumber(header.fuelAux);
  screen.print("  KF=");
  screen.printNumber(header.fuelKFactor);
  screen.lineEnd();
}

// Decodes the open data file; false when its header is cut short.
bool decodeOpenDataFile(Decoding& d, platform::File& dataFile, DecodeMode mode) {
  // The trailing line carries the fuel-flow unit; reading it first lets the
  // flight files' headings name the right unit.
  readTrailingLine(d.core, d.decoder, dataFile);
  seekFile(d.core, dataFile, 0, ErrorLocation::TrailingLine);
  if (!readHeader(d.core, d.decoder, d.output, dataFile)) return false;
  extractFlights(d, dataFile);
  readTrailingLine(d.core, d.decoder, dataFile);
  if (d.output.fuelFlowPresent) {
    printFuelLine(d.core, d.decoder.header);
    if (mode == DecodeMode::Interactive) pauseSeconds(d.core, 1.0);
  }
  return true;
}

void waitForAnyKey(CoreState& core, DecodeMode mode) {
  if (mode != DecodeMode::Interactive) return;
  core.screen.printLine("Press any key to continue");
  waitForKey(core);
}

// Opens the file to decode; a file that cannot be opened (missing, not a
// regular file, unreadable) is a failure of this file, and the run goes on.
bool openInputFile(CoreState& core, platform::File& file, const std::string& name, std::string_view missingText) {
  const ErrorCode code = core.files.open(file, name, platform::OpenMode::Read);
  if (code == ErrorCode::None) return true;
  if (code == ErrorCode::FileNotFound) {
    reportFileFailure(core, std::string(missingText) + name);
  } else {
    reportFileFailure(core, "Cannot read " + name + ": " + errorCodeText(code));
  }
  return false;
}

// decodeSelectedFile up to the wait for a key.
bool decodeSelectedFileUnwaited(Decoding& d, DecodeMode mode) {
  CoreState& core = d.core;
  DecoderState& decoder = d.decoder;
  clearFlightTables(core, decoder);
  core.errors.fileFailures = 0;
  bool decoded = false;
  if (!decoder.archiveIsPalm || convertPalmArchive(core, decoder)) {
    platform::File dataFile;
    if (openInputFile(core, dataFile, decoder.selectedFile, "Data file not found: ")) {
      decoded = decodeOpenDataFile(d, dataFile, mode);
      closeFile(core, dataFile, ErrorLocation::CloseDecodedFile);
    }
  }
  return decoded;
}


std::string baseName(const std::string& name) { return std::string(platform::fileNameOfPath(name)); }

}  // namespace

bool decodeSelectedFile(Decoding& d, DecodeMode mode) {
  const bool decoded = decodeSelectedFileUnwaited(d, mode);
  waitForAnyKey(d.core, mode);
  return decoded;
}

bool decodeDataBytes(Decoding& d, std::string bytes, const std::string& name, DecodeMode mode) {
  clearFlightTables(d.core, d.decoder);
  d.core.errors.fileFailures = 0;
  d.decoder.selectedFile = name;
  d.decoder.archiveIsPalm = false;
  platform::File dataFile;
  dataFile.openBytes(std::move(bytes), name);
  const bool decoded = decodeOpenDataFile(d, dataFile, mode);
  waitForAnyKey(d.core, mode);
  return decoded;
}

bool decodeToCsvFiles(CoreState& core, DecoderState& decoder, OutputState& output, CsvWriterState& csv,
                      DecodeMode mode, const DecodeOptions& options) {
  clearFlightDurations(csv);
  CsvFlightWriter writer(core, csv);
  Decoding decoding{core, decoder, output, writer, options};
  const bool decoded = decodeSelectedFileUnwaited(decoding, mode);
  try {
    waitForAnyKey(core, mode);
  } catch (const platform::TerminationRequested&) {
    // The decoding was whole: a signal at the prompt (the terminal closed)
    // does not cost it its summary.
    if (decoded) writeSummaryOfDecoding(core, decoder, csv);
    throw;
  }
  if (decoded) writeSummaryOfDecoding(core, decoder, csv);
  return decoded && core.errors.fileFailures == 0;
}

void writeSummaryOfDecoding(CoreState& core, const DecoderState& decoder, const CsvWriterState& csv) {
  const std::size_t flights = std::min<std::size_t>(decoder.directory.entries.size(), kMaxFlights);
  writeFlightSummary(core, decoder.selectedFile, std::span(decoder.flightTable).first(flights),
                     csv.flightDurationText);
}

std::string cutShortNotice(const CsvWriterState& csv) {
  if (!csv.flightFile.isOpen()) return {};
  return baseName(csv.flightFile.name()) + " is cut short: the decoding ended while it was being written";
}

void decodeDataFile(CoreState& core, DecoderState& decoder, OutputState& output, CsvWriterState& csv,
                    const DecodeOptions& options) {
  showTitleBanner(core);
  const bool complete = decodeToCsvFiles(core, decoder, output, csv, DecodeMode::Interactive, options);
  showTitleBanner(core);
  // What went wrong stays in view at the menu.
  if (!complete && core.errors.fileFailures > 0) showMessage(core, core.errors.lastFileFailure);
}

}  // namespace torvix
