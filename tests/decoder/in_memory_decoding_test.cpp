// A decoding in memory keeps what it met as values: a failure's reason,
// where each header line lies, the header; and it can stop after the
// header.
#include "decoder/in_memory_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "sim/data_file_builder.h"

namespace torvix {
namespace {

using torvix::testing::headerLine;

// Counts the flights that reach it.
class CountedFlights final : public FlightConsumer {
 public:
  std::optional<std::string> beginFlight(const FlightHeading&, const OutputState&) override {
    ++begun;
    return "counted";
  }
  RowOutcome row(const DecodedRow&) override { return RowOutcome::Continue; }
  void endFlight(const FlightEnd&) override {}
  int begun = 0;
};

std::string twoFlights() {
  sim::DataFile file;
  file.unitId = "N1";
  for (std::uint16_t number : {7, 8}) {
    sim::Flight flight;
    flight.header = sim::makeHeader(number, sim::channelFlagsFor({"E1"}, sim::Engines::Single));
    flight.rows = {{{"E1", 300}}, {{"E1", 301}}};
    file.flights.push_back(flight);
  }
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  return {bytes.begin(), bytes.end()};
}

TEST(InMemoryDecoding, AFailuresReasonIsAValue) {
  struct Case {
    const char* legend;
    std::string bytes;
    bool palm;
    bool decoded;
    const char* failure;
  };
  const std::string whole = twoFlights();
  const Case cases[] = {
      {"whole", whole, false, true, ""},
      {"no header line", "just some text\n", false, false, "Not a data file: dir/R.DAT"},
      {"header cut short", headerLine("U,N1") + headerLine("A,1,2,3,4,5,6,7,8"), false, false,
       "ERROR - Data file ends early"},
      {"an archive without a download", std::string(200, 'z'), true, false,
       "No download data found in R.DAT: no data file made"},
  };
  for (const Case& c : cases) {
    CountedFlights consumer;
    const InMemoryDecoding run = decodeInMemory("dir/R.DAT", c.bytes, c.palm, consumer);
    EXPECT_EQ(run.decoded, c.decoded) << c.legend;
    EXPECT_EQ(run.failure, c.failure) << c.legend;
  }
}

// The header lines as the decoder read them lie back to back from the
// file's start; the flights begin after the "L" line; a caller that wants
// none of the flights gets none.
TEST(InMemoryDecoding, TellsWhereTheHeaderLinesLieAndCanStopAfterThem) {
  const std::string bytes = twoFlights();
  CountedFlights all;
  const InMemoryDecoding whole = decodeInMemory("R.DAT", bytes, false, all);
  EXPECT_EQ(all.begun, 2);
  ASSERT_FALSE(whole.headerLines.empty());
  std::size_t at = 0;
  for (const HeaderLineRead& line : whole.headerLines) {
    EXPECT_EQ(line.offset, at);
    EXPECT_EQ(bytes.substr(line.offset + line.length - 1, 1), "\n");
    at += line.length;
  }
  EXPECT_EQ(whole.headerLines.back().keyLetter, "L");
  EXPECT_EQ(whole.flightsOffset, at);
  EXPECT_EQ(whole.header.unitId, "N1");

  CountedFlights none;
  std::size_t offsetSeen = 0;
  const InMemoryDecoding header = decodeInMemory("R.DAT", bytes, false, none, [&](const HeaderFacts& facts) {
    offsetSeen = facts.flightsOffset;
    EXPECT_EQ(facts.directory.entries.size(), 2u);
    EXPECT_EQ(facts.dataBytes, bytes);
    return false;
  });
  EXPECT_EQ(none.begun, 0);
  EXPECT_TRUE(header.decoded && header.flightsPassedOver);
  EXPECT_EQ(offsetSeen, whole.flightsOffset);
}

}  // namespace
}  // namespace torvix
