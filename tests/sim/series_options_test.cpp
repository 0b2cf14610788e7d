// torvix-sim's options for an aircraft's series of flights (--aircraft,
// --first-flight, --drift), with the fault options that damage one flight,
// checked on the files the program writes and on their decoding.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/screen_lines.h"
#include "support/temp_dir.h"
#include "support/test_decoder.h"

namespace torvix::sim {
namespace {

using torvix::testing::TempDir;
using torvix::testing::TestDecoder;

const std::string kSim = std::string(TORVIX_BINARY_DIR) + "/tools/sim/torvix-sim";
const std::string kBase = "--seed 5 --aircraft N123AB ";

// torvix-sim with `arguments`, writing `output` in `dir`; its exit status.
int runSim(const TempDir& dir, const std::string& arguments, const std::string& output) {
  const std::string command = kSim + " " + arguments + " -o " + dir.file(output) + " >/dev/null 2>" +
                              dir.file("sim.err");
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A data file built with `options`, or empty when torvix-sim failed.
std::string dataFile(const TempDir& dir, const std::string& options, const std::string& name) {
  if (runSim(dir, "dat " + options, name) != 0) {
    ADD_FAILURE() << "torvix-sim dat " << options << ": " << dir.read("sim.err");
    return {};
  }
  return dir.read(name);
}

// The bytes of each flight by number, as the directory lines list them.
std::map<unsigned, std::string> flightsOf(const std::string& file) {
  std::vector<std::pair<unsigned, std::size_t>> directory;
  std::size_t at = 0;
  for (bool listEnded = false; !listEnded;) {
    const std::size_t lf = file.find('\n', at);
    if (lf == std::string::npos) return {};
    const std::string line = file.substr(at, lf - at);
    at = lf + 1;
    unsigned number = 0, words = 0;
    if (std::sscanf(line.c_str(), "$D,%u,%u*", &number, &words) == 2) directory.emplace_back(number, words * 2u);
    listEnded = line.starts_with("$L");
  }
  std::map<unsigned, std::string> flights;
  for (const auto& [number, size] : directory) {
    flights[number] = file.substr(at, size);
    at += size;
  }
  return flights;
}

std::vector<unsigned> numbersOf(const std::map<unsigned, std::string>& flights) {
  std::vector<unsigned> numbers;
  for (const auto& entry : flights) numbers.push_back(entry.first);
  return numbers;
}

// A data file made and decoded in a decoder's own folder: its screen lines
// and its flight files.
struct Decoded {
  TestDecoder t;
  std::string screen;

  explicit Decoded(const std::string& options) {
    if (dataFile(t.dir, options, "R.DAT").empty()) return;
    testing::ScreenLines lines(t.core.screen);
    EXPECT_TRUE(t.decode("R.DAT")) << options;
    screen = lines.text();
  }
  std::string csv(unsigned flight) const {
    char name[16];
    std::snprintf(name, sizeof name, "F%05u.CSV", flight);
    return t.dir.read(name);
  }
};

// The cells of a flight file's rows below its column names.
struct CsvTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
  return cells;
}

CsvTable tableOf(const std::string& csv) {
  CsvTable table;
  std::stringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("\"TIME\"")) table.columns = cellsOf(line);
    else if (!table.columns.empty()) table.rows.push_back(cellsOf(line));
  }
  return table;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Two files whose numbers overlap hold the same bytes for the flights they
// share, header and records, whatever else the options describe: each
// flight comes from the seed, the aircraft and its number, not from its
// place in the file.
TEST(SimSeries, OverlappingFilesShareTheFlightsTheyBothHold) {
  for (const std::string extra :
       {"", "--drift C3:+2 --cylinders 6", "--twin --rows 30", "--rows 60 --noise 10 --engine-celsius"}) {
    SCOPED_TRACE(extra);
    TempDir dir;
    const auto early = flightsOf(dataFile(dir, kBase + extra + " --first-flight 10 --flights 5", "A.DAT"));
    const auto late = flightsOf(dataFile(dir, kBase + extra + " --first-flight 12 --flights 5", "B.DAT"));
    EXPECT_EQ(numbersOf(early), (std::vector<unsigned>{10, 11, 12, 13, 14}));
    EXPECT_EQ(numbersOf(late), (std::vector<unsigned>{12, 13, 14, 15, 16}));
    for (unsigned n : {12u, 13u, 14u}) {
      ASSERT_TRUE(early.count(n) == 1 && late.count(n) == 1);
      EXPECT_TRUE(early.at(n) == late.at(n)) << "flight " << n << " differs";
    }
  }
}

TEST(SimSeries, AnotherAircraftOrSeedFliesOtherFlights) {
  TempDir dir;
  const std::string flight12 = " --first-flight 12 --flights 1";
  const auto flown = flightsOf(dataFile(dir, "--seed 5 --aircraft N123AB" + flight12, "A.DAT"));
  const auto otherAircraft = flightsOf(dataFile(dir, "--seed 5 --aircraft N9TV" + flight12, "B.DAT"));
  const auto otherSeed = flightsOf(dataFile(dir, "--seed 6 --aircraft N123AB" + flight12, "C.DAT"));
  ASSERT_EQ(numbersOf(flown), std::vector<unsigned>{12});
  EXPECT_NE(flown.at(12), otherAircraft.at(12));
  EXPECT_NE(flown.at(12), otherSeed.at(12));
}

TEST(SimSeries, NumberedFlightsFlyThreeDaysApartUnderTheirAircraft) {
  const Decoded d(kBase + "--first-flight 10 --flights 3 --rows 30");
  // Flight N: 3 (N - 1) days after 01/01/10.
  for (const char* flight : {"F00010.CSV  01/28/10", "F00011.CSV  01/31/10", "F00012.CSV  02/03/10"}) {
    EXPECT_NE(d.screen.find(flight), std::string::npos) << flight << " in\n" << d.screen;
  }
  EXPECT_NE(d.csv(11).find("\"Aircraft Number N123AB\""), std::string::npos);
}

// Past flight 9999 the flights come 20 a day, each in its slot of the day,
// so that the last number a header holds still falls in 2099.
TEST(SimSeries, NumberedFlightsPastNineThousandComeTwentyADay) {
  struct Case {
    unsigned first;
    std::vector<const char*> shown;
  };
  const std::vector<Case> cases{
      {9998, {"F09998.CSV  02/11/92", "F09999.CSV  02/14/92", "F10000.CSV  02/15/92 00:",
              "F10001.CSV  02/15/92 01:"}},
      {10018, {"F10018.CSV  02/15/92 21:", "F10019.CSV  02/15/92 22:", "F10020.CSV  02/16/92 00:",
               "F10021.CSV  02/16/92 01:"}},
      {65532, {"F65532.CSV  09/22/99", "F65533.CSV  09/22/99", "F65534.CSV  09/22/99", "F65535.CSV  09/22/99"}},
  };
  for (const Case& c : cases) {
    const Decoded d(kBase + "--first-flight " + std::to_string(c.first) + " --flights 4 --rows 30");
    for (const char* shown : c.shown) EXPECT_NE(d.screen.find(shown), std::string::npos) << shown << " in\n" << d.screen;
  }
}

// An aircraft keeps its engine: every flight of its file records the same
// channels (cylinders, turbocharger), drawn or numbered, and --cylinders and
// --turbo still choose it.
TEST(SimSeries, EveryFlightOfAnAircraftHasItsEngine) {
  TempDir dir;
  auto channelFlagsOf = [](const std::string& flight) { return flight.substr(2, 4); };
  std::vector<std::string> engines;
  for (const std::string& options : std::vector<std::string>{
           "--seed 11 --flights 12", "--seed 12 --flights 12 --twin", kBase + "--first-flight 1 --flights 12",
        kBase + "--first-flight 300 --flights 12", kBase + "--first-flight 300 --flights 12 --cylinders 9 --turbo",
        "--seed 11 --flights 3 --flight-bytes 1:3000"}) {
    SCOPED_TRACE(options);
    const std::map<unsigned, std::string> flights = flightsOf(dataFile(dir, options, "R.DAT"));
    ASSERT_FALSE(flights.empty());
    const std::string first = channelFlagsOf(flights.begin()->second);
    for (const auto& [number, bytes] : flights) EXPECT_EQ(channelFlagsOf(bytes), first) << "flight " << number;
    engines.push_back(first);
  }
  // Numbered flights take flight 1's engine, whichever number comes first.
  EXPECT_EQ(engines[2], engines[3]);
  EXPECT_NE(engines[3], engines[4]);
  // A flight made to a length is of the aircraft's engine too.
  EXPECT_EQ(engines[0], engines[5]);
}

TEST(SimSeries, AircraftChangesOnlyTheAircraftLine) {
  TempDir dir;
  const std::string drawn = dataFile(dir, "--seed 14 --flights 2 --rows 20", "A.DAT");
  const std::string given = dataFile(dir, "--seed 14 --flights 2 --rows 20 --aircraft C-FXYZ", "B.DAT");
  EXPECT_TRUE(given.starts_with("$U,C-FXYZ*"));
  EXPECT_EQ(given.substr(given.find('\n')), drawn.substr(drawn.find('\n')));
}

// The drift shows in the decoded rows: the channel reads RATE more for each
// flight number past FROM, every other cell as without the drift.
TEST(SimSeries, DriftRaisesTheChannelFlightByFlight) {
  struct Case {
    std::string flights, drift, label;
    int rate;
    unsigned from, first, count;
  };
  const std::vector<Case> cases{
      {"--first-flight 1 --flights 31", "C3:+2", "\"C3\"", 2, 1, 1, 31},
      {"--first-flight 18 --flights 5", "OIL:-3:20", "\"OIL\"", -3, 20, 18, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drift);
    const std::string options = kBase + "--rows 40 --cylinders 6 " + c.flights;
    const Decoded plain(options);
    const Decoded drifted(options + " --drift " + c.drift);
    for (unsigned n = c.first; n < c.first + c.count; ++n) {
      const CsvTable before = tableOf(plain.csv(n)), after = tableOf(drifted.csv(n));
      ASSERT_EQ(before.columns, after.columns);
      ASSERT_EQ(before.rows.size(), after.rows.size());
      ASSERT_FALSE(before.rows.empty()) << "flight " << n;
      const int shift = n < c.from ? 0 : c.rate * static_cast<int>(n - c.from);
      for (std::size_t r = 0; r < before.rows.size(); ++r) {
        for (std::size_t col = 0; col < before.columns.size(); ++col) {
          const std::string& was = before.rows[r][col];
          const std::string& is = after.rows[r][col];
          if (before.columns[col] == c.label) {
            ASSERT_EQ(std::stoi(is) - std::stoi(was), shift) << "flight " << n << " row " << r;
          } else {
            ASSERT_EQ(is, was) << "flight " << n << " row " << r << " column " << before.columns[col];
          }
        }
      }
    }
  }
}

// A drift stops where the channel's readings end: oil pressure at 0 on the
// engine-off rows, the rest of the flight still RATE lower.
TEST(SimSeries, DriftStaysWithinTheChannelsReadings) {
  const std::string options = kBase + "--rows 40 --cylinders 6 --first-flight 1 --flights 20";
  const Decoded plain(options);
  const Decoded drifted(options + " --drift OILP:-1");
  const CsvTable before = tableOf(plain.csv(20)), after = tableOf(drifted.csv(20));
  ASSERT_EQ(before.columns, after.columns);
  const auto column = std::find(before.columns.begin(), before.columns.end(), "\"OILP\"") - before.columns.begin();
  ASSERT_LT(static_cast<std::size_t>(column), before.columns.size());
  ASSERT_EQ(before.rows.size(), after.rows.size());
  bool clamped = false;
  for (std::size_t r = 0; r < before.rows.size(); ++r) {
    const int was = std::stoi(before.rows[r][column]), is = std::stoi(after.rows[r][column]);
    EXPECT_EQ(is, std::max(was - 19, 0)) << "row " << r;
    clamped = clamped || was < 19;
  }
  EXPECT_TRUE(clamped) << "no row reached the channel's end";
}

// --rows past what a flight holds is refused with the most it holds: that
// many rows come out whole, one more is refused; --row-limit cuts on purpose.
TEST(SimSeries, RowsAFlightCannotHoldAreRefusedWithTheMostItHolds) {
  TempDir dir;
  EXPECT_EQ(runSim(dir, "dat --flights 2 --rows 20000", "R.DAT"), 2);
  const std::string refusal = dir.read("sim.err");
  EXPECT_FALSE(dir.exists("R.DAT"));
  const std::string most = "it holds at most ";
  const std::size_t at = refusal.find(most);
  ASSERT_NE(at, std::string::npos) << refusal;
  EXPECT_NE(refusal.find("--rows 20000: flight 0 would take "), std::string::npos) << refusal;
  const unsigned rows = static_cast<unsigned>(std::stoul(refusal.substr(at + most.size())));
  ASSERT_GT(rows, 300u);
  ASSERT_LT(rows, 20000u);
  EXPECT_EQ(runSim(dir, "dat --flights 1 --rows " + std::to_string(rows + 1), "R.DAT"), 2) << dir.read("sim.err");
  const Decoded whole("--flights 1 --rows " + std::to_string(rows));
  EXPECT_EQ(whole.screen.find("FltOverrunErr"), std::string::npos) << whole.screen;
  EXPECT_NE(whole.screen.find("Hours   100"), std::string::npos) << whole.screen;

  // More rows than a flight keeps are refused before any flight is drawn.
  for (const char* rows : {"65001", "1000000000000"}) {
    EXPECT_EQ(runSim(dir, std::string("dat --flights 1 --row-limit 0 --rows ") + rows, "R.DAT"), 2);
    EXPECT_NE(dir.read("sim.err").find(std::string("--rows ") + rows + ": a flight keeps at most 65000 rows"),
              std::string::npos)
        << dir.read("sim.err");
  }
  // With --row-limit a flight holds as many bytes as its rows take.
  EXPECT_EQ(runSim(dir, "dat --flights 1 --rows 20000 --row-limit 0", "R.DAT"), 0) << dir.read("sim.err");
}

// A download hit by line noise: the damaged copy of flight 12 is the clean
// file with --bad-record; a copy cut short ends inside its flight. Every
// other flight keeps its bytes.
TEST(SimSeries, DamagedCopyDiffersFromTheCleanOneOnlyInItsFlight) {
  const std::string clean = kBase + "--first-flight 10 --flights 5";
  const Decoded good(clean);
  const Decoded noisy(clean + " --bad-record 2:5 --bad-record 2:40 --bad-record 2:41");
  EXPECT_EQ(occurrences(good.screen, "Bad Record CRC"), 0u);
  EXPECT_EQ(occurrences(noisy.screen, "Bad Record CRC"), 3u) << noisy.screen;

  TempDir dir;
  const auto cleanFlights = flightsOf(dataFile(dir, clean, "A.DAT"));
  const auto noisyFlights = flightsOf(dataFile(dir, clean + " --bad-record 2:5 --bad-record 2:40 --bad-record 2:41", "B.DAT"));
  const auto cutFlights = flightsOf(dataFile(dir, clean + " --cut-flight 4", "C.DAT"));
  ASSERT_EQ(numbersOf(noisyFlights), numbersOf(cleanFlights));
  ASSERT_EQ(numbersOf(cutFlights), numbersOf(cleanFlights));
  for (unsigned n : numbersOf(cleanFlights)) {
    if (n != 12) {
      EXPECT_TRUE(noisyFlights.at(n) == cleanFlights.at(n)) << "flight " << n;
    }
    if (n != 14) {
      EXPECT_TRUE(cutFlights.at(n) == cleanFlights.at(n)) << "flight " << n;
    }
  }
  const std::string& damaged = noisyFlights.at(12);
  ASSERT_EQ(damaged.size(), cleanFlights.at(12).size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < damaged.size(); ++i) changed += damaged[i] != cleanFlights.at(12)[i];
  EXPECT_EQ(changed, 3u);
  // The cut flight is the start of the clean one (and a 0 byte to a whole word).
  const std::string& cut = cutFlights.at(14);
  ASSERT_LT(cut.size(), cleanFlights.at(14).size());
  EXPECT_EQ(cut.substr(0, cut.size() - 1), cleanFlights.at(14).substr(0, cut.size() - 1));
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Without the series options the files stay as they were: the golden
// inputs come out byte for byte (the arguments of tests/golden/regenerate.sh).
TEST(SimSeries, FilesWithoutTheSeriesOptionsKeepTheirBytes) {
  struct Case {
    const char* input;
    const char* arguments;
  };
  const Case cases[] = {
      {"single/input/R180815.DAT", "dat --seed 11 --flights 2 --rows 30"},
      {"twin/input/R180816.DAT", "dat --seed 12 --twin --flights 2 --rows 25 --oat-celsius"},
      {"palm/input/FLIGHTS.PDB", "pdb --seed 13 --flights 1 --rows 20"},
      {"faults/input/R180817.DAT",
       "dat --seed 14 --flights 4 --rows 20 --bad-line-checksum A --lower-case-hex T --stray-bytes C "
       "--lf-only --bad-flight-header 1:37 --bad-record 2:3 --cut-flight 3 --zero-length-entry 2"},
  };
  const std::filesystem::path golden = std::filesystem::path(TORVIX_SOURCE_DIR) / "tests/golden";
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(runSim(dir, c.arguments, "OUT"), 0) << c.arguments << ": " << dir.read("sim.err");
    EXPECT_TRUE(dir.read("OUT") == fileBytes(golden / c.input)) << c.input << " differs";
  }
}

TEST(SimSeries, RefusesWhatTheSeriesCannotHold) {
  struct Case {
    const char* options;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"--first-flight 0", 2, "--first-flight: flights are numbered 1 to 65535"},
      {"--first-flight 65535 --flights 2", 2, "--first-flight: flights are numbered 1 to 65535"},
      {"--first-flight 70000", 2, "--first-flight needs a whole number"},
      {"--aircraft N1,2", 2, "--aircraft takes 1 to 16 letters, digits and \"-\""},
      {"--aircraft ''", 2, "--aircraft takes 1 to 16"},
      {"--aircraft N12345678901234567", 2, "--aircraft takes 1 to 16"},
      {"--drift C3", 2, "--drift needs LABEL:RATE[:FROM]"},
      {"--drift C3:2:1:4", 2, "--drift needs LABEL:RATE[:FROM]"},
      {"--drift C3:hot", 2, "--drift needs a whole number"},
      {"--drift C3:+1001", 2, "--drift: RATE takes -1000 to +1000"},
      {"--first-flight 3 --flight-bytes 0:400", 2, "--flight-bytes makes its flights anew"},
      {"--drift C3:+1 --flight-bytes 0:400", 2, "--flight-bytes makes its flights anew"},
      {"--first-flight 3 --drift XYZ:+1", 1, "--drift: flight 3: the flight does not record XYZ"},
      {"--first-flight 3 --drift XYZ:+1:50", 1, "--drift: flight 3: the flight does not record XYZ"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EXPECT_EQ(runSim(dir, std::string("dat --rows 20 ") + c.options, "R.DAT"), c.status) << c.options;
    EXPECT_NE(dir.read("sim.err").find(c.message), std::string::npos) << c.options << ": " << dir.read("sim.err");
    EXPECT_FALSE(dir.exists("R.DAT")) << c.options;
  }
}

}  // namespace
}  // namespace torvix::sim
