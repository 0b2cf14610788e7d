// The simulator's sweeps: the legs it writes into the cruise and the truth
// it tells of them.
#include "sim/sweeps.h"

#include <gtest/gtest.h>

#include "sim/realistic.h"

namespace torvix::sim {
namespace {

struct Made {
  Flight flight;
  FlightTruth truth;
};

// A six-cylinder flight with the plan in its cruise.
Made make(const SweepPlan& plan, std::size_t rows = 0, std::uint16_t interval = 6) {
  Made m;
  RealisticOptions o;
  o.seed = 5;
  o.cylinders = 6;
  o.interval = interval;
  o.turbo = false;
  o.rows = rows != 0 ? rows : static_cast<std::size_t>(cruiseSecondsFor(plan) / interval / 0.55) + 40;
  o.shapeCruise = [&](Flight& f, std::size_t first, std::size_t end, std::uint64_t seed) {
    m.truth = applySweeps(f, first, end, seed, plan);
  };
  m.flight = realisticFlight(o);
  return m;
}

double fuelFlowAt(const Flight& f, std::size_t row) { return *f.rows[row].at("FF") / 10.0; }

TEST(SimSweeps, EachLegLeansThroughEveryCylindersPeakAndTheTruthSaysWhere) {
  for (bool back : {false, true}) {
    SweepPlan plan;
    plan.sweeps = 2;
    plan.richenBack = back;
    plan.spreadGph = 0.7;
    const Made m = make(plan);
    ASSERT_EQ(m.truth.legs.size(), back ? 4u : 2u);
    for (const TrueLeg& leg : m.truth.legs) {
      EXPECT_EQ(leg.kind, "sweep");
      EXPECT_NEAR(leg.spreadGph, 0.7, 1e-9);
      const double from = fuelFlowAt(m.flight, leg.firstRow), to = fuelFlowAt(m.flight, leg.lastRow);
      const double richest = *std::max_element(leg.peakGph.begin(), leg.peakGph.end());
      const double leanest = *std::min_element(leg.peakGph.begin(), leg.peakGph.end());
      // From rich of the first peak to lean of the last, or back.
      EXPECT_GT(std::max(from, to), richest + 1.0);
      EXPECT_LT(std::min(from, to), leanest - 0.5);
      EXPECT_EQ(leg.leaner, from > to);
    }
  }
}

TEST(SimSweeps, GivenPeaksAreTheTruthsAndALeanLegsFuelFlowFallsSteadily) {
  SweepPlan plan;
  plan.sweeps = 1;
  plan.peaks = {0, 0.3, 0.1, 0.6, 0.2, 0.45};
  plan.gphPerMinute = 1.0;
  const Made m = make(plan, 0, 2);
  ASSERT_EQ(m.truth.legs.size(), 1u);
  const TrueLeg& leg = m.truth.legs.front();
  ASSERT_EQ(leg.peakGph.size(), 6u);
  EXPECT_NEAR(leg.peakGph[0] - leg.peakGph[3], 0.6, 1e-9);
  EXPECT_NEAR(leg.peakGph[0] - leg.peakGph[1], 0.3, 1e-9);
  const double minutes = (leg.lastRow - leg.firstRow) * 2 / 60.0;
  EXPECT_NEAR((fuelFlowAt(m.flight, leg.firstRow) - fuelFlowAt(m.flight, leg.lastRow)) / minutes, 1.0, 0.1);
  plan.peaks = {0, 0.3};
  EXPECT_THROW(make(plan), EncodeError);  // six cylinders, two peaks
}

TEST(SimSweeps, ACruiseTooShortForTheLegsIsAnError) {
  SweepPlan plan;
  plan.sweeps = 3;
  EXPECT_THROW(make(plan, 300), EncodeError);
}

TEST(SimSweeps, DistractorsAreLegsOfTheirKind) {
  SweepPlan plan;
  plan.distractors = {Distractor::Power, Distractor::Climb, Distractor::Magneto};
  const Made m = make(plan);
  std::vector<std::string> kinds;
  for (const TrueLeg& leg : m.truth.legs) kinds.push_back(leg.kind);
  // The throttle's two moves, the climb's leaning; a magneto check moves no fuel flow.
  EXPECT_EQ(kinds, (std::vector<std::string>{"power", "power", "climb"}));
  const TrueLeg& climb = m.truth.legs.back();
  EXPECT_LT(*m.flight.rows[climb.lastRow].at("OAT"), *m.flight.rows[climb.firstRow].at("OAT") - 8);
}

// The realistic cruise opens before its values have settled: the sweeps'
// cruise eases from them, so no step in the outside air, the manifold
// pressure or the fuel flow looks like a change of power.
TEST(SimSweeps, TheCruiseOpensWithoutAStep) {
  SweepPlan plan;
  plan.sweeps = 1;
  for (std::uint16_t interval : {1, 6}) {
    std::size_t first = 0;
    Made m;
    RealisticOptions o;
    o.seed = 9;
    o.cylinders = 6;
    o.interval = interval;
    o.rows = static_cast<std::size_t>(cruiseSecondsFor(plan) / interval / 0.55) + 40;
    o.shapeCruise = [&](Flight& f, std::size_t from, std::size_t end, std::uint64_t seed) {
      first = from;
      m.truth = applySweeps(f, from, end, seed, plan);
    };
    m.flight = realisticFlight(o);
    o.shapeCruise = nullptr;
    const Flight unshaped = realisticFlight(o);
    ASSERT_GT(first, 0u);
    const Row& before = m.flight.rows[first - 1];
    const Row& opening = m.flight.rows[first];
    const Row& asDrawn = unshaped.rows[first];
    for (const char* label : {"OAT", "MAP", "FF"}) {
      if (!before.count(label) || !before.at(label) || !opening.at(label) || !asDrawn.at(label)) continue;
      // No larger than the flight's own move there, but for the noise.
      EXPECT_LE(std::abs(*opening.at(label) - *before.at(label)), std::abs(*asDrawn.at(label) - *before.at(label)) + 2)
          << label << " every " << interval << " s";
    }
  }
}

TEST(SimSweeps, TheTruthIsJsonWithEachLegsFigures) {
  SweepPlan plan;
  plan.sweeps = 1;
  const Made m = make(plan);
  const std::string json = truthJson({m.truth});
  EXPECT_EQ(json.rfind("{\"flights\": [\n {\"number\": 1, \"start\": \"11:16:58\", \"interval\": 6, \"legs\": [", 0), 0u)
      << json;
  for (const char* key : {"{\"kind\": \"sweep\", \"start\": \"", "\"direction\": \"leaner\", \"engine\": null, \"spread\": 0.600",
                          "\"cylinders\": [{\"channel\": \"E1\", \"peak_fuel_flow\": ", "\"lag\": "}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace torvix::sim
