// Whole decodings of simulated data files: what the simulator encodes, the
// decoder gives back, with the screen lines, files and summary around it.
#include "decoder/extract_flights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "core/core_state.h"
#include "core/errors.h"
#include "decoder/decode_data_file.h"
#include "output/flight_consumer.h"
#include "output/text_formats.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"
#include "support/interrupt.h"
#include "support/test_decoder.h"

namespace torvix {
namespace {

using torvix::testing::TestDecoder;

// Splits at every comma and leaves the quotes on the cells, so it suits lines with no comma inside
// quotes. An empty cell after a final comma would be lost; a row ending in \"\" still gives its
// last cell.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  return cells;
}

// Splits at CR LF. A last line without a line end still counts, while a final line end adds no
// empty line, so empty text gives no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Writes a value held in tenths without a leading zero or a needless decimal: 124 gives 12.4, 300
// gives 30, -5 gives -.5 and 0 gives 0. Widening to 64 bits first lets the smallest 32-bit value
// have a magnitude.
std::string tenths(std::int32_t v) {
  std::string sign = v < 0 ? "-" : "";
  std::int64_t m = std::abs(static_cast<std::int64_t>(v));
  std::string whole = m / 10 == 0 ? "" : std::to_string(m / 10);
  if (m % 10 == 0) return m == 0 ? "0" : sign + whole;
  return sign + whole + "." + std::to_string(m % 10);
}

// The CSV text a decoder must write for a channel state.
std::string expectedCell(const std::string& label, const sim::ChannelState& state, std::uint8_t fuelFlowTenths) {
  // Must come before the label is looked at: a channel marked not available prints as NA whatever
  // its kind.
  if (state.notAvailable) return "\"NA\"";
  auto ends = [&](const char* suffix) {
    // The length test comes first because the subtraction is unsigned and would wrap for a label
    // shorter than the suffix.
    return label.size() >= std::strlen(suffix) && label.compare(label.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
  };
  if (label == "BAT" || ends("MAP")) return tenths(state.value);
  // The file's fuel flow setting decides how the number is read: with 0 a value of 124 is in
  // tenths and prints as 12.4, otherwise it prints whole as 124.
  if (ends("FF") || ends("USD")) return fuelFlowTenths == 0 ? tenths(state.value) : std::to_string(state.value);
  if (label == "MARK") return state.value != 0 ? "\"S\"" : "\"\"";
  return std::to_string(state.value);
}

// The exhaust spread of a group, as the decoder computes it.
std::int32_t spread(const std::map<std::string, sim::ChannelState, std::less<>>& row, const std::string& prefix) {
  // The starting values lie at opposite ends, so the first reading between -40 and 9999 becomes
  // both low and high, and a single reading gives a spread of 0.
  std::int32_t low = 9999, high = -40;
  bool any = false;
  for (const auto& [label, state] : row) {
    // A label belongs to the group when it is the prefix plus exactly one character: prefix E
    // takes E1, and LE takes LE1 but not LE. Readings marked not available are left out of the
    // spread.
    if (label.rfind(prefix, 0) != 0 || label.size() != prefix.size() + 1 || state.notAvailable) continue;
    low = std::min(low, state.value);
    high = std::max(high, state.value);
    any = true;
  }
  return any && high - low > 0 ? high - low : 0;
}

void writeDataFile(TestDecoder& t, const std::string& name, const sim::DataFile& file) {
  std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  t.dir.write(name, std::string(bytes.begin(), bytes.end()));
}

bool decode(TestDecoder& t, const std::string& name) { return t.decode(name); }

// Gives the first of the 25 rows that contains the text, or 0 when none does. Rows count from 1,
// so 0 can stand for "not shown".
int rowHolding(const TestDecoder& t, const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (t.row(r).find(text) != std::string::npos) return r;
  return 0;
}

// Every row of every flight, every channel and both spreads, for seeds of
// single and twin-engine files.
TEST(DecodeRoundTrip, SimulatedFlightsDecodeBackToTheirValues) {
  // Seeds 3, 6, 9 and 12 make twin-engine files, and seeds 1, 5 and 9 set the fuel flow flag, so
  // seed 9 covers both together.
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    const bool twin = seed % 3 == 0;
    TestDecoder t;
    sim::RealisticFileOptions options;
    options.seed = seed;
    options.flights = 2;
    options.twin = twin;
    sim::DataFile file = sim::realisticDataFile(options);
    if (seed % 4 == 1) file.fuelFlowTenths = 1;
    writeDataFile(t, "R.DAT", file);
    ASSERT_TRUE(decode(t, "R.DAT")) << seed;

    for (std::size_t f = 0; f < file.flights.size(); ++f) {
      const auto& flight = std::get<sim::Flight>(file.flights[f]);
      // The flight's rows list what changes; resolveRows turns them into the full state of each
      // row, which is what a CSV line shows.
      const auto expected = sim::resolveRows(flight);
      const std::string csvName = t.core.naming.flightFileName[f];
      ASSERT_FALSE(csvName.empty()) << "seed " << seed << " flight " << f;
      const std::vector<std::string> lines = linesOf(t.dir.read(csvName));
      // Six lines of heading text and the line of column names come before the rows, hence 7 and
      // the index 6 below. Stopping here on a wrong count keeps the indexing that follows within
      // the lines.
      ASSERT_EQ(lines.size(), 7 + expected.size()) << "seed " << seed << " flight " << f;
      const std::vector<std::string> headings = splitCsv(lines[6]);
      for (std::size_t r = 0; r < expected.size(); ++r) {
        const std::vector<std::string> cells = splitCsv(lines[7 + r]);
        ASSERT_EQ(cells.size(), headings.size()) << lines[7 + r];
        // Starts at 1 because cell 0 is the time, which has no channel to compare with.
        for (std::size_t c = 1; c < headings.size(); ++c) {
          const std::string label = headings[c].substr(1, headings[c].size() - 2);
          std::string want;
          // The spreads are columns without a channel in the simulated rows, so they are worked
          // out again from the exhaust readings: from the LE group for a twin and from the E group
          // for a single engine.
          if (label == "DIF" || label == "LDIF") {
            want = std::to_string(spread(expected[r], twin ? "LE" : "E"));
          } else if (label == "RDIF") {
            want = std::to_string(spread(expected[r], "RE"));
          } else {
            auto it = expected[r].find(label);
            ASSERT_NE(it, expected[r].end()) << label;
            want = expectedCell(label, it->second, file.fuelFlowTenths);
          }
          ASSERT_EQ(cells[c], want) << "seed " << seed << " flight " << f << " row " << r << " " << label;
        }
      }
    }
  }
}

// E1 rises by one in each row, so no row is a repeat of the one before, and BAT 124 is written as
// 12.4. C1 is flagged in the header but given no value here; the CSV lines expected further down
// show it as 240.
sim::Flight smallFlight(std::uint16_t number, std::size_t rows) {
  sim::Flight flight;
  flight.header = sim::makeHeader(number, sim::channelFlagsFor({"E1", "C1", "BAT"}, sim::Engines::Single));
  for (std::size_t i = 0; i < rows; ++i) flight.rows.push_back({{"E1", 300 + static_cast<int>(i)}, {"BAT", 124}});
  return flight;
}

TEST(ExtractFlights, ScreenLinesFilesAndSummaryOfAGoodFlight) {
  TestDecoder t;
  sim::DataFile file;
  // An even length, so that the flight ends exactly after its last record.
  std::size_t rows = 3;
  while (sim::encodeFlight(smallFlight(12, rows)).bytes.size() % 2 != 0) ++rows;
  file.flights.push_back(smallFlight(12, rows));
  writeDataFile(t, "R990704.DAT", file);
  ASSERT_TRUE(decode(t, "R990704.DAT"));
  const int row = rowHolding(t, "Flt# 12 - ");
  ASSERT_GT(row, 0);
  const std::string line = t.row(row);
  // The flight line has fixed columns, counted from 0 here: name at 12, date at 24, time at 33,
  // duration at 43 and percentage at 56.
  EXPECT_EQ(line.substr(12, 10), "F00012.CSV");
  EXPECT_EQ(line.substr(24, 8), "08/15/18");
  EXPECT_EQ(line.substr(33, 8), "11:16:58");
  // (rows - 1) x 6 s in hundredths of an hour, halves rounded up.
  const std::string hours = "0.0" + std::to_string(((rows - 1) * 600 + 1800) / 3600);
  // Three rows span 12 seconds: (2 x 600 + 1800) / 3600 is 0 in whole numbers, so 0.00. Four rows
  // span 18 seconds: 3600 / 3600 is 1, so 0.01.
  EXPECT_EQ(line.substr(43, 11), " " + hours + " Hours");
  EXPECT_EQ(line.substr(56), " 100") << "the whole flight was read";
  EXPECT_TRUE(t.dir.exists("F00012.CSV"));
  EXPECT_EQ(t.dir.read("R990704.TXT"),
            "Flt# 12 - F00012.CSV   " + hours + " Hours  08/15/18 11:16:58   Interval 6 Sec\r\n");
}

TEST(ExtractFlights, BadFlightHeaderIsReportedAndSkippedAndTheNextFlightFound) {
  TestDecoder t;
  sim::DataFile file;
  sim::Flight bad = smallFlight(7, 3);
  bad.header.checksum = 37;
  file.flights.push_back(bad);
  file.flights.push_back(smallFlight(8, 2));
  writeDataFile(t, "R.DAT", file);
  // A refused flight header does not make the decoding a failure, unlike an output file that
  // cannot be made.
  ASSERT_TRUE(decode(t, "R.DAT"));
  const int row = rowHolding(t, "LineCS=");
  ASSERT_GT(row, 0);
  EXPECT_EQ(t.row(row), "LineCS= 37");
  EXPECT_EQ(t.row(row + 1), "ERROR - Bad Flight Header CRC");
  // The next flight's line comes directly below the two messages: the refused flight gets no line
  // of its own on the screen, though it does get one in the summary.
  EXPECT_EQ(t.row(row + 2).substr(0, 10), "Flt# 8 -  ");
  EXPECT_FALSE(t.dir.exists("F00007.CSV"));
  const std::vector<std::string> summary = linesOf(t.dir.read("R.TXT"));
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[0], "Flt# 7 -    08/15/18 11:16:58   Interval 6 Sec")
      << "the header values, but no file name or duration";
}

TEST(ExtractFlights, BadRecordsAreDroppedWithTheirMessageAndTheProgressGoesOnBelow) {
  TestDecoder t;
  sim::DataFile file;
  sim::Flight flight = smallFlight(3, 4);
  // Without repeats each row has its own record, so the bad records 1 and 2, counted from 0, are
  // exactly the second and third rows.
  flight.compressRepeats = false;
  flight.badRecordChecksums = {1, 2};
  file.flights.push_back(flight);
  writeDataFile(t, "R.DAT", file);
  ASSERT_TRUE(decode(t, "R.DAT"));
  const int row = rowHolding(t, "Flt# 3 - ");
  ASSERT_GT(row, 0);
  // The message follows the progress figures and runs on past column 80.
  EXPECT_EQ(t.row(row).substr(60) + t.row(row + 1), "ERROR - Bad Record CRC");
  // The message is 22 characters long and starts at column 60, so its last two wrap onto the next
  // row. Progress therefore resumes two rows further down after each bad record.
  EXPECT_EQ(t.row(row + 2).substr(43, 11), " 0.00 Hours");
  EXPECT_EQ(t.row(row + 2).substr(60) + t.row(row + 3), "ERROR - Bad Record CRC");
  EXPECT_EQ(t.row(row + 4).substr(56), " 100");
  const std::vector<std::string> csv = linesOf(t.dir.read("F00003.CSV"));
  // Dropped records move neither the values nor the clock. The fourth row was made as 303 at
  // 11:17:16, but follows the first as 301 at 11:17:04, one interval of 6 seconds later.
  ASSERT_EQ(csv.size(), 7u + 2) << "two good records, two rows";
  EXPECT_EQ(csv[6], "\"TIME\",\"E1\",\"C1\",\"DIF\",\"CLD\",\"BAT\",\"MARK\"");
  EXPECT_EQ(csv[7], "\"11:16:58\",300,240,0,240,12.4,\"S\"");
  // The dropped records' changes are lost: the last record adds its +1 to 300.
  EXPECT_EQ(csv[8], "\"11:17:04\",301,240,0,240,12.4,\"S\"");
}

TEST(ExtractFlights, EmptyEntriesAndFlightsCutInsideTheirHeaderWriteNothing) {
  TestDecoder t;
  sim::DataFile file;
  file.flights.push_back(smallFlight(1, 2));
  file.flights.push_back(smallFlight(2, 2));
  // Works on the laid-out file rather than the finished bytes, so that directory lines and flight
  // data can be changed separately before toBytes joins them.
  sim::DataFileLayout layout = sim::layoutDataFile(file);
  // Entry 0 gets length 0; entry 1 is cut to 10 bytes of its header.
  layout.headerLines[sim::lineIndex(layout, 'D', 0)] = sim::directoryLine(1, 0);
  // A length of 5 units is 10 bytes, matching the resize below. The directory and the data must
  // agree, so that what ends early is the flight's own header.
  layout.headerLines[sim::lineIndex(layout, 'D', 1)] = sim::directoryLine(2, 5);
  layout.flightData[0].clear();
  layout.flightData[1].resize(10);
  std::vector<std::uint8_t> bytes = sim::toBytes(layout);
  t.dir.write("R.DAT", std::string(bytes.begin(), bytes.end()));
  // Neither entry makes the decoding a failure: the cut flight is told on the screen, and neither
  // gets a flight line or a file.
  ASSERT_TRUE(decode(t, "R.DAT"));
  EXPECT_EQ(rowHolding(t, "Flt#"), 0);
  EXPECT_GT(rowHolding(t, kFlightDataEndsEarly), 0);
  EXPECT_FALSE(t.dir.exists("F00001.CSV"));
  EXPECT_FALSE(t.dir.exists("F00002.CSV"));
  EXPECT_EQ(linesOf(t.dir.read("R.TXT")).size(), 2u) << "every entry still gets a summary line";
}

TEST(ExtractFlights, AFlightOfTheFullBufferOverrunsAndLosesItsLastRecord) {
  TestDecoder t;
  sim::DataFile file;
  sim::EncodedFlight full = sim::encodeFlight(smallFlight(9, 2));
  sim::fillToLength(full, kMaxFlightBytes, sim::Engines::Single);
  // Taken after the fill, so it is the row count of the flight as it goes into the file. The CSV
  // then holds one row fewer, because the last record is the one lost to the overrun.
  const std::size_t rows = full.rowCount;
  file.flights.push_back(full);
  writeDataFile(t, "R.DAT", file);
  ASSERT_TRUE(decode(t, "R.DAT"));
  EXPECT_GT(rowHolding(t, "FltOverrunErr"), 0);
  EXPECT_EQ(linesOf(t.dir.read("F00009.CSV")).size(), 7 + rows - 1);
}

TEST(ExtractFlights, AFlightWhoseNamesAreAllTakenIsSkippedAndNothingOverwritten) {
  TestDecoder t;
  // Occupies the names for suffixes 0 to 52, F00005AZ.CSV among them, so that no free name is left
  // for flight 5.
  for (int k = 0; k < 53; ++k) t.dir.write("F00005" + seriesSuffix(k) + ".CSV", "mine");
  sim::DataFile file;
  file.flights.push_back(smallFlight(5, 2));
  file.flights.push_back(smallFlight(6, 2));
  writeDataFile(t, "R.DAT", file);
  // The flight without a file makes the decoding a failure; the others are decoded.
  ASSERT_FALSE(decode(t, "R.DAT"));
  EXPECT_EQ(t.core.errors.fileFailures, 1);
  EXPECT_EQ(t.dir.read("F00005AZ.CSV"), "mine");
  EXPECT_GT(rowHolding(t, "Remove Multiple Flight Files named: F00005$$.CSV"), 0);
  EXPECT_GT(rowHolding(t, " then Re-process DataFile named: R.DAT"), 0);
  EXPECT_TRUE(t.dir.exists("F00006.CSV"));
  // The skipped flight keeps its summary line, with blanks where the file name would stand.
  EXPECT_EQ(linesOf(t.dir.read("R.TXT"))[0].substr(0, 11), "Flt# 5 -   ");
}

// A consumer that keeps what the decoding hands it: the calls in order, and
// each row's number, time and E1 and BAT values (E1 empty when it is marked
// not available). It declines flight 20.
class RecordingConsumer : public FlightConsumer {
 public:
  // Positions in the decoder's output columns, not in a CSV line, where E1 directly follows the
  // time.
  static constexpr int kE1Column = 2, kBatColumn = 28;
  struct Row {
    std::uint32_t number;
    std::string time;
    std::optional<std::int32_t> e1;
    std::int32_t bat;
    bool operator==(const Row&) const = default;
  };

  // Returning no name declines the flight, and the decoder then calls neither row nor endFlight
  // for it. A returned name is what the screen shows on the flight's line.
  std::optional<std::string> beginFlight(const FlightHeading& heading, const OutputState&) override {
    calls.push_back("begin " + std::to_string(heading.flight.flightNumber) + " of " + std::string(heading.dataFileName) +
                    ", every " + std::to_string(heading.flight.intervalSeconds) + " s");
    if (heading.flight.flightNumber == 20) return std::nullopt;
    return "memory-" + std::to_string(heading.flight.flightNumber);
  }
  // Copies the few values it needs instead of keeping a reference to the row, so the record of one
  // row does not depend on what the decoder does next.
  RowOutcome row(const DecodedRow& row) override {
    calls.push_back("row " + std::to_string(row.number));
    const OutputColumn& e1 = row.channels.outputColumns[kE1Column];
    rows.push_back({row.number, formatClockTime(row.hour, row.minute, row.second),
                    e1.isNotAvailable ? std::nullopt : std::optional(e1.value),
                    row.channels.outputColumns[kBatColumn].value});
    return RowOutcome::Continue;
  }
  // The index is the flight's place in the directory, counted from 0: flight 21, behind the
  // declined flight 20, ends as entry 1.
  void endFlight(const FlightEnd& end) override {
    calls.push_back("end of entry " + std::to_string(end.flightIndex) + " after " + std::to_string(end.rows) +
                    " rows");
  }

  std::vector<std::string> calls;
  std::vector<Row> rows;
};

TEST(ExtractFlights, AConsumerGetsEachRowWithItsTimeAndTheValuesOfThatRow) {
  TestDecoder t;
  sim::DataFile file;
  file.flights.push_back(smallFlight(20, 2));
  sim::Flight flight;
  flight.header = sim::makeHeader(21, sim::channelFlagsFor({"E1", "BAT"}, sim::Engines::Single));
  // Two rows like the first become repeats on the record of the fourth.
  flight.rows = {{{"E1", 300}, {"BAT", 124}}, {}, {}, {{"E1", sim::kNotAvailable}}, {{"E1", 310}}};
  // Five rows fit in three records: the first row, the fourth carrying the two repeats before it,
  // and the fifth. The consumer must still get five calls, each with its own time.
  ASSERT_EQ(sim::encodeFlight(flight).records.size(), 3u);
  file.flights.push_back(flight);
  writeDataFile(t, "R.DAT", file);

  // Workers asked for change nothing for a consumer that takes no flights ahead.
  for (const unsigned workers : {0u, 3u}) {
    RecordingConsumer consumer;
    ASSERT_TRUE(t.decodeInto(consumer, "R.DAT", DecodeOptions{.aheadWorkers = workers}));
    EXPECT_EQ(consumer.calls,
              (std::vector<std::string>{"begin 20 of R.DAT, every 6 s", "begin 21 of R.DAT, every 6 s", "row 1", "row 2",
                                        "row 3", "row 4", "row 5", "end of entry 1 after 5 rows"}));
    using Row = RecordingConsumer::Row;
    // Times advance by 6 seconds through the repeats too. BAT stays 124 although later rows do not
    // mention it, and E1 returns to a number after the row where it is not available.
    EXPECT_EQ(consumer.rows, (std::vector<Row>{{1, "11:16:58", 300, 124},
                                               {2, "11:17:04", 300, 124},
                                               {3, "11:17:10", 300, 124},
                                               {4, "11:17:16", std::nullopt, 124},
                                               {5, "11:17:22", 310, 124}}));
    EXPECT_GT(rowHolding(t, "memory-21"), 0) << "the flight's line names the consumer's output";
    EXPECT_FALSE(t.dir.exists("F00021.CSV"));
  }
}

TEST(DecodeDataFile, AFullDiskWhileACsvFileIsWrittenEndsTheProgramAndKeepsWhatWasWritten) {
  TestDecoder t;
  sim::DataFile file;
  // Well over one write buffer of rows (each row is over 20 bytes long).
  file.flights.push_back(smallFlight(4, platform::File::kWriteBufferSize / 20));
  writeDataFile(t, "R.DAT", file);
  int csvWrites = 0;
  // The count goes up only for writes to this CSV file, since the earlier conditions are tested
  // first. The first write passes and the second meets the full disk, so part of the file is
  // already there.
  t.core.files.faultHook = [&csvWrites](platform::FileOp op, const std::string& name) {
    return op == platform::FileOp::Write && name == "F00004.CSV" && ++csvWrites > 1 ? ENOSPC : 0;
  };
  EXPECT_THROW(decode(t, "R.DAT"), FatalEnd);
  EXPECT_EQ(t.row(23), "Disk full -Program Interrupted");
  const std::string written = t.dir.read("F00004.CSV");
  EXPECT_GT(written.size(), 0u);
  EXPECT_EQ(written.substr(0, 25), "\"Torvix     07-02-2003\"\r\n");
  // The fatal end comes before the summary is written, so no summary may exist.
  EXPECT_FALSE(t.dir.exists("R.TXT"));
  // Must be asked before closeAll: the notice names the flight file still open, and once that is
  // closed there is nothing left to name.
  EXPECT_EQ(cutShortNotice(t.csv), "F00004.CSV is cut short: the decoding ended while it was being written");
  t.core.files.closeAll();
  EXPECT_EQ(cutShortNotice(t.csv), "") << "no flight file open, none to name";
}

// An output that cannot be made is never "file not found, carry on": the
// user learns which file and why, the summary does not name it, and the
// decoding counts as failed.
TEST(DecodeDataFile, AnOutputThatCannotBeCreatedIsAReportedFailure) {
  // The summary is first written under a name beginning with .R.TXT. and refused there, while the
  // message must give the name the user knows, R.TXT.
  const struct {
    const char* legend;
    std::string refused;
    int err;
    std::string message;
  } cases[] = {
      {"flight file, permissions", "F00006.CSV", EACCES, "Cannot create F00006.CSV: permission denied"},
      {"flight file, folder removed", "F00006.CSV", ENOENT, "Cannot create F00006.CSV: no such file or folder"},
      {"summary, no room", ".R.TXT.", ENOSPC, "Cannot create R.TXT: no room left on the disk"},
  };
  for (const auto& c : cases) {
    TestDecoder t;
    sim::DataFile file;
    file.flights.push_back(smallFlight(5, 2));
    file.flights.push_back(smallFlight(6, 2));
    writeDataFile(t, "R.DAT", file);
    t.core.files.faultHook = [&c](platform::FileOp op, const std::string& name) {
      // Comparing rfind from position 0 with 0 tests whether the name starts with the text, so the
      // rest of a temporary name does not matter.
      return op == platform::FileOp::Open && name.rfind(c.refused, 0) == 0 ? c.err : 0;
    };
    std::vector<std::string> told;
    t.core.screenFailures.failureSink = [&told](const std::string& line) { told.push_back(line); };
    EXPECT_FALSE(decode(t, "R.DAT")) << c.legend;
    EXPECT_EQ(t.core.errors.fileFailures, 1) << c.legend;
    // Comparing the whole list also catches a failure told twice.
    EXPECT_EQ(told, std::vector<std::string>{c.message}) << c.legend;
    // The flight before the refused output keeps its file: one failed output does not undo the
    // others.
    EXPECT_TRUE(t.dir.exists("F00005.CSV")) << c.legend;
    if (c.refused == "F00006.CSV") {
      ASSERT_TRUE(t.dir.exists("R.TXT")) << c.legend;
      EXPECT_EQ(t.dir.read("R.TXT").find("F00006"), std::string::npos) << "the summary names a file that is not there";
    } else {
      EXPECT_FALSE(t.dir.exists("R.TXT")) << c.legend;
    }
  }
}

// A full disk while a replacing output is written keeps the old file whole
// and leaves no partial one.
TEST(DecodeDataFile, AFullDiskKeepsTheOldSummaryAndConvertedFileWhole) {
  const struct {
    const char* input;
    bool palm;
    const char* replaced;
  } cases[] = {{"R.DAT", false, "R.TXT"}, {"R.PDB", true, "R.DAT"}};
  for (const auto& c : cases) {
    TestDecoder t;
    sim::DataFile file;
    file.flights.push_back(smallFlight(5, 2));
    std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
    const std::string data(bytes.begin(), bytes.end());
    // The Palm input is built as 78 bytes in front of the first slice of at most 4096 data bytes.
    // Decoding R.PDB converts it to R.DAT, the file that must survive here.
    t.dir.write(c.input, c.palm ? std::string(78, 'p') + data.substr(0, 4096) : data);
    t.dir.write(c.replaced, "the old one");
    t.core.files.faultHook = [](platform::FileOp op, const std::string& name) {
      // Fails only writes to names starting with a dot, the temporary files behind a replacing
      // output. The flight's CSV file is written normally.
      return op == platform::FileOp::Write && name.front() == '.' ? ENOSPC : 0;
    };
    // Buffered bytes meet the full disk when the file is synced: a failure
    // of the decoding, or a fatal end when a write meets it first.
    bool complete = true;
    try {
      complete = t.decode(c.input, DecodeMode::Headless, c.palm);
    } catch (const FatalEnd&) {
      complete = false;
    }
    EXPECT_FALSE(complete) << c.replaced;
    // After a fatal end the temporary file may still be open, so everything is closed before the
    // folder is searched for leftovers.
    t.core.files.closeAll();
    EXPECT_EQ(t.dir.read(c.replaced), "the old one");
    for (const auto& entry : std::filesystem::directory_iterator(t.dir.path()))
      EXPECT_NE(entry.path().filename().string().front(), '.') << "partial file left: " << entry.path();
  }
}

// A data file that ends inside a flight (copied short, say) leaves that
// flight's file without its end: the user is told, not left to guess.
TEST(DecodeDataFile, AFileEndingInsideAFlightSaysItsFileIsCutShort) {
  TestDecoder t;
  sim::DataFile file;
  file.flights.push_back(smallFlight(5, 200));
  std::vector<std::uint8_t> built = sim::buildDataFile(file);
  std::string bytes(built.begin(), built.end());
  // This finds the L line that ends the header. The flight itself starts after that line's line
  // feed, hence the search for it and the + 1 below, after which half of the flight's bytes are
  // kept.
  const std::size_t flightStart = bytes.find("$L,");
  ASSERT_NE(flightStart, std::string::npos);
  const std::size_t flightLength = sim::encodeFlight(smallFlight(5, 200)).bytes.size();
  t.dir.write("CUT.DAT", bytes.substr(0, bytes.find('\n', flightStart) + 1 + flightLength / 2));
  std::vector<std::string> told;
  t.core.screenFailures.failureSink = [&told](const std::string& line) { told.push_back(line); };
  decode(t, "CUT.DAT");
  EXPECT_EQ(told, std::vector<std::string>{kFlightCutByEndOfFile});
  // Takes off the 7 lines above the rows. With fewer lines than that the unsigned result would
  // wrap to a huge number and fail the upper bound. Half of 200 rows is about 100, with room on
  // both sides because records differ in size.
  const std::size_t rows = linesOf(t.dir.read("F00005.CSV")).size() - 7;
  EXPECT_GT(rows, 50u);
  EXPECT_LT(rows, 150u);

  // The same bytes uncut must give no message, which ties the notice to the cut and not to the
  // flight.
  t.dir.write("WHOLE.DAT", bytes);
  told.clear();
  EXPECT_TRUE(decode(t, "WHOLE.DAT"));
  EXPECT_TRUE(told.empty()) << told.front();
}

// Of these cases only code 2 prints a unit. A file without a code prints the same blank as code 4.
TEST(DecodeDataFile, FuelLineFromTheTrailingLine) {
  struct Case {
    std::optional<int> code;
    const char* fuelLine;
  } cases[] = {
      {2, "PPH   MAIN= 75   AUX= 0   KF= 2960"},
      {4, "  MAIN= 75   AUX= 0   KF= 2960"},
      {std::nullopt, "  MAIN= 75   AUX= 0   KF= 2960"},
  };
  for (const Case& c : cases) {
    TestDecoder t;
    sim::DataFile file;
    sim::Flight flight = smallFlight(1, 2);
    // Adds FF to the flags smallFlight has set, so E1, C1 and BAT stay flagged too.
    flight.header.channelFlags |= sim::channelFlagsFor({"FF"}, sim::Engines::Single);
    file.flights.push_back(flight);
    file.trailingFuelUnitCode = c.code;
    t.decoder.header.fuelUnitCode = 4;  // nothing left from an earlier file decides
    writeDataFile(t, "R.DAT", file);
    ASSERT_TRUE(decode(t, "R.DAT"));
    EXPECT_GT(rowHolding(t, c.fuelLine), 0) << c.fuelLine;
  }
}

TEST(DecodeDataFile, AnEmptyDirectoryStillEndsWithTheKeyWaitAndAnEmptySummary) {
  TestDecoder t;
  writeDataFile(t, "EMPTY.DAT", sim::DataFile{});
  // One key is supplied, and finding the queue empty afterwards proves that the prompt took it.
  t.keys = {'x'};
  decodeDataFile(t.core, t.decoder, t.output, t.csv, DecodeInput{"EMPTY.DAT", false});
  EXPECT_TRUE(t.keys.empty()) << "the key was waited for";
  EXPECT_TRUE(t.dir.exists("EMPTY.TXT"));
  EXPECT_EQ(t.dir.read("EMPTY.TXT"), "");
}

// On the screen the failure is a line among the decoder's lines while they
// show, then stays on the message row at the menu.
// Closing the terminal at "Press any key to continue" (SIGHUP) ends the
// program, with the summary of the whole decoding written first.
TEST(DecodeDataFile, ASignalAtTheKeyPromptStillWritesTheSummary) {
#ifdef SIGHUP
  const int closedTerminal = SIGHUP;
#else
  const int closedTerminal = SIGINT;  // Windows: closing the console is a control event, taken as SIGINT
#endif
  sim::DataFile file;
  file.flights.push_back(smallFlight(5, 2));
  std::string summaries[2];
  // The undisturbed run goes first and fills summaries[0]; the interrupted one fills summaries[1],
  // with the bool serving as the index.
  for (const bool signalled : {false, true}) {
    TestDecoder t;
    writeDataFile(t, "R.DAT", file);
    if (signalled) {
      t.keys.signalAtWait = closedTerminal;
      EXPECT_THROW(t.decode("R.DAT", DecodeMode::Interactive), platform::TerminationRequested);
    } else {
      t.keys = {'x'};
      EXPECT_TRUE(t.decode("R.DAT", DecodeMode::Interactive));
    }
    EXPECT_NE(rowHolding(t, "Press any key to continue"), 0);
    summaries[signalled] = t.dir.read("R.TXT");
  }
  // Without this check two missing summaries would compare equal and the test would pass.
  EXPECT_NE(summaries[0], "");
  EXPECT_EQ(summaries[1], summaries[0]);
}

// A signal sets the flag between two steps (here: as the first flight's
// file is closed, or as the archive is read): the work
// stops at its next safe point, leaving the finished files whole and
// nothing of what came after, with workers or without. Run in a child
// process, where the handlers and the flag stay.
TEST(DecodeDataFile, ASignalStopsTheDecodingBeforeTheNextFlightOrSlice) {
  const struct {
    const char* legend;
    bool palm;
    unsigned workers;
    platform::FileOp op;
    const char* signalledAt;
  } cases[] = {
      {"loop alone", false, 0, platform::FileOp::Close, "F00005.CSV"},
      {"with workers", false, 2, platform::FileOp::Close, "F00005.CSV"},
      {"palm conversion", true, 0, platform::FileOp::Read, "R.PDB"},
  };
  for (const auto& c : cases) {
    TestDecoder t;
    sim::DataFile file;
    // Four flights, 5 to 8, so there is work left after the signal at the close of the first file.
    // A file for 6, 7 or 8 would show that the decoding went on.
    for (std::uint16_t n = 5; n < 9; ++n) file.flights.push_back(smallFlight(n, 400));
    std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
    const std::string data(bytes.begin(), bytes.end());
    // Slices of 4096 bytes in the Palm file are separated by 8 bytes, so this archive has more
    // than one slice to read and a point between them to stop at.
    t.dir.write("R.PDB", std::string(78, 'p') + data.substr(0, 4096) + "GAP#GAP#" + data.substr(4096));
    t.dir.write("R.DAT", c.palm ? std::string("the old one") : data);
    t.options.aheadWorkers = c.workers;
    const auto outcome = [&]() -> std::string {
      std::signal(SIGINT, SIG_DFL);  // whatever the test runner left
      platform::installTerminationHandlers();
      // Signals from inside the file operation, then returns 0 so that the operation itself
      // succeeds. The stop must come from the flag, not from a file error.
      t.core.files.faultHook = [&](platform::FileOp op, const std::string& name) {
        if (op == c.op && name.rfind(c.signalledAt, 0) == 0) testing::pressCtrlC();
        return 0;
      };
      try {
        t.decode(c.palm ? "R.PDB" : "R.DAT", DecodeMode::Headless, c.palm);
        return "not stopped";
      } catch (const platform::TerminationRequested& request) {
        if (request.signal != SIGINT) return "stopped by signal " + std::to_string(request.signal);
      }
      // Removed before the results are read back, so that looking at the files cannot raise the
      // signal again.
      t.core.files.faultHook = nullptr;
      std::set<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(t.dir.path()))
        left.insert(entry.path().filename().string());
      const std::set<std::string> expected =
          c.palm ? std::set<std::string>{"R.PDB", "R.DAT"} : std::set<std::string>{"R.PDB", "R.DAT", "F00005.CSV"};
      // The exact set of names catches later flights and a summary as well as temporary files left
      // behind.
      if (left != expected) return "files left: " + ::testing::PrintToString(left);
      if (c.palm && t.dir.read("R.DAT") != "the old one") return "the old data file was touched";
      if (!c.palm && !t.dir.read("F00005.CSV").ends_with("\r\n")) return "the finished flight's file is not whole";
      return "";
    };
    // The reason for a failure goes to the child's error output, where anything but empty text
    // fails the match and is shown. Ending with _Exit runs no destructors, so the child does not
    // tidy up objects the parent still uses.
    EXPECT_EXIT(
        {
          const std::string why = outcome();
          std::fputs(why.c_str(), stderr);
          std::_Exit(why.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$")
        << c.legend;
  }
}

TEST(DecodeDataFile, AFailureStaysOnTheMessageRowAfterTheDecoding) {
  TestDecoder t;
  sim::DataFile file;
  file.flights.push_back(smallFlight(5, 2));
  writeDataFile(t, "R.DAT", file);
  t.core.files.faultHook = [](platform::FileOp op, const std::string& name) {
    return op == platform::FileOp::Open && name == "F00005.CSV" ? EACCES : 0;
  };
  t.keys = {'x'};
  decodeDataFile(t.core, t.decoder, t.output, t.csv, DecodeInput{"R.DAT", false});
  EXPECT_TRUE(t.keys.empty());
  // The failure is expected on row 22 after the key has been taken, so it outlasts the prompt.
  EXPECT_EQ(t.row(22), "Cannot create F00005.CSV: permission denied");
}

TEST(DecodeDataFile, FilesCutShortOrMissingEndCleanly) {
  TestDecoder t;
  // Two bytes without a line end hold no good header line, so the decoding stops before any
  // summary is begun.
  t.dir.write("TINY.DAT", "$E");
  EXPECT_FALSE(decode(t, "TINY.DAT"));
  EXPECT_FALSE(t.dir.exists("TINY.TXT"));
  EXPECT_FALSE(decode(t, "GONE.DAT"));
  EXPECT_GT(rowHolding(t, "Data file not found: GONE.DAT"), 0);
}

TEST(DecodeDataBytes, AFileDecodedInMemoryGivesTheCsvFilesItGivesOnDisk) {
  sim::RealisticFileOptions options;
  options.seed = 7;
  options.flights = 2;
  const std::vector<std::uint8_t> built = sim::buildDataFile(sim::realisticDataFile(options));
  const std::string bytes(built.begin(), built.end());

  TestDecoder disk;
  disk.dir.write("R.DAT", bytes);
  ASSERT_TRUE(disk.decode("R.DAT"));
  std::set<std::string> diskCsv;
  for (const auto& entry : std::filesystem::directory_iterator(disk.dir.path())) {
    if (entry.path().extension() == ".CSV") diskCsv.insert(entry.path().filename().string());
  }
  // Makes sure there is something to compare: with no CSV files on either side the checks below
  // would pass without testing anything.
  ASSERT_EQ(diskCsv.size(), 2u);

  testing::ScriptedConsole keys;
  platform::FakeClock clock;
  // The core is built on the console and clock declared above it, so they must be declared first
  // and outlive it. With an in-memory folder its files stay in memory.
  CoreState core(keys, clock, platform::InMemoryFolder{});
  DecoderState decoder;
  OutputState output;
  CsvWriterState csv;
  const FileWork work = core.fileWork();
  CsvFlightWriter writer(work, csv);
  DecodeScreen screen(core, DecodeMode::Headless);
  Decoding decoding{work, screen, decoder, output, writer};
  // The contents are passed directly and no R.DAT is put in the folder; the name goes along as
  // text.
  ASSERT_TRUE(decodeDataBytes(decoding, bytes, "R.DAT"));

  std::set<std::string> memoryNames;
  for (const auto& [name, contents] : core.files.memoryFiles()) memoryNames.insert(name);
  // Equal sets mean that neither a summary nor a copy of the input appears in memory.
  EXPECT_EQ(memoryNames, diskCsv) << "the flight files and nothing else";
  for (const std::string& name : diskCsv) {
    // Checked before at(), which would throw for a missing name instead of saying which one it
    // was.
    ASSERT_TRUE(core.files.memoryFiles().count(name)) << name;
    EXPECT_TRUE(*core.files.memoryFiles().at(name) == disk.dir.read(name)) << name << " differs";
  }
}

}  // namespace
}  // namespace torvix
