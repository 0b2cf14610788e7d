/*
 * Checks the simulator's output byte by byte, from single header lines up to whole files on disk.
 * Flights are encoded and laid out behind the header lines, whose directory gives each flight's
 * length in 16-bit words, and the layout is then turned into bytes. The tests compare those bytes
 * with values worked out by hand, or with a second build from the same options. The last two take
 * finished bytes further, into a Palm archive cut into slices and into a file written whole or not
 * at all.
 */
#include "sim/data_file_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sim/palm_archive.h"
#include "sim/realistic.h"
#include "support/temp_dir.h"
#include "sim/file_output.h"

namespace torvix::sim {
namespace {

// One character for each byte, zeros included, so the string searches below work on the binary
// flight data too.
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The header lines of a file, up to and including the "L" line.
std::vector<std::string> headerLinesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t lf = file.find('\n', at);
    lines.push_back(file.substr(at, lf + 1 - at));
    at = lf + 1;
    // Tested after the line is stored, so the "L" line is among the results. Binary flight data
    // follows it, where a line feed no longer means the end of a line.
    if (lines.back().find("$L") != std::string::npos) break;
  }
  return lines;
}

// The checksum is the XOR of the characters between "$" and "*", written as two upper-case hex
// digits. For "$E,0*59" that is 45 ^ 2C ^ 30 = 59 in hex. A line in which a mark or a digit is
// missing fails.
bool checksumHolds(const std::string& line) {
  const std::size_t dollar = line.find('$'), star = line.find('*');
  if (dollar == std::string::npos || star == std::string::npos || star + 2 >= line.size()) return false;
  std::uint8_t x = 0;
  for (std::size_t i = dollar + 1; i < star; ++i) x ^= static_cast<std::uint8_t>(line[i]);
  return line.substr(star + 1, 2) == std::string{"0123456789ABCDEF"[x >> 4], "0123456789ABCDEF"[x & 15]};
}

// The odd settings act separately: lowerCaseHex changes only how the digits are written,
// checksumXor turns 59 into 5B, and the text in "before" stays out of the checksum. A field with a
// comma in it is refused.
TEST(DataFileBuilder, LinesCarryTheirChecksums) {
  EXPECT_EQ(lineText(makeLine('E', {"0"})), "$E,0*59\r\n");
  EXPECT_EQ(lineText(directoryLine(12, 3456)), "$D,12,3456*43\r\n");
  TextLine lower = makeLine('E', {"2"});
  lower.lowerCaseHex = true;
  EXPECT_EQ(lineText(lower), "$E,2*5b\r\n");
  TextLine odd = makeLine('E', {"0"});
  odd.before = "\x7F";
  odd.checksumXor = 2;
  odd.lineEnd = "\n";
  EXPECT_EQ(lineText(odd), "\x7F$E,0*5B\n");
  EXPECT_THROW(makeLine('U', {"N1,2"}), EncodeError);

  RealisticFileOptions o;
  o.seed = 9;
  o.rows = 40;
  const std::string file = text(buildDataFile(realisticDataFile(o)));
  const auto lines = headerLinesOf(file);
  ASSERT_EQ(lines.size(), 5u + 3u + 1u);
  for (const std::string& line : lines) EXPECT_TRUE(checksumHolds(line)) << line;
  // The trailing line is 9 bytes long: "$E,", one digit, "*", two hex digits, CR and LF.
  const std::string trailing = file.substr(file.size() - 9);
  EXPECT_EQ(trailing.substr(0, 3), "$E,");
  EXPECT_TRUE(checksumHolds(trailing));
}

TEST(DataFileBuilder, FlightsSitBackToBackInWholeWords) {
  DataFile file;
  Flight odd;
  odd.header = makeHeader(7, channelFlagsFor({"E1"}, Engines::Single));
  odd.rows = {{}};  // 15 + 4 bytes
  Flight even = odd;
  even.header.flightNumber = 8;
  even.rows = {{{"E1", 300}}};  // 15 + 7 bytes
  file.flights = {odd, even};
  const DataFileLayout layout = layoutDataFile(file);
  // The length is in words of two bytes: 19 bytes are padded to 20 and give 10, while 22 need no
  // padding and give 11.
  EXPECT_EQ(layout.headerLines[lineIndex(layout, 'D', 0)].body, "D,7,10");
  EXPECT_EQ(layout.headerLines[lineIndex(layout, 'D', 1)].body, "D,8,11");
  ASSERT_EQ(layout.flightData[0].size(), 20u);
  EXPECT_EQ(layout.flightData[0].back(), 0);  // the pad byte

  const std::string bytes = text(toBytes(layout));
  // The "L" line is 9 bytes with its line end, so the data begins right behind it. The second
  // flight follows at 20, and the "$E" line at 20 + 22 = 42.
  const std::size_t data = bytes.find("$L,0*50\r\n") + 9;
  EXPECT_EQ(bytes.substr(data, 20), text(layout.flightData[0]));
  EXPECT_EQ(bytes.substr(data + 20, 22), text(layout.flightData[1]));
  EXPECT_EQ(bytes.substr(data + 42), "$E,2*5B\r\n");

  file.modelText = " 0760";  // twin by numeric value: single-engine flights refused
  EXPECT_TRUE(file.isTwinEngine());
  EXPECT_THROW(layoutDataFile(file), EncodeError);
}

TEST(DataFileBuilder, SameSeedSameBytes) {
  RealisticFileOptions o;
  o.seed = 42;
  o.flights = 2;
  o.twin = true;
  EXPECT_EQ(buildDataFile(realisticDataFile(o)), buildDataFile(realisticDataFile(o)));
  RealisticFileOptions other = o;
  other.seed = 43;
  EXPECT_NE(buildDataFile(realisticDataFile(o)), buildDataFile(realisticDataFile(other)));
  // The options still ask for a twin, which does not go with this model.
  o.modelText = "830";
  EXPECT_THROW(realisticDataFile(o), EncodeError);
}

// The instrument keeps its limits in the engine's degrees: an engine in C
// gets the Fahrenheit limits in C (DIF and CLD as differences), the volts
// as they are.
TEST(DataFileBuilder, AlarmLimitsInTheEnginesUnits) {
  RealisticFileOptions o;
  o.flights = 1;
  EXPECT_EQ(realisticDataFile(o).alarmLimits, (std::array<std::uint16_t, 8>{155, 120, 500, 450, 60, 1650, 230, 90}));
  o.engineFahrenheit = false;
  // The levels take off 32 first: 450 F gives 418 / 1.8 = 232. The differences are only scaled:
  // 500 / 1.8 = 278 and 60 / 1.8 = 33, each rounded to the nearest degree.
  EXPECT_EQ(realisticDataFile(o).alarmLimits, (std::array<std::uint16_t, 8>{155, 120, 278, 232, 33, 899, 110, 32}));
  o.oatFahrenheit = false;  // the outside air has no limit
  EXPECT_EQ(realisticDataFile(o).alarmLimits, (std::array<std::uint16_t, 8>{155, 120, 278, 232, 33, 899, 110, 32}));
}

// A file is handed over flight by flight as it is made, each with the
// options it was made with, and holds what the finisher gives back.
TEST(DataFileBuilder, FlightsAreFinishedOneByOne) {
  RealisticFileOptions o;
  o.seed = 8;
  o.flights = 4;
  const DataFile whole = realisticDataFile(o);
  std::vector<std::size_t> order;
  const DataFile finished = realisticDataFile(o, [&](std::size_t n, const RealisticOptions& made, Flight flight) {
    order.push_back(n);
    // The options passed along are enough to make the very same flight again, so a finisher can
    // rebuild it without keeping it.
    EXPECT_EQ(encodeFlight(realisticFlight(made)).bytes, encodeFlight(flight).bytes) << n;
    // The finisher gives back the encoded flight in place of the flight itself, and the file built
    // from it must still have the same bytes.
    return FlightSource(encodeFlight(flight));
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(buildDataFile(finished), buildDataFile(whole));
}

// The data is cut into slices of 4096 bytes with 8 bytes between neighbours. Three full slices and
// one of 100 bytes make 4 slices and 3 gaps, hence the 3 * 8 in the size.
TEST(PalmArchive, SlicesSitAtTheirOffsets) {
  std::vector<std::uint8_t> data(3 * 4096 + 100);
  // Neighbouring bytes differ, so a slice that sits a few bytes off its place does not compare
  // equal.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const auto prefix = defaultPalmPrefix();
  ASSERT_EQ(prefix.size(), 78u);
  const auto archive = buildPalmArchive(data, prefix);
  ASSERT_EQ(archive.size(), 78u + data.size() + 3 * 8);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), archive.begin()));
  for (std::size_t slice = 0; slice < 4; ++slice) {
    const std::size_t from = 78 + slice * (4096 + 8);  // 78..4173, 4182..8277, ...
    const std::size_t size = slice < 3 ? 4096 : 100;
    EXPECT_TRUE(std::equal(archive.begin() + from, archive.begin() + from + size,
                           data.begin() + slice * 4096))
        << slice;
  }
  EXPECT_THROW(buildPalmArchive(data, {'x', '$', 'U', ','}), EncodeError);
}

// The second write must replace the first one's content. The third goes to a folder that does not
// exist and must throw, after which A.DAT is still the only entry.
TEST(FileOutput, WritesWholeFilesOrNothing) {
  torvix::testing::TempDir dir;
  writeFileAtomically(dir.file("A.DAT"), {'a', 'b'});
  writeFileAtomically(dir.file("A.DAT"), {'c'});
  EXPECT_EQ(dir.read("A.DAT"), "c");
  EXPECT_THROW(writeFileAtomically(dir.file("missing/B.DAT"), {'x'}), std::runtime_error);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

}  // namespace
}  // namespace torvix::sim
