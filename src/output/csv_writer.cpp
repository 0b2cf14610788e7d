#include "output/csv_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "output/text_formats.h"
#include "platform/clock.h"
#include "shell/file_ops.h"
#include "shell/program.h"

namespace torvix {

namespace {

constexpr ErrorLocation kWriteHeading = 4101;
constexpr ErrorLocation kDurationPosition = 4102;
constexpr ErrorLocation kWriteRow = 4103;
constexpr ErrorLocation kSeekDuration = 4104;
constexpr ErrorLocation kWriteDuration = 4105;
constexpr ErrorLocation kCloseFlightFile = 4106;

constexpr std::uint8_t kBatteryCode = 0;
constexpr std::uint8_t kFuelCode = 27;
constexpr std::uint8_t kManifoldPressureCode = 30;
constexpr std::uint8_t kMarkCode = 35;

// The heading's duration room: 17 blanks before "Interval".
constexpr std::size_t kDurationRoom = 17;

// Short fragments (a separator, a quote) are copied byte by byte: a
// library call per cell would cost more than the cell.
char* putText(char* out, std::string_view text) {
  for (char c : text) *out++ = c;
  return out;
}

// The text of a present column's cell (without its separator).
char* putCell(char* out, const SharedState& s, const OutputColumn& column, std::uint8_t fuelFlowTenths) {
  if (column.isNotAvailable) return putText(out, s.csvQuotedNA);
  switch (column.code) {
    case kBatteryCode:
    case kManifoldPressureCode: return putTenthsText(out, column.value);
    case kFuelCode: return fuelFlowTenths == 0 ? putTenthsText(out, column.value) : putNumberText(out, column.value);
    case kMarkCode: return putText(out, column.value != 0 ? s.csvQuotedS : s.csvEmptyQuoted);
    default: return putNumberText(out, column.value);
  }
}

// Room for the longest row the fragments and number texts can make.
std::size_t rowRoom(const SharedState& s) {
  const std::size_t cell =
      std::max({kMaxNumberText + 2, s.csvQuotedNA.size(), s.csvQuotedS.size(), s.csvEmptyQuoted.size()});
  return 2 * s.quoteMark.size() + 8 + (kOutputColumnCount - 1) * (s.fieldSeparator.size() + cell) +
         s.lineEnd.size();
}

// Formats the current channel values into the reused row.
void formatRow(Program& program) {
  const SharedState& s = program.shared;
  OutputState& out = program.output;
  CsvRow& row = out.csvRow;
  if (row.text.size() < rowRoom(s)) row.text.resize(rowRoom(s));
  const std::uint8_t fuelFlowTenths = program.decoder.header.fuelFlowTenths;
  char* const begin = row.text.data();
  char* p = putText(begin, s.quoteMark);
  row.timeOffset = static_cast<std::size_t>(p - begin);
  p = putText(p, "00:00:00");
  p = putText(p, s.quoteMark);
  for (int c = 1; c < kOutputColumnCount; ++c) {
    const OutputColumn& column = out.outputColumns[c];
    if (!column.isPresent) continue;
    p = putText(p, s.fieldSeparator);
    p = putCell(p, s, column, fuelFlowTenths);
  }
  p = putText(p, s.lineEnd);
  row.length = static_cast<std::size_t>(p - begin);
}

}  // namespace

std::string fuelLabel(bool fuelFlowPresent, std::uint8_t fuelUnitCode) {
  static constexpr const char* kLabels[] = {"     F/F GPH", "     F/F LPH", "     F/F PPH", "     F/F KPH"};
  if (!fuelFlowPresent || fuelUnitCode > 3) return "  ";
  return kLabels[fuelUnitCode];
}

void writeCsvHeader(Program& program) {
  OutputState& out = program.output;
  platform::File& file = out.flightFile;
  if (!file.isOpen()) return;
  const SharedState& s = program.shared;
  const DownloadHeader& header = program.decoder.header;
  const FlightHeader& flight = program.decoder.flight;
  const std::string& q = s.quoteMark;
  const std::string& end = s.lineEnd;

  std::string lines;
  lines += s.csvHeadProgram + platform::dateText(program.clock->localNow()) + q + end;
  lines += header.titleText + end;
  lines += s.csvHeadAircraft + header.unitId + q + end;
  lines += s.csvHeadFlight + numberText(flight.flightNumber) + program.naming.fileNameSuffix + "  " +
           formatDate(flight.month, flight.day, flight.year) + "  " +
           formatClockTime(flight.hour, flight.minute, flight.second) + q + end;
  lines += s.csvHeadEngDeg + s.engineTempUnit + s.csvHeadOatDeg + s.oatTempUnit +
           fuelLabel(out.fuelFlowPresent, header.fuelUnitCode) + q + end;
  lines += s.csvHeadDuration;
  writeFile(program, file, lines, kWriteHeading);
  out.durationPosition = static_cast<std::uint32_t>(filePosition(program, file, kDurationPosition));

  lines = s.csvHeadInterval + " " + numberText(s.recordIntervalSeconds) + s.csvHeadSeconds + end;
  lines += out.outputColumns[0].header;
  for (int c = 1; c < kOutputColumnCount; ++c) {
    if (out.outputColumns[c].isPresent) lines += s.fieldSeparator + out.outputColumns[c].header;
  }
  lines += end;
  writeFile(program, file, lines, kWriteHeading);
}

void writeCsvRows(Program& program, std::uint8_t count) {
  OutputState& out = program.output;
  platform::File& file = out.flightFile;
  if (!file.isOpen()) return;
  // The values do not change within one call: every row of it is the same
  // text but for the time.
  formatRow(program);
  CsvRow& row = out.csvRow;
  char* const time = row.text.data() + row.timeOffset;
  const std::string_view text(row.text.data(), row.length);
  SharedState& s = program.shared;
  for (unsigned n = 0; n < count; ++n) {
    putClockTime(time, s.clockHour, s.clockMinute, s.clockSecond);
    writeFile(program, file, text, kWriteRow);
    advanceClock(program);
    if (++program.decoder.rowsWritten > kMaxCsvRows) {
      program.decoder.cursor.endOfData = EndOfData::AtRecordBoundary;
      return;
    }
  }
}

void finishCsvFile(Program& program, int flightIndex) {
  OutputState& out = program.output;
  platform::File& file = out.flightFile;
  // A flight abandoned before its file was opened has nothing to finish;
  // above all, no other flight's file is touched.
  if (!file.isOpen()) return;
  const std::string duration = flightDurationTextOf(program);
  if (flightIndex >= 0 && flightIndex < static_cast<int>(out.flightDurationText.size())) {
    out.flightDurationText[static_cast<std::size_t>(flightIndex)] = duration;
  }
  // The row cap keeps the text within the heading's room (16 characters at
  // most); the check guards the line against a longer one all the same.
  if (duration.size() <= kDurationRoom && seekFile(program, file, out.durationPosition, kSeekDuration)) {
    writeFile(program, file, duration, kWriteDuration);
  }
  closeFile(program, file, kCloseFlightFile);
}

}  // namespace torvix
