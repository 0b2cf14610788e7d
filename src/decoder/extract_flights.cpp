#include "decoder/extract_flights.h"

#include <optional>
#include <string>

#include "decoder/flight_framing.h"
#include "download/file_naming.h"
#include "output/channel_table.h"
#include "output/csv_writer.h"
#include "output/text_formats.h"
#include "shell/errors.h"
#include "shell/program.h"

namespace torvix {

namespace {

constexpr ErrorLocation kBadFlightHeader = 3501;
constexpr ErrorLocation kBadRecord = 3502;

constexpr int kFileNameColumn = 13;
constexpr int kDateColumn = 25;
constexpr int kTimeColumn = 34;
constexpr int kHoursColumn = 44;
constexpr int kShareColumn = 57;

constexpr std::uint32_t kEngineDegreesFBit = 1u << 28;
constexpr std::uint8_t kOatDegreesFBit = 1u << 5;

void storeFlightTableRow(Program& program, int n) {
  const FlightHeader& flight = program.decoder.flight;
  FlightTableRow& row = program.decoder.flightTable[n];
  row.flightNumber = flight.flightNumber;
  row.month = flight.month;
  row.day = flight.day;
  row.year = flight.year;
  row.hour = flight.hour;
  row.minute = flight.minute;
  row.second = flight.second;
  program.shared.recordIntervalSeconds =
      program.decoder.header.intervalInFlightHeader ? flight.interval : std::uint16_t{6};
  row.intervalSeconds = program.shared.recordIntervalSeconds;
}

void setFlightClockAndUnits(Program& program) {
  const FlightHeader& flight = program.decoder.flight;
  auto& shared = program.shared;
  shared.clockHour = flight.hour;
  shared.clockMinute = flight.minute;
  shared.clockSecond = flight.second;
  shared.engineTempUnit = (flight.channelFlags & kEngineDegreesFBit) ? "F" : "C";
  shared.oatTempUnit = (flight.unitFlags & kOatDegreesFBit) ? "F" : "C";
}

void printFlightLine(Program& program, const std::string& fileName) {
  const FlightHeader& flight = program.decoder.flight;
  auto& screen = program.screen;
  screen.print("Flt#");
  screen.printNumber(flight.flightNumber);
  screen.print("- ");
  screen.moveToColumn(kFileNameColumn);
  screen.print(fileName);
  screen.moveToColumn(kDateColumn);
  screen.print(formatDate(flight.month, flight.day, flight.year));
  screen.moveToColumn(kTimeColumn);
  screen.print(formatClockTime(flight.hour, flight.minute, flight.second));
}

// The flight time so far and the share of the flight read, on the current
// row. Most records change neither figure: then the screen already shows
// them where they would go, and nothing is written.
void printProgress(Program& program, std::uint32_t flightLength) {
  auto& screen = program.screen;
  ProgressShown& shown = program.decoder.progressShown;
  const std::int64_t seconds = flightSeconds(program);
  // Hundredths of an hour as shown (halves up); below zero only without rows.
  const std::int64_t magnitude = ((seconds < 0 ? -seconds : seconds) + 18) / 36;
  const std::int64_t hundredths = seconds < 0 ? -1 - magnitude : magnitude;
  // 100 x consumed / length, rounded half up, in whole numbers.
  const std::uint64_t share = (200 * std::uint64_t{program.decoder.cursor.consumed} + flightLength) /
                              (2 * std::uint64_t{flightLength});
  if (shown.valid && shown.screenVersion == screen.contentVersion() && shown.row == screen.cursorRow() &&
      shown.column == screen.cursorColumn() && shown.hundredths == hundredths && shown.share == share) {
    return;
  }
  screen.moveToColumn(kHoursColumn);
  screen.print(flightHoursText(program, HoursPicture::Progress));
  screen.print(" Hours");
  screen.moveToColumn(kShareColumn);
  screen.printNumber(static_cast<double>(share));
  shown = {true, screen.contentVersion(), screen.cursorRow(), screen.cursorColumn(), hundredths, share};
}

void decodeRecords(Program& program, std::uint32_t flightLength) {
  DecoderState& decoder = program.decoder;
  while (decoder.cursor.endOfData == EndOfData::None) {
    if (!frameRecord(program)) {
      raiseProgramError(program, ErrorCode::BadRecordChecksum, kBadRecord);
    } else {
      if (decoder.record.repeatCount != 0) writeCsvRows(program, decoder.record.repeatCount);
      decodeRecord(program);
      writeCsvRows(program, 1);
    }
    printProgress(program, flightLength);
  }
}

// One flight; returns after its end-of-flight step.
void extractFlight(Program& program, platform::File& dataFile, int n, std::uint32_t length) {
  DecoderState& decoder = program.decoder;
  readFlightData(program, dataFile, length);
  resetCursor(program);
  bool fileOpen = false;
  try {
    const bool headerGood = readFlightHeader(program);
    storeFlightTableRow(program, n);
    if (!headerGood) {
      program.screen.print("LineCS=");
      program.screen.printNumber(decoder.flight.checksum);
      program.screen.lineEnd();
      raiseProgramError(program, ErrorCode::BadFlightHeaderChecksum, kBadFlightHeader);
      return;
    }
    setFlightClockAndUnits(program);
    prepareColumns(program);
    std::optional<std::string> fileName = openFlightOutputFile(program, n, decoder.flight.flightNumber);
    if (!fileName) return;  // every name of the series is taken: the message says which to remove
    fileOpen = true;
    writeCsvHeader(program);
    decoder.rowsWritten = 0;
    printFlightLine(program, *fileName);
    decodeRecords(program, length);
  } catch (const FlightAbandoned&) {
    if (!fileOpen) {
      // The data ended inside the flight header: nothing is written for it.
      program.screen.printLine(kFlightDataEndsEarly);
      return;
    }
  }
  if (decoder.cursor.overrun || decoder.buffer.oversized) program.screen.printLine("FltOverrunErr");
  finishCsvFile(program, n);
  program.screen.lineEnd();
}

}  // namespace

void extractFlights(Program& program, platform::File& dataFile) {
  const auto& entries = program.decoder.directory.entries;
  for (std::size_t n = 0; n < entries.size(); ++n) {
    if (entries[n].lengthBytes == 0) continue;
    extractFlight(program, dataFile, static_cast<int>(n), entries[n].lengthBytes);
  }
}

}  // namespace torvix
