#include "decoder/config_header.h"

#include <string>

#include "decoder/header_line.h"
#include "output/channel_table.h"
#include "output/text_formats.h"
#include "shell/errors.h"
#include "shell/program.h"

namespace torvix {

namespace {

// Error locations of the numeric stores, one per field.
constexpr ErrorLocation kAlarmStore = 3310;         // + field index
constexpr ErrorLocation kFuelStore = 3320;          // + field index
constexpr ErrorLocation kDownloadTimeStore = 3330;  // + field index
constexpr ErrorLocation kVersionStore = 3340;
constexpr ErrorLocation kLengthStore = 3350;
constexpr ErrorLocation kFuelUnitStore = 3360;
constexpr ErrorLocation kBadLine = 3302;

constexpr long kTwinEngineModel = 760;
constexpr std::uint16_t kLastSingleVersionWithoutInterval = 282;
constexpr std::uint16_t kLastTwinVersionWithoutInterval = 132;

bool isTwinModel(std::string_view modelText) {
  const FieldNumber number = parseFieldNumber(modelText);
  return !number.negative && !number.tooLarge && number.magnitude == kTwinEngineModel;
}

void storeLine(Program& program) {
  HeaderLine& line = program.decoder.line;
  DownloadHeader& h = program.decoder.header;
  const auto& f = line.fields;
  if (line.keyLetter.size() != 1) return;
  switch (line.keyLetter[0]) {
    case 'U':
      h.unitId.assign(textField(f[0]));
      break;
    case 'A':
      for (int i = 0; i < 8; ++i) storeFieldNumber(program, h.alarmLimits[i], f[i], kAlarmStore + i);
      break;
    case 'F':
      storeFieldNumber(program, h.fuelFlowTenths, f[0], kFuelStore + 0);
      storeFieldNumber(program, h.fuelMain, f[1], kFuelStore + 1);
      storeFieldNumber(program, h.fuelAux, f[2], kFuelStore + 2);
      storeFieldNumber(program, h.fuelKFactor, f[3], kFuelStore + 3);
      storeFieldNumber(program, h.fuelSpare, f[4], kFuelStore + 4);
      break;
    case 'T':
      storeFieldNumber(program, h.downloadMonth, f[0], kDownloadTimeStore + 0);
      storeFieldNumber(program, h.downloadDay, f[1], kDownloadTimeStore + 1);
      storeFieldNumber(program, h.downloadYear, f[2], kDownloadTimeStore + 2);
      storeFieldNumber(program, h.downloadHour, f[3], kDownloadTimeStore + 3);
      storeFieldNumber(program, h.downloadMinute, f[4], kDownloadTimeStore + 4);
      storeFieldNumber(program, h.downloadSpare, f[5], kDownloadTimeStore + 5);
      break;
    case 'C':
      h.modelText.assign(textField(f[0]));
      h.versionText.assign(textField(f[4]));
      storeFieldNumber(program, h.versionNumber, f[4], kVersionStore);
      program.screen.printLine("QMX" + h.modelText + "  Ver" + h.versionText);
      break;
    case 'D': {
      FlightDirectory& directory = program.decoder.directory;
      if (directory.entries.size() >= static_cast<std::size_t>(kMaxFlights)) {
        ++directory.entriesLeftOut;
        break;
      }
      // A length that does not fit leaves the new entry at 0: the flight is skipped.
      FlightDirectoryEntry entry;
      storeFieldNumber(program, entry.lengthBytes, f[1], kLengthStore, 2);
      directory.entries.push_back(entry);
      break;
    }
    case 'E':
      storeFieldNumber(program, h.fuelUnitCode, f[0], kFuelUnitStore);
      break;
    default:
      break;  // "L" stores nothing; other keys change nothing
  }
}

void printHeaderSummary(Program& program) {
  const DownloadHeader& h = program.decoder.header;
  platform::Screen& screen = program.screen;
  screen.print(h.unitId);
  screen.nextZone();
  screen.print(formatDate(h.downloadMonth, h.downloadDay, h.downloadYear));
  screen.print(" ");
  screen.print(formatClockTime(h.downloadHour, h.downloadMinute, 0));
  screen.lineEnd();
  screen.printLine(" Vhi  Vlo  DIF  Chi  CLD  Thi  Ohi  Olo");
  for (std::uint16_t limit : h.alarmLimits) screen.printNumber(limit);
  screen.lineEnd();
}

void reportLeftOutFlights(Program& program) {
  const std::uint32_t leftOut = program.decoder.directory.entriesLeftOut;
  if (leftOut == 0) return;
  program.screen.printLine("Only the first " + std::to_string(kMaxFlights) + " flights are decoded; " +
                           std::to_string(leftOut) + " left out");
}

// Stores one checked and split line, then brings isTwinEngine, titleText and
// the active channel table up to date with the lines read so far.
void interpretHeaderLine(Program& program) {
  storeLine(program);
  DownloadHeader& h = program.decoder.header;
  h.isTwinEngine = isTwinModel(h.modelText);
  h.titleText = "\"QMX-" + h.modelText + "  V" + h.versionText + std::string(kMakerText) + "\"";
  loadChannelTable(program);
}

}  // namespace

bool readHeader(Program& program, platform::File& file) {
  DecoderState& decoder = program.decoder;
  decoder.directory.entries.clear();
  decoder.directory.entries.reserve(kMaxFlights);
  decoder.directory.entriesLeftOut = 0;
  HeaderLine& line = decoder.line;
  for (;;) {
    if (!readHeaderLine(program, file, line)) {
      program.screen.printLine(kDataFileEndsEarly);
      return false;
    }
    checkHeaderLine(line);
    if (line.lineCheckFailed) raiseProgramError(program, ErrorCode::BadLineChecksum, kBadLine);
    splitHeaderFields(line);
    interpretHeaderLine(program);
    if (line.keyLetter == "L") break;
  }
  printHeaderSummary(program);
  reportLeftOutFlights(program);
  DownloadHeader& h = decoder.header;
  h.intervalInFlightHeader = h.versionNumber > (h.isTwinEngine ? kLastTwinVersionWithoutInterval
                                                               : kLastSingleVersionWithoutInterval);
  return true;
}

}  // namespace torvix
