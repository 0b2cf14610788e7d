// The in-flight magneto check found in a whole flight's cruise and judged.
#include "analysis/magneto.h"

#include <gtest/gtest.h>

#include "analysis/screen.h"
#include "whole_flight.h"

namespace torvix::analysis {
namespace {

using testing::WholeFlight;

// Magneto checks are imitated by raising the exhaust temperatures in two periods of a cruise, the
// second starting 90 s after the first, and magnetoChecks must find and judge them. Each case
// states the rises of both periods and the verdict, cylinder and timing flag expected. The same
// cases then run with screening off and on, which must give identical checks. A last test makes
// one cylinder unsteady without taking away its rise.
struct Bump {
  std::string channel;  // empty: every exhaust
  double amount;
};

// The defaults describe a sound check, one found and judged healthy, so a case names only what
// departs from that. The designated initializers must keep the order of these fields.
struct Case {
  const char* name;
  std::vector<Bump> first, second;  // each period's rises
  double seconds = 30;              // each period's length
  std::size_t checks = 1;
  MagnetoVerdict verdict = MagnetoVerdict::Healthy;
  std::string cylinder{};
  bool timing = false;
  bool fuelFlowMoves = false;
  std::string noReadings{};  // a probe that reads nothing over the check
};

void bump(FlightInput& in, const std::vector<Bump>& bumps, double from, double seconds) {
  // The loop runs over a copy of the channels because addTo changes the input's own while it goes
  // on.
  for (const Channel& c : std::vector<Channel>(in.channels)) {
    if (c.role != Role::ExhaustTemperature) continue;
    double amount = 0;
    for (const Bump& b : bumps) {
      // The last match wins and amounts do not add up: {"", 60} followed by {"E3", -90} gives E3
      // -90, not -30. The entry for every exhaust must therefore come first.
      if (b.channel.empty() || b.channel == c.name) amount = b.amount;
    }
    testing::addTo(in, c.name, from, from + seconds, amount);
  }
}

std::vector<Case> checkCases() {
  const std::vector<Bump> healthy{{"", 60}};
  // Timing is about the two periods differing, 40 against 90, and can go with a healthy verdict.
  // In the four-record case 18 s at 6 s a record gives samples at 0, 6, 12 and 18 s.
  return {
      {.name = "healthy", .first = healthy, .second = healthy},
      {.name = "dead plug", .first = healthy, .second = {{"", 60}, {"E3", -90}}, .verdict = MagnetoVerdict::Misfire, .cylinder = "E3"},
      {.name = "no rise", .first = {{"", 60}, {"E2", 2}}, .second = healthy, .verdict = MagnetoVerdict::Misfire, .cylinder = "E2"},
      {.name = "timing", .first = {{"", 40}}, .second = {{"", 90}}, .timing = true},
      {.name = "too hot", .first = healthy, .second = {{"", 170}}, .verdict = MagnetoVerdict::Inconclusive, .timing = true},
      {.name = "four records", .first = healthy, .second = healthy, .seconds = 18, .verdict = MagnetoVerdict::Inconclusive},
      {.name = "one period", .first = healthy, .second = {}, .checks = 0},
      {.name = "power moves", .first = healthy, .second = healthy, .checks = 0, .fuelFlowMoves = true},
      {.name = "none", .first = {}, .second = {}, .checks = 0},
      {.name = "a probe out", .first = healthy, .second = healthy, .noReadings = "E2"},
  };
}

// The case's flight, its check `at` seconds into it.
FlightInput flightFor(const Case& c, const WholeFlight& w, double at) {
  FlightInput in = testing::flightOf(w);
  bump(in, c.first, at, c.seconds);
  // With periods of 30 s this leaves 60 s between them at the normal temperature.
  bump(in, c.second, at + 90, c.seconds);
  if (c.fuelFlowMoves) {
    // The fuel flow moves 5 s ahead of each period and stays up through it, so the rises come with
    // a change of power and must not count as a check.
    testing::addTo(in, "FF", at - 5, at + c.seconds, 1.5);
    testing::addTo(in, "FF", at + 85, at + 90 + c.seconds, 1.5);
  }
  if (!c.noReadings.empty()) {
    Channel& out = testing::channelNamed(in, c.noReadings);
    for (std::size_t i = 0; i < in.samples(); ++i) {
      // The gap reaches well past both periods on either side, so the probe has no readings just
      // before the check to measure a rise from.
      if (in.seconds[i] >= at - 120 && in.seconds[i] <= at + 300) out.values[i] = kNotAvailable;
    }
  }
  return in;
}

TEST(Magneto, ChecksAreFoundAndJudged) {
  for (const Case& c : checkCases()) {
    const WholeFlight w;
    const double at = w.startOf(Phase::Cruise) + 600;
    const FlightInput in = flightFor(c, w, at);
    const std::vector<MagnetoCheck> checks = magnetoChecks(in, phasesOfFlight(in), SweepAnalysis{});
    ASSERT_EQ(checks.size(), c.checks) << c.name;
    // Cases that expect no check end here, since front() of an empty list is undefined.
    if (checks.empty()) continue;
    const MagnetoCheck& m = checks.front();
    EXPECT_EQ(magnetoVerdictName(m.verdict), magnetoVerdictName(c.verdict)) << c.name;
    EXPECT_EQ(m.cylinder, c.cylinder) << c.name;
    EXPECT_EQ(m.timing, c.timing) << c.name;
    EXPECT_EQ(m.mixture, Mixture::Unknown) << c.name;
    // 12 s allows two records at 6 s a record.
    EXPECT_NEAR(in.seconds[m.first()], at, 12) << c.name;
    // A probe without readings is left out of the rises, not entered as zero: three remain of
    // four.
    ASSERT_EQ(m.periods[0].rises.size(), c.noReadings.empty() ? 4u : 3u) << c.name;
    if (c.verdict == MagnetoVerdict::Healthy) {
      // Only healthy cases are measured, where the amount for every exhaust holds for the first
      // one listed too.
      EXPECT_NEAR(m.periods[0].rises[0].rise, c.first[0].amount, 8) << c.name;
    }
  }
}

// The scan skips the blocks where the exhausts cannot stand high enough
// above their references: the checks must be those of a scan of every
// sample, at 6 and 2 s a record.
TEST(Magneto, SkippingWhatTheBoundsRuleOutFindsTheSame) {
  for (double interval : {6.0, 2.0}) {
    for (const Case& c : checkCases()) {
      WholeFlight w;
      w.interval = interval;
      const FlightInput in = flightFor(c, w, w.startOf(Phase::Cruise) + 600);
      const FlightPhases phases = phasesOfFlight(in);
      // The full scan is the reference. Screening is switched back on for the second run and stays
      // on afterwards.
      setScreening(false);
      const std::vector<MagnetoCheck> everywhere = magnetoChecks(in, phases, SweepAnalysis{});
      setScreening(true);
      const std::vector<MagnetoCheck> screened = magnetoChecks(in, phases, SweepAnalysis{});
      ASSERT_EQ(screened.size(), everywhere.size()) << c.name;
      for (std::size_t k = 0; k < screened.size(); ++k) {
        EXPECT_EQ(screened[k].verdict, everywhere[k].verdict) << c.name;
        for (int p = 0; p < 2; ++p) {
          EXPECT_EQ(screened[k].periods[p].first, everywhere[k].periods[p].first) << c.name;
          EXPECT_EQ(screened[k].periods[p].last, everywhere[k].periods[p].last) << c.name;
          // The sizes must agree before the loop indexes both lists with one counter.
          ASSERT_EQ(screened[k].periods[p].rises.size(), everywhere[k].periods[p].rises.size()) << c.name;
          for (std::size_t r = 0; r < screened[k].periods[p].rises.size(); ++r) {
            // The rises are compared exactly, with no tolerance: skipping blocks may not alter the
            // arithmetic for those that are kept.
            EXPECT_EQ(screened[k].periods[p].rises[r].rise, everywhere[k].periods[p].rises[r].rise) << c.name;
          }
        }
      }
    }
  }
}

TEST(Magneto, AWeakPlugIsLessSteadyThanTheOthers) {
  const WholeFlight w;
  FlightInput in = testing::flightOf(w);
  const double at = w.startOf(Phase::Cruise) + 600;
  bump(in, {{"", 60}}, at, 30);
  bump(in, {{"", 60}}, at + 90, 30);
  Channel& e4 = testing::channelNamed(in, "E4");
  for (std::size_t i = 0; i < in.samples(); ++i) {
    // On top of the common 60, E4 swings between 100 and 35. Over as many odd as even samples that
    // averages 67.5, so its mean rise looks normal and only its unsteadiness can give the weak
    // plug away.
    if (in.seconds[i] >= at + 90 && in.seconds[i] <= at + 120) e4.values[i] += (i % 2 ? 40 : -25);
  }
  const std::vector<MagnetoCheck> checks = magnetoChecks(in, phasesOfFlight(in), SweepAnalysis{});
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].verdict, MagnetoVerdict::WeakPlug);
  EXPECT_EQ(checks[0].cylinder, "E4");
}

}  // namespace
}  // namespace torvix::analysis
