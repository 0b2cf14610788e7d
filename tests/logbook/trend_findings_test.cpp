// Findings over an aircraft's flights: a cylinder drifting against the
// others is found, the steady ones are not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "logbook/logbook_add.h"
#include "logbook/trend_findings.h"
#include "logbook/trend_page.h"
#include "sim/excursion.h"
#include "sim/realistic.h"

namespace torvix::logbook {
namespace {

// A channel and the step by which it moves from one flight to the next; a negative step makes it
// fall.
struct Drift {
  std::string label;
  int perFlight;
};

// 20 numbered flights of one aircraft, each decoded as `add` does.
std::vector<TrendFlight> trendsOf(const std::vector<Drift>& drifts) {
  sim::RealisticFileOptions options;
  options.seed = 21;
  options.flights = 20;
  options.rows = 200;
  options.cylinders = 4;
  options.aircraft = "N21";
  options.firstFlight = 1;
  sim::DataFile file = sim::realisticDataFile(options);
  for (std::size_t i = 0; i < file.flights.size(); ++i) {
    for (const Drift& drift : drifts) {
      // The shift grows with the flight's index, so flight 0 stays as simulated: a step of 2 adds
      // 2 to the second flight and 38 to the twentieth.
      sim::shiftChannel(std::get<sim::Flight>(file.flights[i]), drift.label, drift.perFlight * static_cast<int>(i));
    }
  }
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  const DecodedInput input = decodeInput("R1.DAT", std::string(bytes.begin(), bytes.end()), false);
  std::vector<TrendFlight> flights;
  for (const FlightCopy& copy : input.flights) flights.push_back({{copy.aircraft, copy.facts, copy.sourceFile}, copy.quality, copy.figures});
  return flights;
}

TEST(TrendFindings, ADriftingCylinderIsFoundAndTheSteadyOnesAreNot) {
  struct Case {
    std::vector<Drift> drifts;
    std::vector<std::string> found;  // channel and kind
  };
  const Case cases[] = {
      {{}, {}},
      {{{"C3", 2}}, {"C3 cht_rise"}},
      {{{"E2", -6}}, {"E2 egt_change"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drifts.empty() ? "steady" : c.drifts[0].label + std::to_string(c.drifts[0].perFlight));
    // Findings hold pointers into this vector, so it has to outlive them and must not be resized
    // while they are in use.
    const std::vector<TrendFlight> flights = trendsOf(c.drifts);
    ASSERT_EQ(flights.size(), 20u);
    std::vector<std::string> found;
    for (const Finding& finding : findTrends(flights)) {
      found.push_back(finding.channel + " " + finding.kind);
      EXPECT_EQ(finding.flights.size(), kRecentFlights);
      EXPECT_EQ(finding.flights.back(), &flights.back());
    }
    EXPECT_EQ(found, c.found);
  }
}

TEST(TrendFindings, TheWordsSayHowMuchAndAgainstWhat) {
  const std::vector<TrendFlight> flights = trendsOf({{"C3", 2}});
  const std::vector<Finding> findings = findTrends(flights);
  ASSERT_EQ(findings.size(), 1u);
  // The number comes from the finding itself, so this pins the wording and the rounding, not the
  // size of the change. The degree sign is two UTF-8 bytes; the literal is split after it because
  // F would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(findings[0].words, "C3 runs " + std::to_string(std::lround(findings[0].change)) +
                                   " \xC2\xB0" "F hotter against the other cylinders than before (last 5 flights "
                                   "against the 15 before them)");
}

TEST(TrendFindings, FewerThanTenFlightsShowNothing) {
  std::vector<TrendFlight> flights = trendsOf({{"C3", 5}});
  // The nine oldest flights stay. Their step of 5 exceeds the 2 that is found over twenty flights,
  // so it is the count that keeps the result empty.
  flights.resize(9);
  EXPECT_TRUE(findTrends(flights).empty());
}

TEST(TrendPage, TheAircraftNumberIsMadeSafeForAFileName) {
  // Dots, slash and space each become one underscore, while the hyphen of D-EABC stays. An empty
  // number gets a fixed name.
  const std::pair<std::string, std::string> cases[] = {
      {"N4417T", "N4417T-trends"}, {"D-EABC", "D-EABC-trends"}, {"../x y", "___x_y-trends"}, {"", "no-aircraft-trends"}};
  for (const auto& [aircraft, name] : cases) EXPECT_EQ(trendsBaseName(aircraft), name) << aircraft;
}

}  // namespace
}  // namespace torvix::logbook
