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

CellFormat formatOf(std::uint8_t code, std::uint8_t fuelFlowTenths) {
  switch (code) {
    case channel_code::Battery:
    case channel_code::ManifoldPressure: return CellFormat::Tenths;
    case channel_code::Fuel: return fuelFlowTenths == 0 ? CellFormat::Tenths : CellFormat::Number;
    case channel_code::Mark: return CellFormat::Mark;
    default: return CellFormat::Number;
  }
}

// The text of a cell (without its separator).
char* putCell(char* out, const SharedState& s, CellFormat format, const OutputColumn& column) {
  if (column.isNotAvailable) return putText(out, s.csvQuotedNA);
  switch (format) {
    case CellFormat::Tenths: return putTenthsText(out, column.value);
    case CellFormat::Mark: return putText(out, column.value != 0 ? s.csvQuotedS : s.csvEmptyQuoted);
    case CellFormat::Number: break;
  }
  return putNumberText(out, column.value);
}

// The cells of the present columns with their formats, and the row's fixed
// start (the quoted time).
void layOutRow(const SharedState& s, CsvRow& row, const OutputState& out, std::uint8_t fuelFlowTenths) {
  row.cells.clear();
  for (int c = 1; c < kOutputColumnCount; ++c) {
    if (!out.outputColumns[c].isPresent) continue;
    CsvCell& cell = row.cells.emplace_back();
    cell.column = static_cast<std::uint8_t>(c);
    cell.format = formatOf(out.outputColumns[c].code, fuelFlowTenths);
  }
  row.laidOut = true;
  row.columnsVersion = out.columnsVersion;
  row.fuelFlowTenths = fuelFlowTenths;
  // Room for the longest row the fragments and number texts can make.
  const std::size_t cell =
      std::max({kMaxNumberText + 2, s.csvQuotedNA.size(), s.csvQuotedS.size(), s.csvEmptyQuoted.size()});
  const std::size_t room =
      2 * s.quoteMark.size() + 8 + row.cells.size() * (s.fieldSeparator.size() + cell) + s.lineEnd.size();
  if (row.text.size() < room) row.text.resize(room);
  char* const begin = row.text.data();
  char* p = putText(begin, s.quoteMark);
  row.timeOffset = static_cast<std::size_t>(p - begin);
  p = putText(p, "00:00:00");
  p = putText(p, s.quoteMark);
  row.cellsOffset = static_cast<std::size_t>(p - begin);
  row.valid = false;
}

// Formats the current channel values into the reused row, after the time.
void formatRow(const SharedState& s, CsvRow& row, const OutputState& out, std::uint8_t fuelFlowTenths) {
  if (!row.laidOut || out.columnsVersion != row.columnsVersion || fuelFlowTenths != row.fuelFlowTenths) {
    layOutRow(s, row, out, fuelFlowTenths);
  }
  // Held locally: a text written through char* could be the separator's
  // own bytes as far as the compiler knows, which would reload it per cell.
  const std::string_view separator = s.fieldSeparator;
  char* const begin = row.text.data();
  char* p = begin + row.cellsOffset;
  for (const CsvCell& cell : row.cells) {
    const OutputColumn& column = out.outputColumns[cell.column];
    if (!column.isPresent) continue;  // dropped since the layout
    p = putText(p, separator);
    p = putCell(p, s, cell.format, column);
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
  layOutRow(s, csv.csvRow, channels, csv.fuelFlowTenths);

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
  if (!row.valid || row.valuesVersion != decoded.channels.valuesVersion) formatRow(core.shared, row, decoded.channels, csv.fuelFlowTenths);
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
