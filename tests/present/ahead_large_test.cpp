// The largest file an instrument sends, 129 flights, decoded by four workers
// ahead of the flight loop whatever the processors of the machine: the same
// files and screen lines as the loop alone. Under ThreadSanitizer
// (`make tsan-test`) this is the decoding that keeps every worker busy at
// once for long. No fault hook is installed: the folder takes a lock around
// each call of one, which would order the threads' file operations and
// could hide a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "sim/data_file_builder.h"
#include "sim/flight_encoder.h"
#include "sim/realistic.h"
#include "support/screen_lines.h"
#include "support/test_decoder.h"

namespace torvix {
namespace {

using testing::TestDecoder;

struct Decoded {
  std::map<std::string, std::string> files;  // every file of the folder but the input
  std::string screen;
  bool complete = false;
};

Decoded decodeWith(const std::string& bytes, const DecodeOptions& options) {
  TestDecoder t;
  t.options = options;
  t.dir.write("R.DAT", bytes);
  t.clock.local = platform::LocalDateTime{2026, 12, 22, 9, 30, 0};
  Decoded decoded;
  {
    testing::ScreenLines lines(t.core.screen);
    decoded.complete = t.decode("R.DAT");
    decoded.screen = lines.text();
  }
  decoded.files = t.dir.files();
  decoded.files.erase("R.DAT");
  return decoded;
}

// 129 flights of 1500 rows each: long enough that every worker is still
// writing one flight while the loop hands out the next. Eight flights made
// and encoded by the simulator, repeated under flight numbers of their own
// (only the header changes), since making the readings costs more than
// decoding them.
std::string largestFile() {
  sim::RealisticFileOptions options;
  options.seed = 21;
  options.flights = 8;
  options.rows = 1500;
  sim::DataFile file = sim::realisticDataFile(options);
  std::vector<FlightHeader> headers;
  std::vector<sim::EncodedFlight> encoded;
  for (const sim::FlightSource& source : file.flights) {
    headers.push_back(std::get<sim::Flight>(source).header);
    encoded.push_back(sim::encodeFlight(std::get<sim::Flight>(source)));
  }
  file.flights.clear();
  for (std::size_t n = 0; n < static_cast<std::size_t>(kMaxFlights); ++n) {
    FlightHeader header = headers[n % headers.size()];
    header.flightNumber = static_cast<std::uint16_t>(1000 + n);
    sim::EncodedFlight flight = encoded[n % encoded.size()];
    const auto headerBytes = sim::flightHeaderBytes(header);
    std::copy(headerBytes.begin(), headerBytes.end(), flight.bytes.begin());
    file.flights.push_back(flight);
  }
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  return {bytes.begin(), bytes.end()};
}

TEST(FlightsAheadLarge, FourWorkersOn129FlightsGiveTheFilesAndScreenOfTheLoopAlone) {
  const std::string bytes = largestFile();
  const Decoded alone = decodeWith(bytes, DecodeOptions{.aheadWorkers = 0});
  ASSERT_TRUE(alone.complete);
  ASSERT_EQ(alone.files.size(), static_cast<std::size_t>(kMaxFlights) + 1) << "a file per flight and the summary";
  // Every flight through a worker, then as the programs do it, the loop
  // taking the flights no worker has begun.
  for (const bool loopTakesUnbegun : {false, true}) {
    const Decoded ahead = decodeWith(bytes, DecodeOptions{.aheadWorkers = 4, .loopTakesUnbegun = loopTakesUnbegun});
    const std::string what = loopTakesUnbegun ? "the loop taking flights" : "workers only";
    EXPECT_TRUE(ahead.complete) << what;
    EXPECT_EQ(ahead.screen, alone.screen) << what;
    ASSERT_EQ(ahead.files.size(), alone.files.size()) << what;
    for (const auto& [name, text] : alone.files) {
      const auto found = ahead.files.find(name);
      ASSERT_NE(found, ahead.files.end()) << what << ": no " << name;
      EXPECT_TRUE(found->second == text) << what << ": " << name << " differs";
    }
  }
}

}  // namespace
}  // namespace torvix
