#include "output/csv_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/file_work.h"
#include "core/file_naming.h"
#include "core/file_ops.h"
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
  if (code == channel_code::Mark) return CellFormat::Mark;
  return columnInTenths(code, fuelFlowTenths) ? CellFormat::Tenths : CellFormat::Number;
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

// A cell's text of at most 8 bytes held in a word, its first byte in the
// lowest bits. Written with a store or two rather than byte by byte: bytes
// stored one at a time and soon read back as a wider word stall the
// processor, and the row is read back whole when it is written out.
using PackedText = PackedCellText;

constexpr bool kPackedTextWorks = std::endian::native == std::endian::little;

inline void append(PackedText& text, std::uint64_t chars, unsigned count) {
  text.bytes |= chars << (8 * text.length);
  text.length += count;
}

inline std::uint64_t digitPair(unsigned n) {
  std::uint16_t pair;
  std::memcpy(&pair, &kDigitPairs[2 * n], sizeof pair);
  return pair;
}

// n / 10 and n / 100 as the multiplications a compiler makes of them, exact
// for every 32-bit n. Written out: GCC takes the tenths cells for a cold
// path and would otherwise divide there, at some 25 cycles a division.
constexpr unsigned tenthOf(unsigned n) { return static_cast<unsigned>((std::uint64_t{n} * 0xCCCCCCCDu) >> 35); }
constexpr unsigned hundredthOf(unsigned n) { return static_cast<unsigned>((std::uint64_t{n} * 0x51EB851Fu) >> 37); }
static_assert(tenthOf(4294967295u) == 429496729u && tenthOf(99999) == 9999 && tenthOf(10) == 1 && tenthOf(9) == 0);
static_assert(hundredthOf(4294967295u) == 42949672u && hundredthOf(9999) == 99 && hundredthOf(100) == 1 &&
              hundredthOf(99) == 0);

// The digits of m, below 10 000, without leading zeros (as putSmallNumber).
// All four are made and the leading zeros shifted out, so the count of
// digits takes no branch: which cells a record changes is as good as
// random, and a branch on each one's width would mostly be guessed wrong.
// The leading '0' bytes are the lowest ones that XOR with '0' to nothing;
// the last digit always stays.
inline void appendSmallNumber(PackedText& text, unsigned m) {
  const unsigned high = hundredthOf(m);
  const std::uint64_t four = digitPair(high) | digitPair(m - 100 * high) << 16;
  const auto zeros = static_cast<unsigned>(std::countr_zero((four ^ 0x30303030u) | 0x80000000u)) / 8;
  append(text, four >> (8 * zeros), 4 - zeros);
}

// A fragment such as the quoted "NA" as packed text; false when the
// separator and it take more than a word.
bool packFragment(std::string_view separator, std::string_view fragment, PackedText& text) {
  if (separator.size() + fragment.size() > 8) return false;
  text = {};
  for (char c : separator) append(text, static_cast<unsigned char>(c), 1);
  for (char c : fragment) append(text, static_cast<unsigned char>(c), 1);
  return true;
}

// The cell's whole text (separator first) packed, as putCell writes it;
// length 0 for the values too wide for a word, which putCell then writes.
// Returned in registers and inlined: it runs for every changed cell.
[[gnu::always_inline]] inline PackedText packCell(const CsvRow& row, CellFormat format, const OutputColumn& column) {
  if (column.isNotAvailable) return row.packedNA;
  PackedText text = row.packedSeparator;
  const std::int32_t value = column.value;
  const bool negative = value < 0;
  const auto magnitude = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(value) : value);
  switch (format) {
    case CellFormat::Mark: return value != 0 ? row.packedS : row.packedEmpty;
    case CellFormat::Number:
      if (magnitude >= 10000) return {};
      append(text, negative ? '-' : 0, negative);
      appendSmallNumber(text, magnitude);
      return text;
    case CellFormat::Tenths:
      // "12.6", ".5", "-.3", "12", "0": as putTenthsText.
      if (magnitude >= 100000) return {};
      if (value == 0) {
        append(text, '0', 1);
      } else {
        const unsigned whole = tenthOf(magnitude);
        const unsigned fraction = magnitude - 10 * whole;
        append(text, negative ? '-' : 0, negative);
        if (whole != 0) appendSmallNumber(text, whole);
        if (fraction != 0) append(text, '.' | std::uint64_t{'0' + fraction} << 8, 2);
      }
      return text;
  }
  return {};
}

// Stores the n bytes (1 to 8) of a packed text with two stores at most,
// the second overlapping the first, and no load.
inline void storePacked(char* at, std::uint64_t bytes, unsigned n) {
  if (n >= 4) {
    const auto low = static_cast<std::uint32_t>(bytes);
    const auto high = static_cast<std::uint32_t>(bytes >> (8 * (n - 4)));
    std::memcpy(at, &low, 4);
    std::memcpy(at + n - 4, &high, 4);
  } else if (n >= 2) {
    const auto low = static_cast<std::uint16_t>(bytes);
    const auto high = static_cast<std::uint16_t>(bytes >> (8 * (n - 2)));
    std::memcpy(at, &low, 2);
    std::memcpy(at + n - 2, &high, 2);
  } else {
    *at = static_cast<char>(bytes);
  }
}

// What decides a cell's text, in one word: the value, whether it is not
// available and whether the column is present at all.
std::uint64_t shownState(const OutputColumn& column) {
  return std::uint64_t{static_cast<std::uint32_t>(column.value)} << 32 |
         std::uint64_t{column.isNotAvailable} << 2 | std::uint64_t{column.isPresent} << 1;
}

// The longest cell text: a separator and the longest value text.
std::size_t longestCell(const SharedState& s) {
  return s.fieldSeparator.size() +
         std::max({kMaxNumberText, s.csvQuotedNA.size(), s.csvQuotedS.size(), s.csvEmptyQuoted.size()});
}

// The cells of the present columns with their formats, and the row's fixed
// start (the quoted time). No cell is known to show anything yet, so the
// next refresh formats each one.
void layOutRow(const SharedState& s, CsvRow& row, const OutputState& out, std::uint8_t fuelFlowTenths) {
  if (longestCell(s) > kCellRoom) throw std::length_error("CSV cell texts longer than a cell's room");
  row.cells.clear();
  row.cellOfColumn.fill(kNoCell);
  for (int c = 1; c < kOutputColumnCount; ++c) {
    if (!out.outputColumns[c].isPresent) continue;
    row.cellOfColumn[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(row.cells.size());
    CsvCell& cell = row.cells.emplace_back();
    putText(cell.text.data(), s.fieldSeparator);
    cell.column = static_cast<std::uint8_t>(c);
    cell.format = formatOf(out.outputColumns[c].code, fuelFlowTenths);
  }
  row.packable = kPackedTextWorks && packFragment(s.fieldSeparator, "", row.packedSeparator) &&
                 s.fieldSeparator.size() + 7 <= 8 &&  // "-9999.9" at most after the separator
                 packFragment(s.fieldSeparator, s.csvQuotedNA, row.packedNA) &&
                 packFragment(s.fieldSeparator, s.csvQuotedS, row.packedS) &&
                 packFragment(s.fieldSeparator, s.csvEmptyQuoted, row.packedEmpty);
  row.laidOut = true;
  row.columnsVersion = out.columnsVersion;
  row.fuelFlowTenths = fuelFlowTenths;
  char time[64];
  char* p = putText(time, s.quoteMark);
  row.timeOffset = static_cast<std::size_t>(p - time);
  p = putText(p, "00:00:00");
  p = putText(p, s.quoteMark);
  row.cellsOffset = static_cast<std::size_t>(p - time);
  // Room for every cell's whole slot (each is copied whole) and the line end.
  const std::size_t room = row.cellsOffset + row.cells.size() * kCellRoom + kCellRoom + s.lineEnd.size();
  if (row.text.size() < room) row.text.resize(room);
  std::copy(time, p, row.text.data());
  row.valid = false;
  row.assembled = false;
  row.shownKnown = false;
}

// The cell's value text after the separator its slot starts with.
inline void formatCell(const SharedState& s, CsvCell& cell, const OutputColumn& column) {
  if (!column.isPresent) {  // dropped since the layout: nothing shows
    cell.length = 0;
    return;
  }
  char* const begin = cell.text.data();
  cell.length = static_cast<std::uint8_t>(putCell(begin + s.fieldSeparator.size(), s, cell.format, column) - begin);
}

// Copies n bytes (at most kCellRoom) in a few word moves, the last one
// overlapping the one before: cheaper than a library call for a cell.
inline void copyCellText(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// A changed cell whose text cannot be packed (a wide value, a row that
// cannot be packed on this machine, a column dropped since the layout).
void updateCellUnpacked(const SharedState& s, CsvRow& row, CsvCell& cell, const OutputColumn& column) {
  const std::uint8_t oldLength = cell.length;
  formatCell(s, cell, column);
  if (row.assembled && cell.length == oldLength) {
    copyCellText(row.text.data() + cell.offset, cell.text.data(), cell.length);
  } else {
    row.assembled = false;
  }
}

// Formats one changed cell. A text of the old width goes straight into the
// row in place; any other leaves the row to be put together again. Inlined
// into the loops over the changed cells: it runs for every one.
[[gnu::always_inline]] inline void updateCell(const SharedState& s, CsvRow& row, CsvCell& cell,
                                              const OutputColumn& column) {
  const PackedText packed = row.packable && column.isPresent ? packCell(row, cell.format, column) : PackedText{};
  if (packed.length == 0) {
    updateCellUnpacked(s, row, cell, column);
    return;
  }
  std::memcpy(cell.text.data(), &packed.bytes, sizeof packed.bytes);
  if (row.assembled && packed.length == cell.length) {
    storePacked(row.text.data() + cell.offset, packed.bytes, packed.length);
  } else {
    row.assembled = false;
  }
  cell.length = static_cast<std::uint8_t>(packed.length);
}

// Formats the cells whose columns changed since the row last showed them.
// When the row showed the values just before these, the record's own list
// of changed columns says which (and the cells' `shown` are left as they
// were); otherwise every cell is compared with what it shows.
void refreshCells(const SharedState& s, CsvRow& row, const OutputState& out) {
  const bool onlyTheRecordsChanges =
      row.valid && out.changesVersion == out.valuesVersion && row.valuesVersion + 1 == out.valuesVersion;
  if (onlyTheRecordsChanges) {
    for (std::uint64_t bits = out.changedColumns; bits != 0; bits &= bits - 1) {
      const auto column = static_cast<std::size_t>(std::countr_zero(bits));
      const std::uint8_t c = row.cellOfColumn[column];
      if (c != kNoCell) updateCell(s, row, row.cells[c], out.outputColumns[column]);
    }
    row.shownKnown = false;
    return;
  }
  for (CsvCell& cell : row.cells) {
    const OutputColumn& column = out.outputColumns[cell.column];
    const std::uint64_t state = shownState(column);
    if (row.shownKnown && state == cell.shown) continue;
    cell.shown = state;
    updateCell(s, row, cell, column);
  }
  row.shownKnown = true;
}

// Puts the row together after the time: each cell's slot is copied whole,
// and the next cell starts where the text of this one ends.
void assembleRow(const SharedState& s, CsvRow& row) {
  char* const begin = row.text.data();
  char* p = begin + row.cellsOffset;
  for (CsvCell& cell : row.cells) {
    cell.offset = static_cast<std::uint16_t>(p - begin);
    std::memcpy(p, cell.text.data(), kCellRoom);
    p += cell.length;
  }
  p = putText(p, s.lineEnd);
  row.length = static_cast<std::size_t>(p - begin);
  row.assembled = true;
}

// Brings the reused row up to the current channel values.
void formatRow(const SharedState& s, CsvRow& row, const OutputState& out, std::uint8_t fuelFlowTenths) {
  if (!row.laidOut || out.columnsVersion != row.columnsVersion || fuelFlowTenths != row.fuelFlowTenths) {
    layOutRow(s, row, out, fuelFlowTenths);
  }
  refreshCells(s, row, out);
  if (!row.assembled) assembleRow(s, row);
  row.valid = true;
  row.valuesVersion = out.valuesVersion;
}

// The text of a row of the current channel values, made in the writer's
// row (laid out anew when the columns changed), at the row's time.
std::string_view putRow(const SharedState& s, CsvWriterState& csv, const DecodedRow& decoded) {
  CsvRow& row = csv.csvRow;
  // Most rows show the values of the row before: only the time changes.
  if (!row.valid || row.valuesVersion != decoded.channels.valuesVersion) {
    formatRow(s, row, decoded.channels, csv.fuelFlowTenths);
  }
  putClockTime(row.text.data() + row.timeOffset, decoded.hour, decoded.minute, decoded.second);
  return {row.text.data(), row.length};
}

}  // namespace

std::string fuelLabel(bool fuelFlowPresent, std::uint8_t fuelUnitCode) {
  const std::string_view unit = fuelUnitName(fuelUnitCode);
  if (!fuelFlowPresent || unit.empty()) return "  ";
  return "     F/F " + std::string(unit);
}

void clearFlightDurations(CsvWriterState& csv) { csv.flightDurationText = {}; }

namespace {

// The heading's lines in two parts: the duration goes between them.
struct HeadingTexts {
  std::string beforeDuration, afterDuration;
};

// The heading of the flight's file; lays out the writer's row for the
// flight's columns.
HeadingTexts headingTexts(const FileWork& work, CsvWriterState& csv, const FlightHeading& heading,
                          const OutputState& channels, std::string_view suffix) {
  const SharedState& s = work.shared;
  const std::string& q = s.quoteMark;
  const std::string& end = s.lineEnd;
  csv.fuelFlowTenths = heading.fuelFlowTenths;
  layOutRow(s, csv.csvRow, channels, csv.fuelFlowTenths);

  HeadingTexts texts;
  std::string& lines = texts.beforeDuration;
  lines += s.csvHeadProgram + platform::dateText(csv.fixedDate.value_or(work.clock.localNow())) + q + end;
  lines += std::string(heading.titleText) + end;
  lines += s.csvHeadAircraft + std::string(heading.unitId) + q + end;
  lines += s.csvHeadFlight + plainNumberText(heading.flight.flightNumber) + std::string(suffix) + "  " +
           formatDate(heading.flight.month, heading.flight.day, heading.flight.year) + "  " +
           formatClockTime(heading.flight.hour, heading.flight.minute, heading.flight.second) + q + end;
  lines += s.csvHeadEngDeg + std::string(heading.engineTempUnit) + s.csvHeadOatDeg + std::string(heading.oatTempUnit) +
           fuelLabel(channels.fuelFlowPresent, heading.fuelUnitCode) + q + end;
  lines += s.csvHeadDuration;

  std::string& rest = texts.afterDuration;
  rest = s.csvHeadInterval + " " + plainNumberText(heading.flight.intervalSeconds) + s.csvHeadSeconds + end;
  rest += channels.outputColumns[0].header;
  for (int c = 1; c < kOutputColumnCount; ++c) {
    if (channels.outputColumns[c].isPresent) rest += s.fieldSeparator + channels.outputColumns[c].header;
  }
  rest += end;
  return texts;
}

}  // namespace

void writeCsvHeader(const FileWork& work, CsvWriterState& csv, const FlightHeading& heading, const OutputState& channels,
                    std::string_view suffix) {
  platform::File& file = csv.flightFile;
  if (!file.isOpen()) return;
  const HeadingTexts texts = headingTexts(work, csv, heading, channels, suffix);
  writeFile(work.errors, file, texts.beforeDuration, ErrorLocation::WriteHeading);
  csv.durationPosition = static_cast<std::uint32_t>(filePosition(work.errors, file, ErrorLocation::DurationPosition));
  writeFile(work.errors, file, texts.afterDuration, ErrorLocation::WriteHeading);
}

RowOutcome writeCsvRow(const FileWork& work, CsvWriterState& csv, const DecodedRow& decoded) {
  if (!csv.flightFile.isOpen()) return RowOutcome::Continue;
  writeFile(work.errors, csv.flightFile, putRow(work.shared, csv, decoded), ErrorLocation::WriteRow);
  return outcomeOfRow(decoded.number);
}

void finishCsvFile(const FileWork& work, CsvWriterState& csv, const FlightEnd& end) {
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
  if (duration.size() <= kDurationRoom && seekFile(work.errors, file, csv.durationPosition, ErrorLocation::SeekDuration)) {
    writeFile(work.errors, file, duration, ErrorLocation::WriteDuration);
  }
  closeFile(work.errors, file, ErrorLocation::CloseFlightFile);
}

std::optional<std::string> CsvFlightWriter::beginFlight(const FlightHeading& heading, const OutputState& channels) {
  std::optional<FlightFileName> name = openFlightOutputFile(work_, csv_.flightFile, heading.flightIndex,
                                                            heading.flight.flightNumber, heading.dataFileName);
  if (!name) return std::nullopt;  // every name of the series is taken: the message says which to remove
  writeCsvHeader(work_, csv_, heading, channels, name->suffix);
  return name->name;
}

namespace {

// A flight's CSV file opened ahead of its turn. Its rows are made and
// written by the same code as the writer's own (putRow), into a state of
// its own; a write that fails is not reported but ends the writing ahead.
class CsvFileAhead final : public FlightOutputAhead {
 public:
  CsvFileAhead(const FileWork& work, const CsvWriterState& writer) : work_(work), texts_(work.shared) {
    csv_.fixedDate = writer.fixedDate;
  }
  ~CsvFileAhead() override { discard(); }

  // Takes the flight's name and puts the heading in the file's buffer, as
  // beginFlight does; false when any of it failed (nothing is reported).
  bool open(const FlightHeading& heading, const OutputState& channels) {
    name_ = openFlightFileAhead(work_, csv_.flightFile, heading.flight.flightNumber);
    if (name_.failure != ErrorCode::None) return false;
    const HeadingTexts texts = headingTexts(work_, csv_, heading, channels, name_.suffix);
    platform::File& file = csv_.flightFile;
    std::uint64_t position = 0;
    if (file.write(texts.beforeDuration) != ErrorCode::None || file.tell(position) != ErrorCode::None) return false;
    csv_.durationPosition = static_cast<std::uint32_t>(position);
    return file.write(texts.afterDuration) == ErrorCode::None;
  }

  RowOutcome row(const DecodedRow& decoded) override {
    if (csv_.flightFile.write(putRow(texts_, csv_, decoded)) != ErrorCode::None) throw OutputAheadFailed{};
    return outcomeOfRow(decoded.number);
  }

  void finishRows() override {
    if (csv_.flightFile.flush() != ErrorCode::None) throw OutputAheadFailed{};
  }

  void discard() override {
    platform::File& file = csv_.flightFile;
    if (!file.isOpen()) return;
    const std::string name = file.name();
    file.discard();
    ignoreFailure(work_.files.remove(name),
                  "best effort: what is left of a file that cannot be removed is a flight's whose turn did not come");
  }

  // In the flight's turn: records and reports what opening the file gave,
  // and hands the file to the writer.
  std::optional<std::string> handOver(CsvWriterState& writer, const FlightHeading& heading,
                                      const OutputState& channels) {
    const std::optional<FlightFileName> name = settleFlightOutputFile(
        work_, name_, heading.flightIndex, heading.flight.flightNumber, heading.dataFileName);
    if (!name) return std::nullopt;
    ignoreFailure(writer.flightFile.close(), "as opening a file in its place would");
    writer.flightFile.swap(csv_.flightFile);
    writer.durationPosition = csv_.durationPosition;
    writer.fuelFlowTenths = heading.fuelFlowTenths;
    // Rows the writer writes itself follow the loop's columns.
    layOutRow(work_.shared, writer.csvRow, channels, writer.fuelFlowTenths);
    return name->name;
  }

 private:
  FileWork work_;
  const SharedState texts_;  // a copy: the loop's may change while a worker writes
  FreeFileAttempt name_;
  CsvWriterState csv_;
};

}  // namespace

std::unique_ptr<FlightOutputAhead> CsvFlightWriter::openFlightAhead(const FlightHeading& heading,
                                                                    const OutputState& channels) {
  auto file = std::make_unique<CsvFileAhead>(work_, csv_);
  if (!file->open(heading, channels)) return nullptr;  // its destructor removes what was made
  return file;
}

std::optional<std::string> CsvFlightWriter::beginFlightAhead(FlightOutputAhead& ahead, const FlightHeading& heading,
                                                             const OutputState& channels) {
  auto* file = dynamic_cast<CsvFileAhead*>(&ahead);
  if (file == nullptr) return FlightConsumer::beginFlightAhead(ahead, heading, channels);
  return file->handOver(csv_, heading, channels);
}

}  // namespace torvix
