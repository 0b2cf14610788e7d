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

static_assert(kCsvColumnCount == kOutputColumnCount);

constexpr std::uint8_t kBatteryCode = 0;
constexpr std::uint8_t kFuelCode = 27;
constexpr std::uint8_t kManifoldPressureCode = 30;
constexpr std::uint8_t kMarkCode = 35;

// The heading's duration room: 17 blanks before "Interval".
constexpr std::size_t kDurationRoom = 17;

std::uint16_t columnState(const OutputColumn& column) {
  return static_cast<std::uint16_t>((column.isPresent ? 1u : 0u) | (column.isNotAvailable ? 2u : 0u) |
                                    (unsigned{column.code} << 8));
}

char* putText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The text of a present column's cell (without its separator): formatted
// into the column's scratch room, or one of the quoted fragments.
std::string_view cellText(const SharedState& s, CsvRowCache& cache, int c, const OutputColumn& column,
                          std::uint8_t fuelFlowTenths) {
  char* const room = cache.scratch[static_cast<std::size_t>(c)].data();
  if (column.isNotAvailable) return s.csvQuotedNA;
  if (column.code == kBatteryCode || column.code == kManifoldPressureCode ||
      (column.code == kFuelCode && fuelFlowTenths == 0)) {
    return {room, static_cast<std::size_t>(putTenthsText(room, column.value) - room)};
  }
  if (column.code == kMarkCode) return column.value != 0 ? s.csvQuotedS : s.csvEmptyQuoted;
  return {room, static_cast<std::size_t>(putNumberText(room, column.value) - room)};
}

// Puts the row together in the spare buffer: new cells where they are
// pending, the others copied from the current row.
void assembleRow(const SharedState& s, CsvRowCache& cache) {
  const std::string& old = cache.buffers[static_cast<std::size_t>(cache.current)];
  std::string& next = cache.buffers[static_cast<std::size_t>(1 - cache.current)];
  const std::size_t cellRoom =
      s.fieldSeparator.size() +
      std::max({kCsvCellRoom, s.csvQuotedNA.size(), s.csvQuotedS.size(), s.csvEmptyQuoted.size()});
  const std::size_t room = 2 * s.quoteMark.size() + 8 + (kOutputColumnCount - 1) * cellRoom + s.lineEnd.size();
  if (next.size() < room) next.resize(room);

  char* const begin = next.data();
  char* p = putText(begin, s.quoteMark);
  cache.timeOffset = static_cast<std::size_t>(p - begin);
  p = putText(p, "00:00:00");
  p = putText(p, s.quoteMark);
  for (std::size_t c = 1; c < kOutputColumnCount; ++c) {
    if (!(cache.states[c] & 1u)) continue;
    p = putText(p, s.fieldSeparator);
    const auto offset = static_cast<std::uint16_t>(p - begin);
    if (cache.pendingText[c] != nullptr) {
      std::memcpy(p, cache.pendingText[c], cache.pendingLength[c]);
      cache.cellLength[c] = cache.pendingLength[c];
      cache.pendingText[c] = nullptr;
    } else {
      std::memcpy(p, old.data() + cache.cellOffset[c], cache.cellLength[c]);
    }
    cache.cellOffset[c] = offset;
    p += cache.cellLength[c];
  }
  p = putText(p, s.lineEnd);
  cache.length = static_cast<std::size_t>(p - begin);
  cache.current = 1 - cache.current;
}

// Brings the kept row up to the current channel values.
void refreshRow(Program& program) {
  const SharedState& s = program.shared;
  OutputState& out = program.output;
  CsvRowCache& cache = out.csvRow;
  const std::uint8_t fuelFlowTenths = program.decoder.header.fuelFlowTenths;
  const bool rebuild = !cache.valid || cache.fuelFlowTenths != fuelFlowTenths;
  bool assemble = rebuild;
  char* const row = cache.buffers[static_cast<std::size_t>(cache.current)].data();
  for (int c = 1; c < kOutputColumnCount; ++c) {
    const OutputColumn& column = out.outputColumns[c];
    const std::uint16_t state = columnState(column);
    const auto k = static_cast<std::size_t>(c);
    if (!rebuild && state == cache.states[k] && (!column.isPresent || column.value == cache.values[k])) continue;
    const bool presenceChanged = ((state ^ cache.states[k]) & 1u) != 0;
    cache.states[k] = state;
    cache.values[k] = column.value;
    if (!column.isPresent) {
      assemble = assemble || presenceChanged;
      continue;
    }
    const std::string_view text = cellText(s, cache, c, column, fuelFlowTenths);
    if (!rebuild && !presenceChanged && text.size() == cache.cellLength[k]) {
      std::memcpy(row + cache.cellOffset[k], text.data(), text.size());
    } else {
      cache.pendingText[k] = text.data();
      cache.pendingLength[k] = static_cast<std::uint16_t>(text.size());
      assemble = true;
    }
  }
  if (assemble) assembleRow(s, cache);
  cache.fuelFlowTenths = fuelFlowTenths;
  cache.valid = true;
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

  out.csvRow.valid = false;  // a new flight: nothing of the last one's rows is reused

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
  CsvRowCache& cache = out.csvRow;
  // The values do not change within one call: every row of it is the same
  // text but for the time.
  refreshRow(program);
  std::string& text = cache.buffers[static_cast<std::size_t>(cache.current)];
  const std::string_view row(text.data(), cache.length);
  char* const time = text.data() + cache.timeOffset;
  SharedState& s = program.shared;
  for (unsigned n = 0; n < count; ++n) {
    putClockTime(time, s.clockHour, s.clockMinute, s.clockSecond);
    writeFile(program, file, row, kWriteRow);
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
