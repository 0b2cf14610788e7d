// A handful of the analysis bench's cases: flights the simulator makes with
// a known truth, decoded and analysed as torvix-report does, the sweeps
// found set beside the legs flown.
#include <gtest/gtest.h>

#include <cmath>

#include "report/page_style.h"
#include "report/report_page.h"
#include "report/sweep_section.h"
#include "report_fixture.h"
#include "sim/sweeps.h"

namespace torvix::report {
namespace {

using testing::decode;

// What was flown and what the report made of it, both from the same flight, so that row numbers in
// one can be set against the other.
struct Flown {
  sim::FlightTruth truth;
  ReportRun run;
};

// Makes one flight with the plan's legs in its cruise, then decodes it. The options are taken by
// value because flights, turbo, rows and the cruise hook are overwritten here, which leaves the
// caller's copy fit for a second call.
Flown fly(sim::RealisticFileOptions file, const sim::SweepPlan& plan) {
  Flown f;
  file.flights = 1;
  file.turbo = false;
  // The cruise is reckoned as 55% of the flight, with 40 rows to spare. A plan needing 600 s at 6
  // s a row takes 100 rows of cruise: 100 / 0.55 gives 181 after the cut to a whole number, and
  // 221 rows in all.
  file.rows = static_cast<std::size_t>(sim::cruiseSecondsFor(plan) / file.interval / 0.55) + 40;
  // Called while the file is being made, with the cruise's rows. It writes into the result through
  // a reference, so the truth is there before the decoding starts.
  file.shapeCruise = [&](sim::Flight& flight, std::size_t first, std::size_t end, std::uint64_t seed) {
    f.truth = sim::applySweeps(flight, first, end, seed, plan);
  };
  f.run = decode(sim::realisticDataFile(file));
  return f;
}

// The first sweep in the leg's direction that covers at least half of its rows, or null. The
// pointer leads into the FlightSweeps passed in, which must outlive it.
const analysis::Sweep* found(const FlightSweeps& s, const sim::TrueLeg& leg) {
  for (const analysis::Sweep& sweep : s.analysis.sweeps) {
    const std::size_t from = std::max(sweep.first, leg.firstRow), to = std::min(sweep.last, leg.lastRow);
    // Rows are counted with both ends in. For a leg of rows 100 to 199, a sweep from 150 to 220
    // shares 50 rows and 2 * 50 >= 100 holds; one from 151 shares 49 and fails. The order of from
    // and to is tested first because the unsigned subtraction would wrap.
    if (from <= to && sweep.leaner == leg.leaner && 2 * (to - from + 1) >= leg.lastRow - leg.firstRow + 1) return &sweep;
  }
  return nullptr;
}

// A probe that drops out during the leg (the simulator's flights have them
// now and then) leaves its cylinder without a peak, and the leg without a spread.
bool probeDropsOut(const FlightReport& f, const sim::TrueLeg& leg) {
  for (const Alarm& d : f.dropouts) {
    // firstRow + rows is the row after the drop-out: one of 10 rows from row 90 ends at 99 and
    // does not touch a leg starting at 100.
    if (d.firstRow <= leg.lastRow && d.firstRow + d.rows > leg.firstRow) return true;
  }
  return false;
}

// Borderline is accepted for every true spread, since it commits to neither side of a limit.
// Otherwise the verdict must be the one the truth gives: 0.40 is Balanced, 0.70 Acceptable and
// 1.20 TooWide, with 0.5 and 1.0 themselves still in the lower class.
bool verdictFits(analysis::Verdict v, double truth) {
  if (v == analysis::Verdict::Borderline) return true;
  const analysis::Verdict right = truth <= 0.5 ? analysis::Verdict::Balanced
                                  : truth <= 1.0 ? analysis::Verdict::Acceptable
                                                 : analysis::Verdict::TooWide;
  return v == right;
}

// Each leg flown must be found with its own true spread and a fitting verdict, and the flight's
// overall figure must come close to the spread planned.
TEST(SweepTruth, TheSweepsFlownAreFoundWithTheirSpread) {
  struct Case {
    int seed, interval;
    double pace, spread, step, noise, drift, lag;
    int lagSpread;
    bool back;
    // How far the measured spread may lie from the true one. It is widest, 0.3, for the case with
    // the most noise, drift and probe lag.
    double within;
  };
  const Case cases[] = {
      {1, 6, 1.0, 0.40, 0, 2, 0, 6, 20, false, 0.2},  {2, 2, 0.5, 1.20, 0, 2, 0, 6, 20, true, 0.15},
      {3, 1, 1.0, 0.80, 0, 2, 0, 6, 20, true, 0.15},  {4, 4, 1.0, 0.70, 0.2, 2, 0, 6, 20, false, 0.2},
      {5, 6, 0.75, 0.30, 0, 5, 5, 14, 40, true, 0.3},
  };
  for (const Case& c : cases) {
    sim::RealisticFileOptions file;
    file.seed = static_cast<std::uint64_t>(c.seed);
    file.interval = static_cast<std::uint16_t>(c.interval);
    sim::SweepPlan plan;
    plan.sweeps = 2;
    plan.gphPerMinute = c.pace;
    plan.spreadGph = c.spread;
    plan.stepGph = c.step;
    plan.noiseF = c.noise;
    plan.driftF = c.drift;
    plan.lagSeconds = c.lag;
    plan.lagSpreadPercent = c.lagSpread;
    plan.richenBack = c.back;
    const Flown f = fly(file, plan);
    ASSERT_EQ(f.run.data.flights.size(), 1u);
    const FlightSweeps& sweeps = f.run.data.flights.front().sweeps;
    for (const sim::TrueLeg& leg : f.truth.legs) {
      const analysis::Sweep* s = found(sweeps, leg);
      ASSERT_NE(s, nullptr) << "seed " << c.seed << ": the leg from row " << leg.firstRow;
      // Such a leg must still be found as a sweep, but claims no spread, so the checks on value,
      // verdict and pair are passed over.
      if (probeDropsOut(f.run.data.flights.front(), leg)) {
        EXPECT_FALSE(s->spread) << "seed " << c.seed;
        continue;
      }
      ASSERT_TRUE(s->spread) << "seed " << c.seed << ": the leg from row " << leg.firstRow;
      EXPECT_NEAR(s->spread->value, leg.spreadGph, c.within) << "seed " << c.seed;
      EXPECT_TRUE(verdictFits(s->spread->verdict, leg.spreadGph)) << "seed " << c.seed << ": " << verdictName(s->spread->verdict);
      // Only a plan that richens back flies a second leg for a sweep to be paired with.
      EXPECT_EQ(s->pair.has_value(), c.back) << "seed " << c.seed;
    }
    ASSERT_TRUE(sweeps.analysis.single) << "seed " << c.seed;
    EXPECT_NEAR(sweeps.analysis.single->spread.value, c.spread, c.within) << "seed " << c.seed;
  }
}

// Each distractor is flown at two recording intervals. None may pass for a sweep, and the leg must
// be listed as refused with the reason that belongs to it.
TEST(SweepTruth, LegsThatAreNoSweepsAreRefusedForWhatTheyAre) {
  struct Case {
    sim::Distractor kind;
    analysis::Refusal reason;
  };
  const Case cases[] = {
      {sim::Distractor::Power, analysis::Refusal::PowerChange}, {sim::Distractor::RichOfPeak, analysis::Refusal::NoPeak},
      {sim::Distractor::Climb, analysis::Refusal::Climb},       {sim::Distractor::Descent, analysis::Refusal::Descent},
      {sim::Distractor::Fast, analysis::Refusal::TooFast},      {sim::Distractor::Magneto, analysis::Refusal::PowerChange},
  };
  for (const Case& c : cases) {
    for (int interval : {2, 6}) {
      sim::RealisticFileOptions file;
      file.seed = 11;
      file.interval = static_cast<std::uint16_t>(interval);
      sim::SweepPlan plan;
      plan.distractors = {c.kind};
      const Flown f = fly(file, plan);
      const FlightSweeps& sweeps = f.run.data.flights.front().sweeps;
      EXPECT_TRUE(sweeps.analysis.sweeps.empty()) << sim::distractorName(c.kind) << " at " << interval << " s";
      if (c.kind == sim::Distractor::Magneto) continue;  // the fuel flow holds: no leg to refuse
      const sim::TrueLeg& leg = f.truth.legs.front();
      bool refused = false;
      for (const analysis::RefusedLeg& r : sweeps.analysis.refused) {
        // One shared row is enough here, unlike in found(), but the reason has to match. Other
        // refused legs in the flight do no harm.
        refused = refused || (r.reason == c.reason && r.first <= leg.lastRow && r.last >= leg.firstRow);
      }
      EXPECT_TRUE(refused) << sim::distractorName(c.kind) << " at " << interval << " s";
    }
  }
}

// With two engines the spread is kept per side, so left and right are set where the other tests
// read single.
TEST(SweepTruth, ATwinsSweepsAreEachEnginesAndTheJsonSaysWhich) {
  sim::RealisticFileOptions file;
  file.seed = 21;
  file.twin = true;
  sim::SweepPlan plan;
  plan.sweeps = 2;  // the left engine, then the right
  const Flown f = fly(file, plan);
  const FlightSweeps& sweeps = f.run.data.flights.front().sweeps;
  ASSERT_EQ(sweeps.analysis.sweeps.size(), 2u);
  EXPECT_EQ(sweeps.analysis.sweeps[0].engine, analysis::Engine::Left);
  EXPECT_EQ(sweeps.analysis.sweeps[1].engine, analysis::Engine::Right);
  EXPECT_EQ(sweeps.analysis.sweeps[0].cylinders.front().channel, "LE1");
  ASSERT_TRUE(sweeps.analysis.left && sweeps.analysis.right);
  const std::string json = reportJson(f.run.data);
  // The brace after the value shows that the engine is the last key of a sweep's entry.
  EXPECT_NE(json.find("\"engine\": \"left\"}"), std::string::npos);
  EXPECT_NE(json.find("\"fuel_flow_spread\": {\"left\": {\"value\": "), std::string::npos) << json;
}

// The flight is made, decoded and reported twice from the same options, so a difference in the
// simulator, the analysis or the output would show here.
TEST(SweepTruth, TheSameFileGivesTheSameBytes) {
  sim::RealisticFileOptions file;
  file.seed = 31;
  sim::SweepPlan plan;
  plan.sweeps = 1;
  plan.richenBack = true;
  plan.noiseF = 4;
  const Flown a = fly(file, plan), b = fly(file, plan);
  const std::string json = reportJson(a.run.data);
  EXPECT_EQ(json, reportJson(b.run.data));
  EXPECT_EQ(reportHtml(a.run.data), reportHtml(b.run.data));
  // One entry per leg in time order, each with its keys in the order the manual gives.
  const std::size_t at = json.find("\"sweeps\": [{\"start\": \"");
  ASSERT_NE(at, std::string::npos);
  // Each piece is searched for from the start of the sweeps, which keeps an equal key earlier in
  // the document from matching. "pair": 1 is the index of the partner: the leaner leg is entry 0
  // and the richer one entry 1, as "sweeps": [0, 1] says again.
  for (const char* key : {"\"end\": ", "\"direction\": \"leaner\"", "\"grade\": ", "\"fuel_flow_from\": ", "\"fuel_flow_to\": ",
                          "\"spread\": ", "\"spread_low\": ", "\"spread_high\": ", "\"verdict\": ", "\"first_to_peak\": ",
                          "\"last_to_peak\": ", "\"cylinders\": [{\"channel\": \"E1\", \"peak_fuel_flow\": ", "\"peak\": ",
                          "\"standard_error\": ", "\"bracketed\": true}", "\"pair\": 1, \"slow_probe\": null, \"engine\": null}",
                          "\"direction\": \"richer\"", "\"fuel_flow_spread\": {\"value\": ", "\"sweeps\": [0, 1]}",
                          "\"refused_legs\": [{\"start\": "}) {
    EXPECT_NE(json.find(key, at), std::string::npos) << key;
  }
  // The page tells the spread first in its flight's section.
  const std::string html = reportHtml(a.run.data);
  // The later searches start from this point, so that they match inside the flight's section and
  // not in the page's head or style sheet.
  const std::size_t section = html.find("<section class=\"flight\"");
  const std::size_t sentence = html.find("<p><b>Fuel-flow spread ", section);
  ASSERT_NE(sentence, std::string::npos);
  EXPECT_LT(sentence, html.find("<div class=\"charts\">", section));
  EXPECT_NE(html.find("<svg class=\"sweep\"", section), std::string::npos);
}

}  // namespace
}  // namespace torvix::report
