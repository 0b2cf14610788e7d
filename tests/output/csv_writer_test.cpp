#include "output/csv_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "output/text_formats.h"
#include "support/test_program.h"

namespace torvix {
namespace {

using testing::TestProgram;

constexpr int kE1 = 2, kOat = 25, kBat = 28, kFf = 29, kUsd = 30, kMap = 32, kMark = 35;

TEST(NumberText, WholeNumbersAndTenths) {
  const std::pair<std::int64_t, const char*> whole[] = {
      {240, "240"},     {-12, "-12"},     {0, "0"},           {9, "9"},         {10, "10"},
      {99, "99"},       {100, "100"},     {1000, "1000"},     {9999, "9999"},   {-9999, "-9999"},
      {10000, "10000"}, {-10000, "-10000"}, {-2147483648LL, "-2147483648"},
      {INT64_MIN, "-9223372036854775808"}};
  for (auto [n, text] : whole) EXPECT_EQ(numberText(n), text);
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

struct CsvWriter : ::testing::Test {
  TestProgram t;
  Program& p = t.program;
  OutputState& out = p.output;

  // Flight 12 of a single-engine unit: E1, BAT, OAT, the fuel pair and MAP
  // besides the always-present columns.
  void SetUp() override {
    DownloadHeader& header = p.decoder.header;
    header.titleText = "\"QMX-700  V3.20  Maker\"";
    header.unitId = "N12345";
    header.fuelFlowTenths = 0;
    header.fuelUnitCode = 2;
    FlightHeader& flight = p.decoder.flight;
    flight.flightNumber = 12;
    flight.month = 7;
    flight.day = 4;
    flight.year = 99;
    flight.hour = 10;
    flight.minute = 23;
    flight.second = 45;
    flight.channelFlags = (1u << 0) | (1u << 2) | (1u << 25) | (1u << 27) | (1u << 30);
    loadChannelTable(p);
    prepareColumns(p);
    p.naming.fileNameSuffix = "A";
    p.shared.engineTempUnit = "F";
    p.shared.oatTempUnit = "C";
    p.shared.recordIntervalSeconds = 6;
    startClock();
    ASSERT_EQ(p.files.open(out.flightFile, "F00012A.CSV", platform::OpenMode::ReadWrite), ErrorCode::None);
  }
  void startClock() {
    p.shared.clockHour = 10;
    p.shared.clockMinute = 23;
    p.shared.clockSecond = 45;
    p.decoder.rowsWritten = 0;
  }
  void writeRows(int rows) {
    for (; rows > 0; rows -= 255) writeCsvRows(p, static_cast<std::uint8_t>(rows > 255 ? 255 : rows));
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
  writeCsvHeader(p);
  finishCsvFile(p, 0);
  EXPECT_EQ(fileText(),
            "\"Torvix     07-02-2003\"\r\n"
            "\"QMX-700  V3.20  Maker\"\r\n"
            "\"Aircraft Number N12345\"\r\n"
            "\"Flight #12A  07/04/99  10:23:45\"\r\n"
            "\"Eng Deg F     OAT Deg C     F/F PPH\"\r\n"
            "\"Duration  -0.00 Hours     Interval  6 Seconds\"\r\n"
            "\"TIME\",\"E1\",\"DIF\",\"CLD\",\"OAT\",\"BAT\",\"FF\",\"USD\",\"MAP\",\"MARK\"\r\n");
  EXPECT_EQ(out.durationPosition, fileText().find("Duration ") + 9);
  EXPECT_EQ(out.flightDurationText[0], " -0.00 Hours");  // no rows: minus one interval
  EXPECT_FALSE(out.flightFile.isOpen());
}

TEST_F(CsvWriter, FuelLabelNamesTheUnitOnlyWhenFuelIsRecorded) {
  EXPECT_EQ(fuelLabel(true, 0), "     F/F GPH");
  EXPECT_EQ(fuelLabel(true, 3), "     F/F KPH");
  EXPECT_EQ(fuelLabel(true, 4), "  ");
  EXPECT_EQ(fuelLabel(false, 0), "  ");
}

TEST_F(CsvWriter, RepeatedRowsRunAtSuccessiveTimesBeforeTheNewRow) {
  writeCsvHeader(p);
  writeCsvRows(p, 3);
  out.outputColumns[kE1].value = 370;
  writeCsvRows(p, 1);
  EXPECT_EQ(p.decoder.rowsWritten, 4u);
  out.outputColumns[kE1].value = -5;  // a longer cell, then a column gone
  writeCsvRows(p, 1);
  out.outputColumns[kOat].isPresent = false;
  writeCsvRows(p, 1);
  finishCsvFile(p, 0);
  EXPECT_EQ(line(12), "\"10:24:09\",-5,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(13), "\"10:24:15\",-5,0,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(8), "\"10:23:45\",240,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(9), "\"10:23:51\",240,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(10), "\"10:23:57\",240,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(line(11), "\"10:24:03\",370,0,240,240,24,24,24,24,\"S\"");
  EXPECT_EQ(fileText().size(), fileText().rfind("\r\n") + 2);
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
  writeCsvHeader(p);
  for (const Case& c : cases) {
    prepareColumns(p);
    p.decoder.header.fuelFlowTenths = c.fuelFlowTenths;
    out.outputColumns[c.column].value = c.value;
    out.outputColumns[c.column].isNotAvailable = c.notAvailable;
    writeCsvRows(p, 1);
  }
  finishCsvFile(p, 0);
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
    TestProgram fresh;
    Program& q = fresh.program;
    q.decoder.flight = p.decoder.flight;
    q.shared.recordIntervalSeconds = c.interval;
    loadChannelTable(q);
    prepareColumns(q);
    ASSERT_EQ(q.files.open(q.output.flightFile, "F1.CSV", platform::OpenMode::ReadWrite), ErrorCode::None);
    writeCsvHeader(q);
    for (std::uint32_t rows = c.rows; rows > 0; rows -= rows > 200 ? 200 : rows) {
      writeCsvRows(q, static_cast<std::uint8_t>(rows > 200 ? 200 : rows));
    }
    finishCsvFile(q, 5);
    const std::string text = fresh.dir.read("F1.CSV");
    const std::size_t start = text.find("\"Duration");
    EXPECT_EQ(text.substr(start, text.find("\r\n", start) - start), c.line6);
    EXPECT_EQ(q.output.flightDurationText[5], c.duration);
    EXPECT_EQ(text.size(), text.rfind("\r\n") + 2);
  }
}

TEST_F(CsvWriter, RowCapStopsTheCallAndTheRecordStillGetsItsOwnRow) {
  writeCsvHeader(p);
  p.decoder.rowsWritten = kMaxCsvRows - 2;
  writeCsvRows(p, 5);  // copies: 64 999, 65 000, 65 001, then the call stops
  EXPECT_EQ(p.decoder.rowsWritten, kMaxCsvRows + 1);
  EXPECT_EQ(p.decoder.cursor.endOfData, EndOfData::AtRecordBoundary);
  writeCsvRows(p, 1);  // the record's own row
  EXPECT_EQ(p.decoder.rowsWritten, kMaxCsvRows + 2);
  finishCsvFile(p, 0);
  EXPECT_EQ(line(11).substr(0, 10), "\"10:24:03\"");  // four rows, the fourth 18 s on
  EXPECT_EQ(line(12), "");

  // The widest duration the cap allows still fits the heading's room.
  TestProgram fresh;
  Program& q = fresh.program;
  q.shared.recordIntervalSeconds = 65535;
  loadChannelTable(q);
  prepareColumns(q);
  ASSERT_EQ(q.files.open(q.output.flightFile, "F2.CSV", platform::OpenMode::ReadWrite), ErrorCode::None);
  writeCsvHeader(q);
  q.output.flightFile.flush();
  const std::size_t before = fresh.dir.read("F2.CSV").size();
  q.decoder.rowsWritten = kMaxCsvRows + 2;
  finishCsvFile(q, 0);
  const std::string text = fresh.dir.read("F2.CSV");
  EXPECT_EQ(text.size(), before);
  EXPECT_NE(text.find("\"Duration 1183289.04 Hours Interval  65535 Seconds\""), std::string::npos);
}

TEST_F(CsvWriter, FinishingWithoutAnOpenFileTouchesNothing) {
  writeCsvHeader(p);
  writeCsvRows(p, 2);
  finishCsvFile(p, 0);
  const std::string finished = fileText();

  // The next flight is abandoned before its file is opened.
  startClock();
  out.flightDurationText[1] = "earlier";
  writeCsvHeader(p);
  writeCsvRows(p, 1);
  finishCsvFile(p, 1);
  EXPECT_EQ(fileText(), finished);
  EXPECT_EQ(out.flightDurationText[1], "earlier");
  EXPECT_EQ(out.flightDurationText[0], "  0.00 Hours");
}

}  // namespace
}  // namespace torvix
