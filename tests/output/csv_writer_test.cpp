#include "output/csv_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "core/core_state.h"
#include "output/channel_columns.h"
#include "output/text_formats.h"
#include "support/test_core.h"

namespace torvix {
namespace {

using testing::TestCore;

constexpr int kE1 = 2, kOat = 25, kBat = 28, kFf = 29, kUsd = 30, kMap = 32, kMark = 35;

TEST(NumberText, WholeNumbersAndTenths) {
  const std::pair<std::int64_t, const char*> whole[] = {
      {240, "240"},     {-12, "-12"},     {0, "0"},           {9, "9"},         {10, "10"},
      {99, "99"},       {100, "100"},     {1000, "1000"},     {9999, "9999"},   {-9999, "-9999"},
      {10000, "10000"}, {-10000, "-10000"}, {-2147483648LL, "-2147483648"},
      {INT64_MIN, "-9223372036854775808"}};
  for (auto [n, text] : whole) EXPECT_EQ(plainNumberText(n), text);
  const std::pair<std::int64_t, const char*> tenths[] = {
      {126, "12.6"}, {5, ".5"},   {-3, "-.3"}, {120, "12"}, {-120, "-12"}, {0, "0"}, {100, "10"},
      {-2147483648LL, "-214748364.8"}};
  for (auto [n, text] : tenths) EXPECT_EQ(tenthsText(n), text) << n;
}

TEST(DateAndTimeText, LastTwoDigitsWithALeadingZero) {
  EXPECT_EQ(formatDate(7, 4, 99), "07/04/99");
  EXPECT_EQ(formatDate(12, 31, 100), "12/31/00");
  EXPECT_EQ(formatClockTime(9, 5, 62), "09:05:62");
  EXPECT_EQ(formatClockTime(255, 0, 0), "55:00:00");
}

TEST(HoursText, RoundsHalvesAwayFromZeroInEitherPicture) {
  struct Case {
    std::int64_t seconds;
    HoursPicture picture;
    const char* text;
  };
  const Case cases[] = {
      {0, HoursPicture::Duration, "  0.00"},       {3600, HoursPicture::Duration, "  1.00"},
      {450, HoursPicture::Duration, "  0.13"},     {1782, HoursPicture::Duration, "  0.50"},
      {449, HoursPicture::Duration, "  0.12"},     {-6, HoursPicture::Duration, " -0.00"},
      {-450, HoursPicture::Duration, " -0.13"},    {3600000, HoursPicture::Duration, "1000.00"},
      {359999964, HoursPicture::Duration, "99999.99"}, {0, HoursPicture::Progress, " 0.00"},
      {36000, HoursPicture::Progress, "10.00"},    {360000, HoursPicture::Progress, "100.00"},
      {-6, HoursPicture::Progress, "-0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(hoursText(c.seconds, c.picture), c.text) << c.seconds;
}

// Hands rows to the writer the way the decoder's flight loop does: numbered
// from 1, each one record interval after the one before, and the rest of
// the call dropped once the writer asks for the flight to end.
struct RowFeeder {
  std::uint32_t rowsWritten = 0;
  std::uint8_t hour = 0, minute = 0, second = 0;
  std::uint16_t intervalSeconds = 6;

  // True when the writer asked for the flight to end.
  bool feed(const FileWork& work, CsvWriterState& csv, const OutputState& channels, std::uint32_t count) {
    for (std::uint32_t n = 0; n < count; ++n) {
      const RowOutcome outcome = writeCsvRow(work, csv, DecodedRow{rowsWritten + 1, hour, minute, second, channels});
      const unsigned seconds = (hour * 3600u + minute * 60u + second + intervalSeconds) % 86400u;
      hour = static_cast<std::uint8_t>(seconds / 3600);
      minute = static_cast<std::uint8_t>(seconds / 60 % 60);
      second = static_cast<std::uint8_t>(seconds % 60);
      ++rowsWritten;
      if (outcome == RowOutcome::EndFlight) return true;
    }
    return false;
  }
  FlightEnd end(int flightIndex) const {
    FlightEnd end;
    end.flightIndex = flightIndex;
    end.rows = rowsWritten;
    end.intervalSeconds = intervalSeconds;
    return end;
  }
};

// E1, BAT, OAT, the fuel pair and MAP besides the always-present columns.
constexpr std::uint32_t kFlags = (1u << 0) | (1u << 2) | (1u << 25) | (1u << 27) | (1u << 30);

// A writer with a folder of its own.
struct Writer {
  TestCore t;
  OutputState out;
  CsvWriterState csv;
  RowFeeder rows;

  Writer(std::uint16_t intervalSeconds, const std::string& fileName) {
    loadChannelTable(out, false);
    prepareColumns(out, kFlags);
    rows.intervalSeconds = intervalSeconds;
    EXPECT_EQ(t.core.files.open(csv.flightFile, fileName, platform::OpenMode::ReadWrite), ErrorCode::None);
  }
};

struct CsvWriter : ::testing::Test {
  TestCore t;
  CoreState& core = t.core;
  OutputState out;
  CsvWriterState csv;
  FlightHeading heading;
  RowFeeder rows;

  // Flight 12 of a single-engine unit, its file named with suffix "A".
  void SetUp() override {
    heading.flightIndex = 0;
    heading.dataFileName = "R990704.DAT";
    heading.titleText = "\"QMX-700  V3.20  Maker\"";
    heading.unitId = "N12345";
    heading.flight.flightNumber = 12;
    heading.flight.month = 7;
    heading.flight.day = 4;
    heading.flight.year = 99;
    heading.flight.hour = 10;
    heading.flight.minute = 23;
    heading.flight.second = 45;
    heading.flight.intervalSeconds = 6;
    heading.engineTempUnit = "F";
    heading.oatTempUnit = "C";
    heading.fuelUnitCode = 2;
    heading.fuelFlowTenths = 0;
    loadChannelTable(out, false);
    prepareColumns(out, kFlags);
    startClock();
    ASSERT_EQ(core.files.open(csv.flightFile, "F00012A.CSV", platform::OpenMode::ReadWrite), ErrorCode::None);
  }
  void startClock() {
    rows = RowFeeder{};
    rows.hour = 10;
    rows.minute = 23;
    rows.second = 45;
    rows.intervalSeconds = heading.flight.intervalSeconds;
  }
  void writeHeader() { writeCsvHeader(core.fileWork(), csv, heading, out, "A"); }
  bool writeRows(std::uint32_t count) { return rows.feed(core.fileWork(), csv, out, count); }
  void finish(int flightIndex) { finishCsvFile(core.fileWork(), csv, rows.end(flightIndex)); }
  // Changes a column by hand, as the record decoder would.
  void setColumn(int column, std::int32_t value, bool notAvailable = false) {
    out.outputColumns[column].value = value;
    out.outputColumns[column].isNotAvailable = notAvailable;
    ++out.valuesVersion;
  }
  std::string fileText() { return t.dir.read("F00012A.CSV"); }
  // Line n (from 1) of the file, without its line end.
  std::string line(int n) {
    std::string text = fileText();
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
  }
};

TEST_F(CsvWriter, HeadingLinesByteForByte) {
  writeHeader();
  finish(0);
  EXPECT_EQ(fileText(),
            "\"Torvix     07-02-2003\"\r\n"
            "\"QMX-700  V3.20  Maker\"\r\n"
            "\"Aircraft Number N12345\"\r\n"
            "\"Flight #12A  07/04/99  10:23:45\"\r\n"
            "\"Eng Deg F     OAT Deg C     F/F PPH\"\r\n"
            "\"Duration  -0.00 Hours     Interval  6 Seconds\"\r\n"
            "\"TIME\",\"E1\",\"DIF\",\"CLD\",\"OAT\",\"BAT\",\"FF\",\"USD\",\"MAP\",\"MARK\"\r\n");
  EXPECT_EQ(csv.durationPosition, fileText().find("Duration ") + 9);
  EXPECT_EQ(csv.flightDurationText[0], " -0.00 Hours");  // no rows: minus one interval
  EXPECT_FALSE(csv.flightFile.isOpen());
}

TEST_F(CsvWriter, AFixedDateTakesThePlaceOfToday) {
  csv.fixedDate = platform::LocalDateTime{2018, 12, 19, 0, 0, 0};
  writeHeader();
  finish(0);
  EXPECT_EQ(line(1), "\"Torvix     12-19-2018\"");
}

TEST_F(CsvWriter, FuelLabelNamesTheUnitOnlyWhenFuelIsRecorded) {
  EXPECT_EQ(fuelLabel(true, 0), "     F/F GPH");
  EXPECT_EQ(fuelLabel(true, 3), "     F/F KPH");
  EXPECT_EQ(fuelLabel(true, 4), "  ");
  EXPECT_EQ(fuelLabel(false, 0), "  ");
}

TEST_F(CsvWriter, RepeatedRowsRunAtSuccessiveTimesBeforeTheNewRow) {
  writeHeader();
  writeRows(3);
  setColumn(kE1, 370);
  writeRows(1);
  EXPECT_EQ(rows.rowsWritten, 4u);
  setColumn(kE1, -5);  // a longer cell, then a column gone
  writeRows(1);
  out.outputColumns[kOat].isPresent = false;
  ++out.valuesVersion;
  writeRows(1);
  finish(0);
  EXPECT_EQ(line(12), "\"10:24:09\",-5,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(13), "\"10:24:15\",-5,0,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(8), "\"10:23:45\",240,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(9), "\"10:23:51\",240,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(10), "\"10:23:57\",240,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(11), "\"10:24:03\",370,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(fileText().size(), fileText().rfind("\r\n") + 2);
}

// The row keeps its layout of cells only while the columns stay as they
// were set up: a channel set up anew between rows has its cell in the next.
TEST_F(CsvWriter, ColumnsSetUpAnewBetweenRowsShowInTheNextRow) {
  writeHeader();
  writeRows(1);
  prepareColumns(out, kFlags | (1u << 3));  // and E2
  writeRows(1);
  finish(0);
  const auto commas = [](const std::string& text) { return std::count(text.begin(), text.end(), ','); };
  EXPECT_EQ(commas(line(9)), commas(line(8)) + 1) << line(8) << " / " << line(9);
}

TEST_F(CsvWriter, ColumnsAreWrittenByTheirCode) {
  struct Case {
    const char* legend;
    int column;
    std::int32_t value;
    bool notAvailable;
    std::uint8_t fuelFlowTenths;
    std::string text;
  };
  const Case cases[] = {
      {"BAT in tenths", kBat, 5, false, 0, ".5"},
      {"BAT 12.6", kBat, 126, false, 0, "12.6"},
      {"MAP below zero", kMap, -3, false, 0, "-.3"},
      {"OAT whole", kOat, -12, false, 0, "-12"},
      {"fuel in tenths", kFf, 123, false, 0, "12.3"},
      {"fuel whole when not in tenths", kFf, 123, false, 1, "123"},
      {"MARK set", kMark, 240, false, 0, "\"S\""},
      {"MARK clear", kMark, 0, false, 0, "\"\""},
      {"MARK not available", kMark, 240, true, 0, "\"NA\""},
      {"fuel not available", kUsd, 240, true, 0, "\"NA\""},
  };
  writeHeader();
  for (const Case& c : cases) {
    prepareColumns(out, kFlags);
    csv.fuelFlowTenths = c.fuelFlowTenths;  // what the heading of a flight hands the writer
    setColumn(c.column, c.value, c.notAvailable);
    writeRows(1);
  }
  finish(0);
  const std::string heading = line(7);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The cell of the column: count its place in the heading.
    const std::string label = out.outputColumns[c.column].header;
    const auto place = std::count(heading.begin(), heading.begin() + heading.find(label), ',');
    std::string row = line(8 + static_cast<int>(i)) + ",";
    std::size_t start = 0;
    for (long k = 0; k < place; ++k) start = row.find(',', start) + 1;
    EXPECT_EQ(row.substr(start, row.find(',', start) - start), c.text) << c.legend;
  }
}

// Cells are rewritten in place while their width holds and the row is put
// together again when it changes; short values take a faster formatter
// than long ones. Whatever the path, each cell reads as the number texts
// write the value, and so does every cell beside it.
TEST_F(CsvWriter, EveryValueReadsAsItsNumberTextWhateverItsWidth) {
  std::vector<std::int32_t> values{0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 99999, 100000, 2147483647,
                                   -2147483647 - 1};
  for (std::int32_t v = -100010; v <= 100010; v += 7) values.push_back(v);
  writeHeader();
  for (std::size_t i = 0; i < values.size(); ++i) {
    setColumn(kE1, values[i]);
    setColumn(kBat, values[values.size() - 1 - i]);
    writeRows(1);
  }
  finish(0);
  std::istringstream text(fileText());
  std::string row;
  for (int n = 0; n < 7; ++n) std::getline(text, row);
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(std::getline(text, row)) << i;
    std::vector<std::string> cells;
    std::istringstream fields(row.substr(0, row.size() - 1));  // without the CR
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 10u) << row;
    EXPECT_EQ(cells[1], plainNumberText(values[i])) << row;
    EXPECT_EQ(cells[5], tenthsText(values[values.size() - 1 - i])) << row;
    EXPECT_EQ(cells[2] + cells[3] + cells[4] + cells[6] + cells[7] + cells[8] + cells[9], "0240240242424\"S\"") << row;
  }
}

TEST_F(CsvWriter, DurationIsPatchedIntoLineSixWhichKeepsItsLength) {
  struct Case {
    std::uint16_t interval;
    std::uint32_t rows;
    const char* line6;
    const char* duration;
  };
  const Case cases[] = {
      {6, 1, "\"Duration   0.00 Hours     Interval  6 Seconds\"", "  0.00 Hours"},
      {6, 601, "\"Duration   1.00 Hours     Interval  6 Seconds\"", "  1.00 Hours"},
      {36000, 101, "\"Duration 1000.00 Hours    Interval  36000 Seconds\"", "1000.00 Hours"},
  };
  for (const Case& c : cases) {
    Writer w(c.interval, "F1.CSV");
    FlightHeading h = heading;
    h.flight.intervalSeconds = c.interval;
    writeCsvHeader(w.t.core.fileWork(), w.csv, h, w.out, "");
    w.rows.feed(w.t.core.fileWork(), w.csv, w.out, c.rows);
    finishCsvFile(w.t.core.fileWork(), w.csv, w.rows.end(5));
    const std::string text = w.t.dir.read("F1.CSV");
    const std::size_t start = text.find("\"Duration");
    EXPECT_EQ(text.substr(start, text.find("\r\n", start) - start), c.line6);
    EXPECT_EQ(w.csv.flightDurationText[5], c.duration);
    EXPECT_EQ(text.size(), text.rfind("\r\n") + 2);
  }
}

TEST_F(CsvWriter, RowCapStopsTheCallAndTheRecordStillGetsItsOwnRow) {
  writeHeader();
  rows.rowsWritten = kMaxFlightRows - 2;
  // Copies 64 999, 65 000, 65 001, then the writer asks for the end.
  EXPECT_TRUE(writeRows(5));
  EXPECT_EQ(rows.rowsWritten, kMaxFlightRows + 1);
  writeRows(1);  // the record's own row
  EXPECT_EQ(rows.rowsWritten, kMaxFlightRows + 2);
  finish(0);
  EXPECT_EQ(line(11).substr(0, 10), "\"10:24:03\"");  // four rows, the fourth 18 s on
  EXPECT_EQ(line(12), "");

  // The widest duration the cap allows still fits the heading's room.
  Writer w(65535, "F2.CSV");
  FlightHeading h;
  h.flight.intervalSeconds = 65535;
  writeCsvHeader(w.t.core.fileWork(), w.csv, h, w.out, "");
  ASSERT_EQ(w.csv.flightFile.flush(), ErrorCode::None);
  const std::size_t before = w.t.dir.read("F2.CSV").size();
  w.rows.rowsWritten = kMaxFlightRows + 2;
  finishCsvFile(w.t.core.fileWork(), w.csv, w.rows.end(0));
  const std::string text = w.t.dir.read("F2.CSV");
  EXPECT_EQ(text.size(), before);
  EXPECT_NE(text.find("\"Duration 1183289.04 Hours Interval  65535 Seconds\""), std::string::npos);
}

TEST_F(CsvWriter, FinishingWithoutAnOpenFileTouchesNothing) {
  writeHeader();
  writeRows(2);
  finish(0);
  const std::string finished = fileText();

  // The next flight is abandoned before its file is opened.
  startClock();
  csv.flightDurationText[1] = "earlier";
  writeHeader();
  writeRows(1);
  finish(1);
  EXPECT_EQ(fileText(), finished);
  EXPECT_EQ(csv.flightDurationText[1], "earlier");
  EXPECT_EQ(csv.flightDurationText[0], "  0.00 Hours");
}

}  // namespace
}  // namespace torvix
