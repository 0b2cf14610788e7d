// Whole decodings of simulated data files: what the simulator encodes, the
// decoder gives back, with the screen lines, files and summary around it.
#include "decoder/extract_flights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "decoder/decode_data_file.h"
#include "shell/errors.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"
#include "support/test_program.h"

namespace torvix {
namespace {

using torvix::testing::TestProgram;

// Quotes stay in the cells, and an empty text arrives as two quotes. A really empty cell after the
// last comma would be lost, as getline reports nothing there.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  return cells;
}

// The line end closes a line and does not start a new one, so a final CR LF adds no empty entry; a
// rest without it still counts as a line, and an empty text gives none.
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

// Writes a count of tenths without a leading zero or a trailing ".0": 124 gives 12.4, 120 gives
// 12, 5 gives .5 and -5 gives -.5. The value is widened to 64 bits before abs because the smallest
// 32-bit number has no positive counterpart in 32 bits.
std::string tenths(std::int32_t v) {
  std::string sign = v < 0 ? "-" : "";
  std::int64_t m = std::abs(static_cast<std::int64_t>(v));
  std::string whole = m / 10 == 0 ? "" : std::to_string(m / 10);
  if (m % 10 == 0) return m == 0 ? "0" : sign + whole;
  return sign + whole + "." + std::to_string(m % 10);
}

// The CSV text a decoder must write for a channel state.
std::string expectedCell(const std::string& label, const sim::ChannelState& state, std::uint8_t fuelFlowTenths) {
  // Comes first because a channel that is not available shows "NA" whatever its kind, even one
  // that is otherwise quoted text.
  if (state.notAvailable) return "\"NA\"";
  // Matching the end of the label covers names with something in front of the same letters, as
  // twin-engine channels have.
  auto ends = [&](const char* suffix) {
    return label.size() >= std::strlen(suffix) && label.compare(label.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
  };
  if (label == "BAT" || ends("MAP")) return tenths(state.value);
  // The file's fuelFlowTenths decides the scale: 0 means the values are written as tenths,
  // anything else as whole numbers.
  if (ends("FF") || ends("USD")) return fuelFlowTenths == 0 ? tenths(state.value) : std::to_string(state.value);
  if (label == "MARK") return state.value != 0 ? "\"S\"" : "\"\"";
  return std::to_string(state.value);
}

// The exhaust spread of a group, as the decoder computes it.
std::int32_t spread(const std::map<std::string, sim::ChannelState, std::less<>>& row, const std::string& prefix) {
  std::int32_t low = 9999, high = -40;
  bool any = false;
  for (const auto& [label, state] : row) {
    if (label.rfind(prefix, 0) != 0 || label.size() != prefix.size() + 1 || state.notAvailable) continue;
    low = std::min(low, state.value);
    high = std::max(high, state.value);
    any = true;
  }
  return any && high - low > 0 ? high - low : 0;
}

void writeDataFile(TestProgram& t, const std::string& name, const sim::DataFile& file) {
  std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  t.dir.write(name, std::string(bytes.begin(), bytes.end()));
}

// Runs a decoding without the key wait, which decodeDataFile adds. The result is false if the file
// could not be decoded, as for one that is missing or far too short.
bool decode(TestProgram& t, const std::string& name) {
  t.program.shared.selectedFile = name;
  t.program.shared.archiveIsPalm = false;
  return decodeSelectedFile(t.program, DecodeMode::Headless);
}

// Returns the first row from the top, or 0 if there is none, so callers test for more than 0
// before using the number. A text broken across two rows is not found.
int rowHolding(const TestProgram& t, const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (t.row(r).find(text) != std::string::npos) return r;
  return 0;
}

// Every row of every flight, every channel and both spreads, for seeds of
// single and twin-engine files.
TEST(DecodeRoundTrip, SimulatedFlightsDecodeBackToTheirValues) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    // Seeds 3, 6, 9 and 12 make twin-engine files, and 1, 5 and 9 set fuelFlowTenths below, so
    // both scales are tried with both kinds of engine.
    const bool twin = seed % 3 == 0;
    TestProgram t;
    sim::RealisticFileOptions options;
    options.seed = seed;
    options.flights = 2;
    options.twin = twin;
    sim::DataFile file = sim::realisticDataFile(options);
    if (seed % 4 == 1) file.fuelFlowTenths = 1;
    writeDataFile(t, "R.DAT", file);
    ASSERT_TRUE(decode(t, "R.DAT")) << seed;

    for (std::size_t f = 0; f < file.flights.size(); ++f) {
      // An entry can also hold a flight that is already encoded; std::get throws on such an entry.
      const auto& flight = std::get<sim::Flight>(file.flights[f]);
      const auto expected = sim::resolveRows(flight);
      const std::string csvName = t.program.naming.flightFileName[f];
      ASSERT_FALSE(csvName.empty()) << "seed " << seed << " flight " << f;
      const std::vector<std::string> lines = linesOf(t.dir.read(csvName));
      ASSERT_EQ(lines.size(), 7 + expected.size()) << "seed " << seed << " flight " << f;
      const std::vector<std::string> headings = splitCsv(lines[6]);
      for (std::size_t r = 0; r < expected.size(); ++r) {
        const std::vector<std::string> cells = splitCsv(lines[7 + r]);
        ASSERT_EQ(cells.size(), headings.size()) << lines[7 + r];
        // Column 0 is the time, which the simulator's rows do not hold, so the comparison starts
        // at 1.
        for (std::size_t c = 1; c < headings.size(); ++c) {
          const std::string label = headings[c].substr(1, headings[c].size() - 2);
          std::string want;
          // The spreads are worked out by the decoder and not recorded, so they are recomputed
          // here from the row: DIF from the E channels of a single engine, LDIF and RDIF from the
          // two sides of a twin.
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

// E1 rises by one a row, 300, 301 and so on, so that every row differs from the one before. C1 is
// switched on but given no value, and reads 240 in the CSV lines expected further down.
sim::Flight smallFlight(std::uint16_t number, std::size_t rows) {
  sim::Flight flight;
  flight.header = sim::makeHeader(number, sim::channelFlagsFor({"E1", "C1", "BAT"}, sim::Engines::Single));
  for (std::size_t i = 0; i < rows; ++i) flight.rows.push_back({{"E1", 300 + static_cast<int>(i)}, {"BAT", 124}});
  return flight;
}

TEST(ExtractFlights, ScreenLinesFilesAndSummaryOfAGoodFlight) {
  TestProgram t;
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
  EXPECT_EQ(line.substr(12, 10), "F00012.CSV");
  EXPECT_EQ(line.substr(24, 8), "08/15/18");
  EXPECT_EQ(line.substr(33, 8), "11:16:58");
  // (rows - 1) x 6 s in hundredths of an hour, halves rounded up.
  const std::string hours = "0.0" + std::to_string(((rows - 1) * 600 + 1800) / 3600);
  // Three rows span two intervals, 12 s: (1200 + 1800) / 3600 is 0 and the text 0.00. Four rows
  // span 18 s: (1800 + 1800) / 3600 is 1, so 0.01.
  EXPECT_EQ(line.substr(43, 11), " " + hours + " Hours");
  EXPECT_EQ(line.substr(56), " 100") << "the whole flight was read";
  EXPECT_TRUE(t.dir.exists("F00012.CSV"));
  EXPECT_EQ(t.dir.read("R990704.TXT"),
            "Flt# 12 - F00012.CSV   " + hours + " Hours  08/15/18 11:16:58   Interval 6 Sec\r\n");
}

TEST(ExtractFlights, BadFlightHeaderIsReportedAndSkippedAndTheNextFlightFound) {
  TestProgram t;
  sim::DataFile file;
  sim::Flight bad = smallFlight(7, 3);
  // Overrides the checksum the simulator would work out; the same number comes back in the
  // "LineCS=" line.
  bad.header.checksum = 37;
  file.flights.push_back(bad);
  file.flights.push_back(smallFlight(8, 2));
  writeDataFile(t, "R.DAT", file);
  ASSERT_TRUE(decode(t, "R.DAT"));
  const int row = rowHolding(t, "LineCS=");
  ASSERT_GT(row, 0);
  EXPECT_EQ(t.row(row), "LineCS= 37");
  EXPECT_EQ(t.row(row + 1), "ERROR - Bad Flight Header CRC");
  // The next flight's line follows directly below the two error lines, so the decoder found its
  // start although the flight before was skipped.
  EXPECT_EQ(t.row(row + 2).substr(0, 10), "Flt# 8 -  ");
  EXPECT_FALSE(t.dir.exists("F00007.CSV"));
  const std::vector<std::string> summary = linesOf(t.dir.read("R.TXT"));
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[0], "Flt# 7 -    08/15/18 11:16:58   Interval 6 Sec")
      << "the header values, but no file name or duration";
}

TEST(ExtractFlights, BadRecordsAreDroppedWithTheirMessageAndTheProgressGoesOnBelow) {
  TestProgram t;
  sim::DataFile file;
  sim::Flight flight = smallFlight(3, 4);
  // With repeats compressed several rows could share one record; switched off, each row is a
  // record of its own and the indices 1 and 2 hit the second and third rows.
  flight.compressRepeats = false;
  flight.badRecordChecksums = {1, 2};
  file.flights.push_back(flight);
  writeDataFile(t, "R.DAT", file);
  ASSERT_TRUE(decode(t, "R.DAT"));
  const int row = rowHolding(t, "Flt# 3 - ");
  ASSERT_GT(row, 0);
  // The message follows the progress figures and runs on past column 80.
  EXPECT_EQ(t.row(row).substr(60) + t.row(row + 1), "ERROR - Bad Record CRC");
  // The message has 22 characters and starts at offset 60, so 20 fit on the row and "RC" runs over
  // to the next. Each bad record thus takes two rows, and progress goes on at row + 2 and then row
  // + 4.
  EXPECT_EQ(t.row(row + 2).substr(43, 11), " 0.00 Hours");
  EXPECT_EQ(t.row(row + 2).substr(60) + t.row(row + 3), "ERROR - Bad Record CRC");
  EXPECT_EQ(t.row(row + 4).substr(56), " 100");
  const std::vector<std::string> csv = linesOf(t.dir.read("F00003.CSV"));
  ASSERT_EQ(csv.size(), 7u + 2) << "two good records, two rows";
  EXPECT_EQ(csv[6], "\"TIME\",\"E1\",\"C1\",\"DIF\",\"CLD\",\"BAT\",\"MARK\"");
  EXPECT_EQ(csv[7], "\"11:16:58\",300,240,0,240,12.4,\"S\"");
  // The dropped records' changes are lost: the last record adds its +1 to 300.
  EXPECT_EQ(csv[8], "\"11:17:04\",301,240,0,240,12.4,\"S\"");
}

TEST(ExtractFlights, EmptyEntriesAndFlightsCutInsideTheirHeaderWriteNothing) {
  TestProgram t;
  sim::DataFile file;
  file.flights.push_back(smallFlight(1, 2));
  file.flights.push_back(smallFlight(2, 2));
  // Laid out in pieces first, so that a directory line and the flight's bytes can be changed apart
  // from each other.
  sim::DataFileLayout layout = sim::layoutDataFile(file);
  // Entry 0 gets length 0; entry 1 is cut to 10 bytes of its header.
  layout.headerLines[sim::lineIndex(layout, 'D', 0)] = sim::directoryLine(1, 0);
  // The directory counts two-byte words, so 5 matches the 10 bytes kept below.
  layout.headerLines[sim::lineIndex(layout, 'D', 1)] = sim::directoryLine(2, 5);
  layout.flightData[0].clear();
  layout.flightData[1].resize(10);
  std::vector<std::uint8_t> bytes = sim::toBytes(layout);
  t.dir.write("R.DAT", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(decode(t, "R.DAT"));
  // Neither entry gets as far as a flight line on the screen: the first has no bytes and the
  // second ends before its header is complete.
  EXPECT_EQ(rowHolding(t, "Flt#"), 0);
  EXPECT_GT(rowHolding(t, kFlightDataEndsEarly), 0);
  EXPECT_FALSE(t.dir.exists("F00001.CSV"));
  EXPECT_FALSE(t.dir.exists("F00002.CSV"));
  EXPECT_EQ(linesOf(t.dir.read("R.TXT")).size(), 2u) << "every entry still gets a summary line";
}

TEST(ExtractFlights, AFlightOfTheFullBufferOverrunsAndLosesItsLastRecord) {
  TestProgram t;
  sim::DataFile file;
  sim::EncodedFlight full = sim::encodeFlight(smallFlight(9, 2));
  sim::fillToLength(full, kMaxFlightBytes, sim::Engines::Single);
  // Read after the fill, so that any rows it adds are counted.
  const std::size_t rows = full.rowCount;
  file.flights.push_back(full);
  writeDataFile(t, "R.DAT", file);
  ASSERT_TRUE(decode(t, "R.DAT"));
  EXPECT_GT(rowHolding(t, "FltOverrunErr"), 0);
  // Seven leading lines plus all rows but the last.
  EXPECT_EQ(linesOf(t.dir.read("F00009.CSV")).size(), 7 + rows - 1);
}

TEST(ExtractFlights, AFlightWhoseNamesAreAllTakenIsSkippedAndNothingOverwritten) {
  TestProgram t;
  // Takes all 53 names of flight 5, from F00005.CSV to F00005AZ.CSV.
  for (int k = 0; k < 53; ++k) t.dir.write("F00005" + seriesSuffix(k) + ".CSV", "mine");
  sim::DataFile file;
  file.flights.push_back(smallFlight(5, 2));
  file.flights.push_back(smallFlight(6, 2));
  writeDataFile(t, "R.DAT", file);
  ASSERT_TRUE(decode(t, "R.DAT"));
  EXPECT_EQ(t.dir.read("F00005AZ.CSV"), "mine");
  EXPECT_GT(rowHolding(t, "Remove Multiple Flight Files named: F00005$$.CSV"), 0);
  EXPECT_GT(rowHolding(t, " then Re-process DataFile named: R.DAT"), 0);
  // Running out of names costs that one flight; the next is still written.
  EXPECT_TRUE(t.dir.exists("F00006.CSV"));
  EXPECT_EQ(linesOf(t.dir.read("R.TXT"))[0].substr(0, 11), "Flt# 5 -   ");
}

TEST(DecodeDataFile, AFullDiskWhileACsvFileIsWrittenEndsTheProgramAndKeepsWhatWasWritten) {
  TestProgram t;
  sim::DataFile file;
  file.flights.push_back(smallFlight(4, 3000));  // well over one write buffer of rows
  writeDataFile(t, "R.DAT", file);
  int csvWrites = 0;
  // The counter comes last in the condition, so it moves just for writes to this CSV file. The
  // first write succeeds and each later one reports a full disk.
  t.program.files.faultHook = [&csvWrites](platform::FileOp op, const std::string& name) {
    return op == platform::FileOp::Write && name == "F00004.CSV" && ++csvWrites > 1 ? ENOSPC : 0;
  };
  EXPECT_THROW(decode(t, "R.DAT"), FatalEnd);
  EXPECT_EQ(t.row(23), "Disk full -Program Interrupted");
  const std::string written = t.dir.read("F00004.CSV");
  EXPECT_GT(written.size(), 0u);
  // The first write reached the disk and is kept, so the file starts with its complete first line
  // of 25 bytes.
  EXPECT_EQ(written.substr(0, 25), "\"Torvix     07-02-2003\"\r\n");
  // The fatal end comes before the summary is written.
  EXPECT_FALSE(t.dir.exists("R.TXT"));
}

TEST(DecodeDataFile, FuelLineFromTheTrailingLine) {
  struct Case {
    // With no value the file gets no trailing line, and the fuel line then stands without a unit,
    // as it does for code 4.
    std::optional<int> code;
    const char* fuelLine;
  } cases[] = {
      {2, "PPH   MAIN= 75   AUX= 0   KF= 2960"},
      {4, "  MAIN= 75   AUX= 0   KF= 2960"},
      {std::nullopt, "  MAIN= 75   AUX= 0   KF= 2960"},
  };
  for (const Case& c : cases) {
    TestProgram t;
    sim::DataFile file;
    sim::Flight flight = smallFlight(1, 2);
    // Adds FF to the channels smallFlight switches on, keeping those.
    flight.header.channelFlags |= sim::channelFlagsFor({"FF"}, sim::Engines::Single);
    file.flights.push_back(flight);
    file.trailingFuelUnitCode = c.code;
    // If this 4 outlived the reading of the new file, the first case would lose its "PPH".
    t.program.decoder.header.fuelUnitCode = 4;  // nothing left from an earlier file decides
    writeDataFile(t, "R.DAT", file);
    ASSERT_TRUE(decode(t, "R.DAT"));
    EXPECT_GT(rowHolding(t, c.fuelLine), 0) << c.fuelLine;
  }
}

TEST(DecodeDataFile, AnEmptyDirectoryStillEndsWithTheKeyWaitAndAnEmptySummary) {
  TestProgram t;
  writeDataFile(t, "EMPTY.DAT", sim::DataFile{});
  // One key is supplied and must be used up, which shows that the wait takes place even with no
  // flight to decode.
  t.keys = {'x'};
  t.program.shared.selectedFile = "EMPTY.DAT";
  decodeDataFile(t.program);
  EXPECT_TRUE(t.keys.empty()) << "the key was waited for";
  EXPECT_TRUE(t.dir.exists("EMPTY.TXT"));
  EXPECT_EQ(t.dir.read("EMPTY.TXT"), "");
}

TEST(DecodeDataFile, FilesCutShortOrMissingEndCleanly) {
  TestProgram t;
  // Two bytes cannot hold one complete header line, so decoding fails before a summary file is
  // made.
  t.dir.write("TINY.DAT", "$E");
  EXPECT_FALSE(decode(t, "TINY.DAT"));
  EXPECT_FALSE(t.dir.exists("TINY.TXT"));
  EXPECT_FALSE(decode(t, "GONE.DAT"));
  EXPECT_GT(rowHolding(t, "Data file not found: GONE.DAT"), 0);
}

}  // namespace
}  // namespace torvix
