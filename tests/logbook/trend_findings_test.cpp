// Findings over an aircraft's flights: a cylinder drifting against the
// others is found, the steady ones are not.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/sha256.h"
#include "logbook/figure_names.h"
#include "logbook/logbook_add.h"
#include "logbook/trend_findings.h"
#include "logbook/trend_page.h"
#include "sim/excursion.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"
#include "sim/sweeps.h"

namespace torvix::logbook {
namespace {

// A channel and the step by which it moves from one flight to the next; a negative step makes it
// fall.
struct Drift {
  std::string label;
  int perFlight;
};

// 20 numbered flights of one aircraft, each decoded as `add` does.
// A data file's flights as the trends read them from the logbook.
std::vector<TrendFlight> trendFlightsOf(const std::vector<std::uint8_t>& bytes) {
  const DecodedInput input = decodeInput("R1.DAT", std::string(bytes.begin(), bytes.end()), false);
  std::vector<TrendFlight> flights;
  for (const FlightCopy& copy : input.flights) {
    flights.push_back({{copy.aircraft, copy.facts, copy.sourceFile, copy.story.findings}, copy.quality, copy.figures,
                       copy.story.words});
  }
  return flights;
}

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
      sim::shiftChannel(std::get<sim::Flight>(file.flights[i]), drift.label, drift.perFlight * static_cast<int>(i));
    }
  }
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  return trendFlightsOf(bytes);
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
  EXPECT_EQ(findings[0].words, "C3 CHT 34 \xC2\xB0" "F above its engine's mean in the last 5 flights against 9 "
                               "\xC2\xB0" "F above before (medians of the last 5 flights and of the 15 before them)");
  EXPECT_NEAR(findings[0].change, 25, 1);
}

TEST(TrendFindings, FewerThanTenFlightsShowNothing) {
  std::vector<TrendFlight> flights = trendsOf({{"C3", 5}});
  // The nine oldest flights stay. Their step of 5 exceeds the 2 that is found over twenty flights,
  // so it is the count that keeps the result empty.
  flights.resize(9);
  EXPECT_TRUE(findTrends(flights).empty());
}

// Numbers that clash once made safe get names of their own; the flights
// without a number get a name no number gives.
TEST(TrendPage, EachAircraftGetsAPageNameOfItsOwn) {
  const std::pair<std::string, std::string> cases[] = {
      {"N4417T", "N4417T-trends"},
      {"D-EABC", "D-EABC-trends"},
      {"N1_A", "N1_A-trends"},
      {"N1/A", "N1_A+" + sha256Hex("N1/A", 8) + "-trends"},
      {"../x y", "___x_y+" + sha256Hex("../x y", 8) + "-trends"},
      {"no-aircraft", "no-aircraft-trends"},
      {"-", "--trends"},
      {"", "+no-aircraft-trends"},
      {std::string(3000, 'N'), std::string(64, 'N') + "+" + sha256Hex(std::string(3000, 'N'), 8) + "-trends"},
  };
  for (const auto& [aircraft, name] : cases) EXPECT_EQ(trendsBaseName(aircraft), name) << aircraft.substr(0, 20);
}

// Above the file's CHT limit in one of the last 5 flights is a finding;
// at the limit, or before the last 5, is not.
TEST(TrendFindings, ACylinderAboveTheChtLimitInTheLastFlightsIsAFinding) {
  struct Case {
    std::size_t flightOver;  // counted from the last, 0 for none
    double over;             // by how much
    bool found;
  };
  const Case cases[] = {{0, 0, false}, {1, 1, true}, {5, 30, true}, {6, 30, false}, {2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flightOver) + " " + std::to_string(c.over));
    std::vector<TrendFlight> flights = trendsOf({});
    flights.resize(7);
    for (TrendFlight& flight : flights) {
      for (NamedFigure& figure : flight.figures) {
        if (figure.name == "cht_limit") figure.value = 500;
        if (figure.name == "highest_cht:C2") figure.value = 400;
      }
    }
    if (c.flightOver > 0) {
      for (NamedFigure& figure : flights[flights.size() - c.flightOver].figures) {
        if (figure.name == "highest_cht:C2") figure.value = 500 + c.over;
      }
    }
    const std::vector<Finding> findings = findTrends(flights);
    ASSERT_EQ(findings.size(), c.found ? 1u : 0u);
    if (!c.found) continue;
    EXPECT_EQ(findings[0].kind, "cht_over_limit");
    EXPECT_EQ(findings[0].words, "C2 above the file's CHT limit of 500 \xC2\xB0" "F in 1 of the last 5 flights, up to " +
                                     std::to_string(500 + static_cast<int>(c.over)) + " \xC2\xB0" "F");
    EXPECT_EQ(findings[0].flights.size(), 1u);
  }
  EXPECT_EQ(noFindingsText(3), "No findings: the trends need at least 10 flights, and 3 are stored.");
  EXPECT_EQ(noFindingsText(10), "No findings.");
}

}  // namespace
}  // namespace torvix::logbook

namespace torvix::logbook {
namespace {

// Fourteen flights of one aircraft, each with a mixture sweep in its cruise:
// the last five flown with `lastSpread` between the first and the last
// cylinder's peak, the earlier ones with 0.3 GPH.
std::vector<TrendFlight> sweptFlights(double lastSpread) {
  sim::SweepPlan plan;
  plan.sweeps = 1;
  plan.gphPerMinute = 0.8;
  sim::RealisticFileOptions options;
  options.seed = 31;
  options.flights = 14;
  options.cylinders = 6;
  options.aircraft = "N31";
  options.firstFlight = 1;
  options.rows = static_cast<std::size_t>(sim::cruiseSecondsFor(plan) / options.interval / 0.55) + 40;
  std::size_t flown = 0;
  options.shapeCruise = [&](sim::Flight& flight, std::size_t first, std::size_t end, std::uint64_t seed) {
    sim::SweepPlan flightPlan = plan;
    flightPlan.spreadGph = flown++ >= 9 ? lastSpread : 0.3;
    sim::applySweeps(flight, first, end, seed, flightPlan);
  };
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(sim::realisticDataFile(options));
  return trendFlightsOf(bytes);
}

std::optional<double> figureNamed(const TrendFlight& flight, std::string_view name) {
  for (const NamedFigure& figure : flight.figures) {
    if (figure.name == name) return figure.value;
  }
  return std::nullopt;
}

// Each flight keeps its sweeps' spread; a spread 0.3 GPH or more wider in
// the last 5 flights with sweeps than before is a finding, a steady one is
// not.
TEST(TrendFindings, AWideningSpreadOfThePeakFuelFlowsIsAFinding) {
  for (const double lastSpread : {0.3, 1.0}) {
    SCOPED_TRACE(lastSpread);
    const std::vector<TrendFlight> flights = sweptFlights(lastSpread);
    ASSERT_EQ(flights.size(), 14u);
    std::size_t withSpread = 0;
    for (const TrendFlight& flight : flights) {
      EXPECT_EQ(figureNamed(flight, figure::kFuelUnitCode), 0.0);
      const std::optional<double> spread = figureNamed(flight, figure::kFuelFlowSpread);
      if (!spread) continue;
      ++withSpread;
      EXPECT_NEAR(*spread, flight.listed.facts.flightNumber > 9 ? lastSpread : 0.3, 0.15);
    }
    EXPECT_GE(withSpread, 11u) << "most flights keep their sweep's spread";
    std::vector<std::string> kinds;
    for (const Finding& finding : findTrends(flights)) {
      if (finding.kind == "fuel_flow_spread_wider") kinds.push_back(finding.channel + " " + finding.words);
    }
    EXPECT_EQ(kinds.size(), lastSpread > 0.5 ? 1u : 0u) << ::testing::PrintToString(kinds);
  }
}

}  // namespace
}  // namespace torvix::logbook
