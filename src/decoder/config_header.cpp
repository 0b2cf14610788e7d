/*
 * Fills the DownloadHeader and FlightDirectory of the decoder state from a data file's header
 * lines. The loop in readHeader reads each line into the shared decoder.line, checks it and splits
 * it; interpretHeaderLine then stores the fields by key letter and derives the model-dependent
 * values again. A failed checksum does not keep a line from being stored, it only counts towards
 * giving the file up. The interval flag waits until the loop ends, since it needs both model and
 * version.
 */
#include "decoder/config_header.h"

#include <string>

#include "core/errors.h"
#include "decoder/data_file_records.h"
#include "decoder/decode_events.h"
#include "decoder/header_line.h"
#include "output/channel_columns.h"

namespace torvix {

namespace {

constexpr long kTwinEngineModel = 760;
constexpr std::uint16_t kLastSingleVersionWithoutInterval = 282;
constexpr std::uint16_t kLastTwinVersionWithoutInterval = 132;

bool isTwinModel(std::string_view modelText) {
  // The sign and size flags are tested too, so a negative number of magnitude 760 is no twin.
  const FieldNumber number = parseFieldNumber(modelText);
  return !number.negative && !number.tooLarge && number.magnitude == kTwinEngineModel;
}

void storeLine(ErrorHandlerState& errors, DecoderState& decoder) {
  HeaderLine& line = decoder.line;
  DownloadHeader& h = decoder.header;
  const auto& f = line.fields;
  // A line without '$' has an empty key and stores nothing; the test also keeps keyLetter[0]
  // valid.
  if (line.keyLetter.size() != 1) return;
  switch (line.keyLetter[0]) {
    case 'U':
      h.unitId.assign(textField(f[0]));
      break;
    case 'A':
      h.alarmLimitsRead = true;
      for (int i = 0; i < 8; ++i) storeFieldNumber(errors, h.alarmLimits[i], f[i], locationAt(ErrorLocation::AlarmLimitStore, i));
      break;
    case 'F':
      storeFieldNumber(errors, h.fuelFlowTenths, f[0], locationAt(ErrorLocation::FuelStore, 0));
      storeFieldNumber(errors, h.fuelMain, f[1], locationAt(ErrorLocation::FuelStore, 1));
      storeFieldNumber(errors, h.fuelAux, f[2], locationAt(ErrorLocation::FuelStore, 2));
      storeFieldNumber(errors, h.fuelKFactor, f[3], locationAt(ErrorLocation::FuelStore, 3));
      storeFieldNumber(errors, h.fuelSpare, f[4], locationAt(ErrorLocation::FuelStore, 4));
      break;
    case 'T':
      storeFieldNumber(errors, h.downloadMonth, f[0], locationAt(ErrorLocation::DownloadTimeStore, 0));
      storeFieldNumber(errors, h.downloadDay, f[1], locationAt(ErrorLocation::DownloadTimeStore, 1));
      storeFieldNumber(errors, h.downloadYear, f[2], locationAt(ErrorLocation::DownloadTimeStore, 2));
      storeFieldNumber(errors, h.downloadHour, f[3], locationAt(ErrorLocation::DownloadTimeStore, 3));
      storeFieldNumber(errors, h.downloadMinute, f[4], locationAt(ErrorLocation::DownloadTimeStore, 4));
      storeFieldNumber(errors, h.downloadSpare, f[5], locationAt(ErrorLocation::DownloadTimeStore, 5));
      break;
    case 'C':
      h.modelText.assign(textField(f[0]));
      h.versionText.assign(textField(f[4]));
      storeFieldNumber(errors, h.versionNumber, f[4], ErrorLocation::VersionStore);
      break;
    case 'D': {
      FlightDirectory& directory = decoder.directory;
      // An entry's position is also its index in flightTable, which holds kMaxFlights rows, so
      // further "D" lines are only counted.
      if (directory.entries.size() >= static_cast<std::size_t>(kMaxFlights)) {
        ++directory.entriesLeftOut;
        break;
      }
      // A length that does not fit leaves the new entry at 0: the flight is skipped.
      FlightDirectoryEntry entry;
      // The last argument is the factor from words to bytes: a field of 100 stores 200.
      storeFieldNumber(errors, entry.lengthBytes, f[1], ErrorLocation::FlightLengthStore, 2);
      // Added even at length 0, because dropping it would shift the table index of every later
      // flight.
      directory.entries.push_back(entry);
      break;
    }
    case 'E':
      storeFieldNumber(errors, h.fuelUnitCode, f[0], ErrorLocation::FuelUnitStore);
      break;
    default:
      break;  // "L" stores nothing; other keys change nothing
  }
}

void reportLeftOutFlights(ErrorHandlerState& errors, const FlightDirectory& directory) {
  const std::uint32_t leftOut = directory.entriesLeftOut;
  if (leftOut == 0) return;
  reportFileFailure(errors, "Only the first " + std::to_string(kMaxFlights) + " flights are decoded; " +
                              std::to_string(leftOut) + " left out");
}

// Stores one checked and split line, then brings isTwinEngine, titleText and
// the active channel table up to date with the lines read so far.
void interpretHeaderLine(ErrorHandlerState& errors, DecoderState& decoder, OutputState& output) {
  storeLine(errors, decoder);
  DownloadHeader& h = decoder.header;
  h.isTwinEngine = isTwinModel(h.modelText);
  h.titleText = "\"QMX-" + h.modelText + "  V" + h.versionText + std::string(kMakerText) + "\"";
  loadChannelTable(output, h.isTwinEngine);
}

std::string notADataFileText(const std::string& name) { return "Not a data file: " + name; }

}  // namespace

bool readHeader(ErrorHandlerState& errors, DecodeEvents& events, DecoderState& decoder, OutputState& output,
                platform::File& file) {
  decoder.directory.entries.clear();
  decoder.directory.entries.reserve(kMaxFlights);
  decoder.directory.entriesLeftOut = 0;
  HeaderLine& line = decoder.line;
  bool anyGoodLine = false;
  int badInARow = 0;
  for (;;) {
    if (!readHeaderLine(errors, file, line)) {
      reportFileFailure(errors, anyGoodLine ? std::string(kDataFileEndsEarly) : notADataFileText(decoder.dataFile));
      return false;
    }
    checkHeaderLine(line);
    if (line.lineCheckFailed) {
      events.headerLineRefused(line);
      // The line that reaches the limit returns before it is stored. A good line restarts the
      // count, so 999 bad lines, a good one and 999 more bad ones still go on.
      if (++badInARow >= kMaxBadHeaderLinesInARow) {
        reportFileFailure(errors, notADataFileText(decoder.dataFile));
        return false;
      }
    } else {
      anyGoodLine = true;
      badInARow = 0;
    }
    splitHeaderFields(line);
    interpretHeaderLine(errors, decoder, output);
    events.headerLine(line, decoder.header);
    // Tested on refused lines too: an "L" line with a bad checksum still ends the header.
    if (line.keyLetter == "L") break;
  }
  // Reached with no good line when an "L" key ended the loop before the bad-line limit did.
  if (!anyGoodLine) {
    reportFileFailure(errors, notADataFileText(decoder.dataFile));
    return false;
  }
  DownloadHeader& h = decoder.header;
  // The comparison is strict: a single at version 282 gives false and at 283 true, a twin changes
  // between 132 and 133. extractFlights later uses the flag to choose where the record interval
  // comes from.
  h.intervalInFlightHeader = h.versionNumber > (h.isTwinEngine ? kLastTwinVersionWithoutInterval
                                                               : kLastSingleVersionWithoutInterval);
  events.headerRead(h, decoder.directory);
  reportLeftOutFlights(errors, decoder.directory);
  return true;
}

}  // namespace torvix
