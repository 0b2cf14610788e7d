#include "decoder/decode_data_file.h"

#include <algorithm>
#include <cstdint>

#include "decoder/config_header.h"
#include "decoder/extract_flights.h"
#include "decoder/header_line.h"
#include "decoder/palm_archive.h"
#include "output/flight_summary.h"
#include "shell/file_ops.h"
#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

namespace {

constexpr ErrorLocation kOpenDataFile = 3401;
constexpr ErrorLocation kTrailingLine = 3402;
constexpr ErrorLocation kFuelUnitCode = 3403;
constexpr ErrorLocation kCloseDataFile = 3404;

constexpr std::uint64_t kTrailingLineBytes = 9;
constexpr const char* kFuelUnitLabels[] = {"GPH ", "LPH ", "PPH ", "KPH "};

// The per-flight tables describe this decoding only.
void clearFlightTables(Program& program) {
  program.decoder.flightTable = {};
  program.naming.flightFileName = {};
  program.output.flightDurationText = {};
}

// The file's last 9 bytes, checked (the verdict is not reported) and split;
// field 0 is the fuel-flow unit code. A file shorter than 9 bytes gives
// what it has.
void readTrailingLine(Program& program, platform::File& dataFile) {
  const std::uint64_t length = fileLength(program, dataFile, kTrailingLine);
  seekFile(program, dataFile, length - std::min(length, kTrailingLineBytes), kTrailingLine);
  char bytes[kTrailingLineBytes];
  const std::size_t got = readFile(program, dataFile, bytes, sizeof bytes, kTrailingLine);
  HeaderLine& line = program.decoder.line;
  line = HeaderLine{};
  line.text.assign(bytes, got);
  checkHeaderLine(line);
  splitHeaderFields(line);
  storeFieldNumber(program, program.decoder.header.fuelUnitCode, line.fields[0], kFuelUnitCode);
}

void printFuelLine(Program& program) {
  const DownloadHeader& header = program.decoder.header;
  auto& screen = program.screen;
  if (header.fuelUnitCode < std::size(kFuelUnitLabels)) screen.print(kFuelUnitLabels[header.fuelUnitCode]);
  screen.print("  MAIN=");
  screen.printNumber(header.fuelMain);
  screen.print("  AUX=");
  screen.printNumber(header.fuelAux);
  screen.print("  KF=");
  screen.printNumber(header.fuelKFactor);
  screen.lineEnd();
}

// Decodes the open data file; false when its header is cut short.
bool decodeOpenDataFile(Program& program, platform::File& dataFile, bool interactive) {
  // The trailing line carries the fuel-flow unit; reading it first lets the
  // flight files' headings name the right unit.
  readTrailingLine(program, dataFile);
  seekFile(program, dataFile, 0, kTrailingLine);
  if (!readHeader(program, dataFile)) return false;
  extractFlights(program, dataFile);
  readTrailingLine(program, dataFile);
  if (program.output.fuelFlowPresent) {
    printFuelLine(program);
    if (interactive) pauseSeconds(program, 1.0);
  }
  return true;
}

}  // namespace

bool decodeSelectedFile(Program& program, DecodeMode mode) {
  const bool interactive = mode == DecodeMode::Interactive;
  clearFlightTables(program);
  bool decoded = false;
  if (!program.shared.archiveIsPalm || PalmArchiveConversion(program)) {
    platform::File dataFile;
    program.shared.fileFound = true;
    if (openFile(program, dataFile, program.shared.selectedFile, platform::OpenMode::Read, kOpenDataFile)) {
      decoded = decodeOpenDataFile(program, dataFile, interactive);
      closeFile(program, dataFile, kCloseDataFile);
    } else {
      program.screen.printLine("Data file not found: " + program.shared.selectedFile);
    }
  }
  if (interactive) {
    program.screen.printLine("Press any key to continue");
    waitForKey(program);
  }
  if (decoded) writeFlightSummary(program);
  return decoded;
}

void decodeDataFile(Program& program) {
  showTitleBanner(program);
  decodeSelectedFile(program, DecodeMode::Interactive);
  showTitleBanner(program);
}

}  // namespace torvix
