#include "output/csv_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/core_state.h"
#include "core/file_ops.h"
#include "core/file_naming.h"
#include "output/text_formats.h"
#include "platform/clock.h"

namespace torvix {

namespace {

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
    case channel_code::Battery:
    case channel_code::ManifoldPressure: return putTenthsText(out, column.value);
    case channel_code::Fuel:
      return fuelFlowTenths == 0 ? putTenthsText(out, column.value) : putNumberText(out, column.value);
    case channel_code::Mark: return putText(out, column.value != 0 ? s.csvQuotedS : s.csvEmptyQuoted);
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
void formatRow(const SharedState& s, CsvWriterState& csv, const OutputState& out) {
  CsvRow& row = csv.csvRow;
  if (row.text.size() < rowRoom(s)) row.text.resize(rowRoom(s));
  const std::uint8_t fuelFlowTenths = csv.fuelFlowTenths;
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
  row.valid = true;
  row.valuesVersion = out.valuesVersion;
}

}  // namespace

std::string fuelLabel(bool fuelFlowPresent, std::uint8_t fuelUnitCode) {
  static constexpr const char* kLabels[] = {"     F/F GPH", "     F/F LPH", "     F/F PPH", "     F/F KPH"};
  if (!fuelFlowPresent || fuelUnitCode > 3) return "  ";
  return kLabels[fuelUnitCode];
}

void clearFlightDurations(CsvWriterState& csv) { csv.flightDurationText = {}; }

void writeCsvHeader(CoreState& core, CsvWriterState& csv, const FlightHeading& heading, const OutputState& channels,
                    std::string_view suffix) {
  platform::File& file = csv.flightFile;
  if (!file.isOpen()) return;
  const SharedState& s = core.shared;
  const std::string& q = s.quoteMark;
  const std::string& end = s.lineEnd;
  csv.fuelFlowTenths = heading.fuelFlowTenths;
  csv.csvRow.valid = false;

  std::string lines;
  lines += s.csvHeadProgram + platform::dateText(csv.fixedDate.value_or(core.clock->localNow())) + q + end;
  lines += std::string(heading.titleText) + end;
  lines += s.csvHeadAircraft + std::string(heading.unitId) + q + end;
  lines += s.csvHeadFlight + plainNumberText(heading.flight.flightNumber) + std::string(suffix) + "  " +
           formatDate(heading.flight.month, heading.flight.day, heading.flight.year) + "  " +
           formatClockTime(heading.flight.hour, heading.flight.minute, heading.flight.second) + q + end;
  lines += s.csvHeadEngDeg + std::string(heading.engineTempUnit) + s.csvHeadOatDeg + std::string(heading.oatTempUnit) +
           fuelLabel(channels.fuelFlowPresent, heading.fuelUnitCode) + q + end;
  lines += s.csvHeadDuration;
  writeFile(core, file, lines, ErrorLocation::WriteHeading);
  csv.durationPosition = static_cast<std::uint32_t>(filePosition(core, file, ErrorLocation::DurationPosition));

  lines = s.csvHeadInterval + " " + plainNumberText(heading.flight.intervalSeconds) + s.csvHeadSeconds + end;
  lines += channels.outputColumns[0].header;
  for (int c = 1; c < kOutputColumnCount; ++c) {
    if (channels.outputColumns[c].isPresent) lines += s.fieldSeparator + channels.outputColumns[c].header;
  }
  lines += end;
  writeFile(core, file, lines, ErrorLocation::WriteHeading);
}

RowOutcome writeCsvRow(CoreState& core, CsvWriterState& csv, const DecodedRow& decoded) {
  platform::File& file = csv.flightFile;
  if (!file.isOpen()) return RowOutcome::Continue;
  CsvRow& row = csv.csvRow;
  // Most rows show the values of the row before: only the time changes.
  if (!row.valid || row.valuesVersion != decoded.channels.valuesVersion) formatRow(core.shared, csv, decoded.channels);
  putClockTime(row.text.data() + row.timeOffset, decoded.hour, decoded.minute, decoded.second);
  writeFile(core, file, std::string_view(row.text.data(), row.length), ErrorLocation::WriteRow);
  return decoded.number > kMaxCsvRows ? RowOutcome::EndFlight : RowOutcome::Continue;
}

void finishCsvFile(CoreState& core, CsvWriterState& csv, const FlightEnd& end) {
  platform::File& file = csv.flightFile;
  // A flight abandoned before its file was opened has nothing to finish;
  // above all, no other flight's file is touched.
  if (!file.isOpen()) return;
  const std::string duration = durationText(flightSeconds(end.intervalSeconds, end.rows));
  if (end.flightIndex >= 0 && end.flightIndex < static_cast<int>(csv.flightDurationText.size())) {
    csv.flightDurationText[static_cast<std::size_t>(end.flightIndex)] = duration;
  }
  // The row cap keeps the text within the heading's room (16 characters at
  // most); the check guards the line against a longer one all the same.
  if (duration.size() <= kDurationRoom && seekFile(core, file, csv.durationPosition, ErrorLocation::SeekDuration)) {
    writeFile(core, file, duration, ErrorLocation::WriteDuration);
  }
  closeFile(core, file, ErrorLocation::CloseFlightFile);
}

std::optional<std::string> CsvFlightWriter::beginFlight(const FlightHeading& heading, const OutputState& channels) {
  std::optional<FlightFileName> name = openFlightOutputFile(core_, csv_.flightFile, heading.flightIndex,
                                                            heading.flight.flightNumber, heading.dataFileName);
  if (!name) return std::nullopt;  // every name of the series is taken: the message says which to remove
  writeCsvHeader(core_, csv_, heading, channels, name->suffix);
  return name->name;
}

}  // namespace torvix
