/*
 * Feeds small header texts to readHeader and checks what comes out of them: the stored header
 * fields, the flight directory, the column table and the screen rows. The tests go through
 * decodeHeader, which writes R.DAT into the test folder, opens it, reads the header and can hand
 * back the bytes that follow it. Decoder and screen state live in the TestDecoder, so a test that
 * calls decodeHeader twice on the same one sees what a second file inherits from the first.
 */
#include "decoder/config_header.h"

#include <gtest/gtest.h>

#include "decoder/data_file_fixture.h"
#include "support/test_decoder.h"

namespace torvix {
namespace {

using torvix::testing::headerLine;
using torvix::testing::TestDecoder;

// Writes a data file and reads its header; `after` receives the bytes that
// follow the header in the file.
bool decodeHeader(TestDecoder& t, const std::string& bytes, std::string* after = nullptr) {
  // A second call on the same TestDecoder replaces R.DAT but keeps the decoder's header and the
  // screen, which the tests of kept values rely on.
  t.dir.write("R.DAT", bytes);
  t.decoder.dataFile = "R.DAT";
  platform::File file;
  EXPECT_EQ(t.core.files.open(file, "R.DAT", platform::OpenMode::Read), ErrorCode::None);
  const bool complete = readHeader(t.core.errors, t.screen, t.decoder, t.output, file);
  if (after) {
    char rest[64];
    std::size_t got = 0;
    // Reading on from the same open file shows where readHeader left the position. At most 64
    // bytes come back, enough for the two the caller appends.
    EXPECT_EQ(file.read(rest, sizeof rest, got), ErrorCode::None);
    *after = std::string(rest, got);
  }
  return complete;
}

const std::string kFullHeader = headerLine("U,N12345") + headerLine("A,1500,1000,500,450,60,1650,230,90") +
                                headerLine("F,0,75,0,2960,0") + headerLine("T,7,4,103,14,5,0") +
                                headerLine("C,700,1,2,3,283") + headerLine("D,12,3456") +
                                headerLine("D,13,0") + headerLine("L,0");

// The two bytes after the L line must still be unread, since the flight data begins there. Year
// 103 is stored as it stands but shown as 03, and the F line's values are stored without a screen
// row of their own.
TEST(ConfigHeader, StoresEveryLineShowsTheSummaryAndStopsAfterTheLLine) {
  TestDecoder t;
  std::string after;
  ASSERT_TRUE(decodeHeader(t, kFullHeader + "\x01\x02", &after));
  EXPECT_EQ(after, "\x01\x02");
  const DownloadHeader& h = t.decoder.header;
  EXPECT_EQ(h.unitId, "N12345");
  EXPECT_EQ(h.alarmLimits, (std::array<std::uint16_t, 8>{1500, 1000, 500, 450, 60, 1650, 230, 90}));
  EXPECT_EQ(h.fuelFlowTenths, 0);
  EXPECT_EQ(h.fuelMain, 75);
  EXPECT_EQ(h.fuelKFactor, 2960);
  EXPECT_EQ(h.downloadYear, 103);
  EXPECT_EQ(h.modelText, "700");
  EXPECT_EQ(h.versionText, "283");
  EXPECT_EQ(h.versionNumber, 283);
  EXPECT_EQ(h.titleText, "\"QMX-700  V283  Torvix Avionics\"");
  ASSERT_EQ(t.decoder.directory.entries.size(), 2u);
  // Directory lengths count two-byte units: 3456 in the D line becomes 6912 bytes. The entry of
  // length 0 is kept as well, so the directory has two entries.
  EXPECT_EQ(t.decoder.directory.entries[0].lengthBytes, 6912u);
  EXPECT_EQ(t.decoder.directory.entries[1].lengthBytes, 0u);

  EXPECT_EQ(t.row(1), "QMX700  Ver283");
  EXPECT_EQ(t.row(2), "N12345        07/04/03 14:05:00");
  EXPECT_EQ(t.row(3), " Vhi  Vlo  DIF  Chi  CLD  Thi  Ohi  Olo");
  EXPECT_EQ(t.row(4), " 1500  1000  500  450  60  1650  230  90");
  EXPECT_EQ(t.row(5), "");
}

// The model is taken as a number: " 0760" and "760X" count as 760, while "7600" and "76" do not.
// The interval is in the flight header from version 133 for a 760 and from 283 for the others, so
// the cases sit on both sides of each limit. A twin table has 68 rows, a single one 67.
TEST(ConfigHeader, ModelAndVersionDecideTheTableAndTheInterval) {
  struct Case {
    const char* model;
    const char* version;
    bool twin;
    bool intervalInHeader;
  } cases[] = {
      {"760", "132", true, false},  {"760", "133", true, true},    {"700", "282", false, false},
      {"700", "283", false, true},  {" 0760", "133", true, true},  {"760X", "132", true, false},
      {"7600", "133", false, false}, {"76", "283", false, true},
  };
  for (const Case& c : cases) {
    TestDecoder t;
    ASSERT_TRUE(decodeHeader(t, headerLine(std::string("C,") + c.model + ",0,0,0," + c.version) +
                                    headerLine("L,0")));
    const DownloadHeader& h = t.decoder.header;
    EXPECT_EQ(h.isTwinEngine, c.twin) << c.model << " " << c.version;
    EXPECT_EQ(h.intervalInFlightHeader, c.intervalInHeader) << c.model << " " << c.version;
    EXPECT_EQ(t.output.table.rowCount, c.twin ? 68 : 67) << c.model;
  }
}

TEST(ConfigHeader, ABadLineIsReportedAtTheCursorAndStillUsed) {
  TestDecoder t;
  std::string bad = headerLine("C,760,0,0,0,140");
  // The line ends in two line-end characters, so size - 3 is the last checksum character. Flipping
  // its lowest bit gives a different character whatever it was.
  bad[bad.size() - 3] ^= 1;  // wrong low digit
  ASSERT_TRUE(decodeHeader(t, bad + headerLine("L,0")));
  EXPECT_EQ(t.row(1), "ERROR - Bad Line CRC");
  EXPECT_EQ(t.row(2), "QMX760  Ver140");
  EXPECT_TRUE(t.decoder.header.isTwinEngine);
  EXPECT_TRUE(t.decoder.header.intervalInFlightHeader);
}

// Neither line has a checksum, so both are reported and the summary starts at row 3. The fields
// must stop before the carriage return, or it would end up in the unit name and in the title.
TEST(ConfigHeader, TextFieldsOfALineWithoutStarEndBeforeTheLineEnd) {
  TestDecoder t;
  ASSERT_TRUE(decodeHeader(t, "$U,N99\r\n$C,760,0,0,0,133\r\n" + headerLine("L,0")));
  const DownloadHeader& h = t.decoder.header;
  EXPECT_EQ(h.unitId, "N99");
  EXPECT_EQ(h.versionText, "133");
  EXPECT_EQ(h.versionNumber, 133);
  EXPECT_EQ(h.titleText, "\"QMX-760  V133  Torvix Avionics\"");
  EXPECT_EQ(t.row(2), "ERROR - Bad Line CRC");
  EXPECT_EQ(t.row(3), "QMX760  Ver133");
}

// The second header has no U or F line, so those values stay from the first. The directory does
// not add up across files: one entry of 50 x 2 = 100 bytes, not three.
TEST(ConfigHeader, MissingLinesKeepThePreviousValuesAndTheDirectoryRestarts) {
  TestDecoder t;
  ASSERT_TRUE(decodeHeader(t, kFullHeader));
  ASSERT_TRUE(decodeHeader(t, headerLine("T,12,31,99,23,59,0") + headerLine("D,1,50") + headerLine("L,0")));
  const DownloadHeader& h = t.decoder.header;
  EXPECT_EQ(h.unitId, "N12345");
  EXPECT_EQ(h.fuelKFactor, 2960);
  EXPECT_EQ(h.downloadMonth, 12);
  ASSERT_EQ(t.decoder.directory.entries.size(), 1u);
  EXPECT_EQ(t.decoder.directory.entries[0].lengthBytes, 100u);
}

// A refused number does not stop its line: month 300 leaves 7 in place while day 5 is stored, and
// 70000, too large for 16 bits, leaves limit 0 while the next one becomes 1. The D value
// 2147483648 is one more than a signed 32-bit number holds.
TEST(ConfigHeader, NumbersThatDoNotFitKeepTheOldValueAndShowNothing) {
  TestDecoder t;
  ASSERT_TRUE(decodeHeader(t, headerLine("T,7,4,103,14,5,0") + headerLine("L,0")));
  // Clears the first header's rows, so that the rows checked below come from the second reading.
  t.core.screen.clear();
  ASSERT_TRUE(decodeHeader(t, headerLine("T,300,5,103,14,5,0") + headerLine("A,70000,1") +
                                  headerLine("D,1,2147483648") + headerLine("L,0")));
  const DownloadHeader& h = t.decoder.header;
  EXPECT_EQ(h.downloadMonth, 7);
  EXPECT_EQ(h.downloadDay, 5);
  EXPECT_EQ(h.alarmLimits[0], 0);
  EXPECT_EQ(h.alarmLimits[1], 1);
  ASSERT_EQ(t.decoder.directory.entries.size(), 1u);  // counted, left at 0: skipped later
  EXPECT_EQ(t.decoder.directory.entries[0].lengthBytes, 0u);
  EXPECT_EQ(t.row(1).substr(14), "07/05/03 14:05:00");
  EXPECT_EQ(t.row(4), "");
}

TEST(ConfigHeader, AFileEndingBeforeTheLLineStopsWithOneClearLine) {
  // A file without a single good line is no data file at all.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(), "Not a data file: R.DAT"},
      {headerLine("U,N1"), std::string(kDataFileEndsEarly)},
      {headerLine("U,N1") + "$L,0*1", std::string(kDataFileEndsEarly)}};
  for (const auto& [bytes, line] : cases) {
    TestDecoder t;
    EXPECT_FALSE(decodeHeader(t, bytes));
    int shown = 0;
    // Adds one for each row equal to the message, so the test asks for exactly one such row
    // without fixing where it stands.
    for (int r = 1; r <= 24; ++r) shown += t.row(r) == line;
    EXPECT_EQ(shown, 1) << bytes;
    EXPECT_EQ(t.row(2), "") << bytes;  // no header summary
    EXPECT_EQ(t.core.errors.fileFailures, 1) << bytes;
  }
}

// A file that is not a data file stops after 1000 bad lines in a row,
// however long it is; fewer, followed by a real header, are just bad lines.
TEST(ConfigHeader, ThousandBadLinesInARowMeanNotADataFile) {
  // Counts the messages as their lines end, because a thousand of them scroll off the screen long
  // before the test could read them.
  struct CountingObserver : platform::ScreenObserver {
    const platform::Screen* screen = nullptr;
    int badLines = 0;
    void lineEnded(int row) override { badLines += screen->rowTextTrimmed(row) == "ERROR - Bad Line CRC"; }
  };
  // A good line restarts the count: 999 bad lines, a good U line, 998 more and a bad L line make
  // 1998 messages but no run of 1000, and the bad L line still ends the header. With 999 after the
  // U line, the L line is the thousandth and the file is refused.
  const struct {
    const char* legend;
    std::string bytes;
    bool complete;
    int badLines;
  } cases[] = {
      {"bare line feeds", std::string(200'000, '\n'), false, kMaxBadHeaderLinesInARow},
      {"999 bad lines, then a header", std::string(999, '\n') + kFullHeader, true, 999},
      {"the count starts again after a good line", std::string(999, '\n') + headerLine("U,N1") +
       std::string(998, '\n') + "$L,0*1\n", true, 999 + 998 + 1},
      {"the L line is the thousandth bad one", headerLine("U,N1") + std::string(999, '\n') + "$L,0*1\n", false,
       kMaxBadHeaderLinesInARow},
  };
  for (const auto& c : cases) {
    TestDecoder t;
    CountingObserver counter;
    counter.screen = &t.core.screen;
    t.core.screen.setObserver(&counter);
    EXPECT_EQ(decodeHeader(t, c.bytes), c.complete) << c.legend;
    // The counter is destroyed before the screen's owner, so the screen must let go of it first.
    t.core.screen.setObserver(nullptr);
    EXPECT_EQ(counter.badLines, c.badLines) << c.legend;
    EXPECT_EQ(t.core.errors.fileFailures, c.complete ? 0 : 1) << c.legend;
    if (!c.complete) {
      EXPECT_EQ(t.row(24), "Not a data file: R.DAT") << c.legend;
    }
  }
}

// Line n carries length n + 1, so the last entry kept, number 128, has 129 x 2 = 258 bytes.
// Reading still succeeds, but the two flights left out count as one file failure.
TEST(ConfigHeader, FlightsBeyondTheDirectoryAreLeftOutAndSaidSo) {
  TestDecoder t;
  std::string bytes;
  for (int n = 0; n < kMaxFlights + 2; ++n) bytes += headerLine("D," + std::to_string(n) + "," + std::to_string(n + 1));
  ASSERT_TRUE(decodeHeader(t, bytes + headerLine("L,0")));
  const auto& entries = t.decoder.directory.entries;
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kMaxFlights));
  EXPECT_EQ(entries.back().lengthBytes, 2u * kMaxFlights);
  EXPECT_EQ(t.row(4), "Only the first 129 flights are decoded; 2 left out");
  EXPECT_EQ(t.core.errors.fileFailures, 1) << "flights left out fail the file";
}

}  // namespace
}  // namespace torvix
