// The sweeps found in flights of known peaks: what is a sweep, what is
// refused and why, the peaks and the spread, pairs, twins and units.
#include "analysis/sweeps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "flight_builder.h"

namespace torvix::analysis {
namespace {

using testing::Cruise;
using testing::flightOf;
using testing::lean;
using testing::Move;

// Leaning from 14 GPH through every peak (12.0 to 12.6) to 10.8 in 4 minutes.
Cruise aSweep() {
  Cruise c;
  c.moves = {lean(10.8, 240)};
  return c;
}

TEST(Sweeps, ALeanLegThroughEveryPeakIsASweepWithEachCylindersPeak) {
  for (double interval : {1.0, 2.0, 6.0}) {
    Cruise c = aSweep();
    c.interval = interval;
    c.noiseF = 2;
    const SweepAnalysis a = analyseSweeps(flightOf(c));
    ASSERT_EQ(a.sweeps.size(), 1u) << interval;
    const Sweep& s = a.sweeps.front();
    EXPECT_TRUE(s.leaner);
    EXPECT_EQ(s.grade, 'A') << interval;
    ASSERT_EQ(s.cylinders.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_TRUE(s.cylinders[k].fit.bracketed) << interval << " E" << k + 1;
      // The lean side falls faster: a quadratic's vertex sits a little rich of the peak.
      EXPECT_NEAR(s.cylinders[k].fit.fuelFlow, c.peaks[k], 0.15) << interval << " E" << k + 1;
    }
    ASSERT_TRUE(s.spread);
    EXPECT_NEAR(s.spread->value, 0.6, 0.05) << interval;
    EXPECT_LE(s.spread->low, s.spread->value);
    EXPECT_GE(s.spread->high, s.spread->value);
    EXPECT_EQ(s.firstToPeak, "E4");  // the richest peak: first to peak when leaning
    EXPECT_EQ(s.lastToPeak, "E1");
    ASSERT_TRUE(a.single);
    EXPECT_EQ(a.single->sweeps, std::vector<std::size_t>{0});
    EXPECT_FALSE(a.left || a.right);
  }
}

TEST(Sweeps, LegsThatAreNoSweepsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    Move move;
    Refusal reason;
  };
  const Case cases[] = {
      // The throttle pulled back: the fuel flow falls with the manifold pressure, the mixture holds.
      {"throttle", {60, 12.0, -3, 0, 14.0}, Refusal::PowerChange},
      {"climb", {240, 10.8, 0, -10, kNotAvailable}, Refusal::Climb},
      {"descent", {240, 10.8, 0, +10, kNotAvailable}, Refusal::Descent},
      // Leaning from 14.5 that stops at 12.7, rich of every peak.
      {"rich of peak", {180, 12.7, 0, 0, kNotAvailable}, Refusal::NoPeak},
      {"in 15 s", {15, 10.8, 0, 0, kNotAvailable}, Refusal::TooFast},
  };
  for (const Case& k : cases) {
    Cruise c;
    c.interval = 2;
    c.fuelFlow = 14.5;
    c.moves = {k.move};
    const SweepAnalysis a = analyseSweeps(flightOf(c));
    EXPECT_TRUE(a.sweeps.empty()) << k.name;
    ASSERT_EQ(a.refused.size(), 1u) << k.name;
    EXPECT_EQ(a.refused.front().reason, k.reason) << k.name << ": " << refusalName(a.refused.front().reason);
  }
}

TEST(Sweeps, SmallOrSteadyFuelFlowChangesAreNotLooked_at) {
  for (const Move& m : {lean(13.3, 120), lean(12.5, 20 * 60)}) {  // 0.7 GPH; 1.5 GPH over 20 minutes
    Cruise c;
    c.moves = {m};
    c.tail = 60;
    const SweepAnalysis a = analyseSweeps(flightOf(c));
    EXPECT_TRUE(a.sweeps.empty());
    EXPECT_TRUE(a.refused.empty());
  }
}

TEST(Sweeps, APeakTheLegDoesNotBracketGivesNoSpreadAndSaysSo) {
  Cruise c = aSweep();
  c.peaks = {12.0, 12.3, 12.1, 10.4};  // E4 peaks leaner than the leg goes
  const SweepAnalysis a = analyseSweeps(flightOf(c));
  ASSERT_EQ(a.sweeps.size(), 1u);
  const Sweep& s = a.sweeps.front();
  EXPECT_FALSE(s.cylinders[3].fit.bracketed);
  EXPECT_TRUE(s.cylinders[0].fit.bracketed);
  EXPECT_FALSE(s.spread);
  EXPECT_EQ(s.grade, 'C');
  EXPECT_FALSE(a.single);
}

TEST(Sweeps, ALegThatStopsSoonAfterItsPeaksIsASweepThoughSlowProbesLeaveThemUnbracketed) {
  // Quick leaning that stops 0.6 GPH past the last peak, read every 6 s by
  // probes of 14 s: each exhaust falls after its peak, most of them only
  // once the fuel flow has stopped, too late for the fit.
  Cruise c;
  c.peaks = {12.0, 12.1, 12.05, 12.3};
  c.lagSeconds = 14;
  c.moves = {lean(11.4, 70)};
  const SweepAnalysis a = analyseSweeps(flightOf(c));
  ASSERT_EQ(a.sweeps.size(), 1u);
  EXPECT_TRUE(a.refused.empty());
  const Sweep& s = a.sweeps.front();
  std::size_t unbracketed = 0;
  for (const CylinderPeak& p : s.cylinders) {
    EXPECT_TRUE(p.fit.peaked) << p.channel;
    unbracketed += p.fit.bracketed ? 0 : 1;
  }
  EXPECT_GE(2 * unbracketed, s.cylinders.size());
  EXPECT_FALSE(s.spread);
  EXPECT_EQ(s.grade, 'C');
}

TEST(Sweeps, ALeanAndARichLegArePairedAndCancelTheProbesLag) {
  Cruise c;
  c.interval = 1;
  c.lagSeconds = 8;
  c.lagFactor = {1, 1, 1, 1};
  c.moves = {lean(10.8, 240), {30, 10.8}, {240, 14.0}};
  const SweepAnalysis a = analyseSweeps(flightOf(c));
  ASSERT_EQ(a.sweeps.size(), 2u);
  EXPECT_EQ(a.sweeps[0].pair, 1u);
  EXPECT_EQ(a.sweeps[1].pair, 0u);
  EXPECT_FALSE(a.sweeps[1].leaner);
  // A lag of 8 s at 0.8 GPH a minute moves each leg's peaks by about 0.1 GPH, the pair's by none.
  EXPECT_LT(a.sweeps[0].cylinders[0].fit.fuelFlow, a.sweeps[1].cylinders[0].fit.fuelFlow - 0.1);
  ASSERT_TRUE(a.sweeps[0].spread && a.sweeps[1].spread);
  EXPECT_NEAR(a.sweeps[0].spread->value, 0.6, 0.04);
  EXPECT_EQ(a.sweeps[0].spread->value, a.sweeps[1].spread->value);
  EXPECT_EQ(a.sweeps[0].slowProbe, "");
  ASSERT_TRUE(a.single);
  EXPECT_EQ(a.single->sweeps, (std::vector<std::size_t>{0, 1}));

  c.lagFactor = {1, 3, 1, 1};  // E2's probe three times as slow
  const SweepAnalysis slow = analyseSweeps(flightOf(c));
  ASSERT_EQ(slow.sweeps.size(), 2u);
  EXPECT_EQ(slow.sweeps[0].slowProbe, "E2");
  EXPECT_EQ(slow.sweeps[1].slowProbe, "E2");
}

TEST(Sweeps, APairsIntervalHoldsTheTruthThoughSlowProbesOfOneLagLeaveEachPeakItsOwnResidual) {
  // Slow probes of one lag move each leg's peaks by 0.4 to 0.9 GPH. A pair
  // cancels that only to first order, and what it leaves differs with where
  // each peak lies in the legs (most where a leg ends soon after it), so
  // the leftover is not one every peak shares.
  for (double legSeconds : {150.0, 75.0}) {
    Cruise c;
    c.interval = 1;
    c.lagSeconds = 20;
    c.lagFactor = {1, 1, 1, 1};
    c.moves = {lean(10.8, legSeconds), {30, 10.8}, {legSeconds, 14.0}};
    const SweepAnalysis a = analyseSweeps(flightOf(c));
    ASSERT_EQ(a.sweeps.size(), 2u) << legSeconds;
    ASSERT_EQ(a.sweeps[0].pair, 1u) << legSeconds;
    ASSERT_TRUE(a.sweeps[0].spread) << legSeconds;
    const Spread& s = *a.sweeps[0].spread;
    EXPECT_GT(std::fabs(s.value - 0.6), 0.03) << legSeconds;  // the leftover shows
    EXPECT_LE(s.low, 0.6) << legSeconds;
    EXPECT_GE(s.high, 0.6) << legSeconds;
  }
}

TEST(Sweeps, OnlyADriftTheProbesDoNotShareWidensTheInterval) {
  // The same slope on every probe (the air warming, say) moves each vertex
  // alike and leaves the spread as it was; slopes that differ move the
  // peaks apart, which the cruise before the leg shows.
  const auto widthWith = [](std::vector<double> drift) {
    Cruise c = aSweep();
    c.noiseF = 2;
    c.driftFPerSecond = std::move(drift);
    const SweepAnalysis a = analyseSweeps(flightOf(c));
    EXPECT_EQ(a.sweeps.size(), 1u);
    EXPECT_TRUE(!a.sweeps.empty() && a.sweeps.front().spread);
    return a.sweeps.empty() || !a.sweeps.front().spread ? NAN : a.sweeps.front().spread->high - a.sweeps.front().spread->low;
  };
  const double still = widthWith({});
  EXPECT_NEAR(widthWith({0.05, 0.05, 0.05, 0.05}), still, 0.02);
  EXPECT_GT(widthWith({0.05, -0.05, 0.0, 0.03}), still + 0.03);
}

TEST(Sweeps, ATwinIsAnalysedPerEngine) {
  Cruise c = aSweep();
  c.engines = 2;
  const SweepAnalysis a = analyseSweeps(flightOf(c));
  ASSERT_EQ(a.sweeps.size(), 1u);
  EXPECT_EQ(a.sweeps.front().engine, Engine::Left);
  EXPECT_EQ(a.sweeps.front().cylinders.front().channel, "LE1");
  EXPECT_TRUE(a.left);
  EXPECT_FALSE(a.right || a.single);
}

TEST(Sweeps, LitresAndCelsiusGiveTheSameSweepInTheirUnits) {
  Cruise gallons = aSweep();
  Cruise litres = gallons;
  litres.fuelFactor = 3.785;
  litres.celsius = true;
  const SweepAnalysis g = analyseSweeps(flightOf(gallons));
  const SweepAnalysis l = analyseSweeps(flightOf(litres));
  ASSERT_EQ(g.sweeps.size(), 1u);
  ASSERT_EQ(l.sweeps.size(), 1u);
  ASSERT_TRUE(g.sweeps.front().spread && l.sweeps.front().spread);
  EXPECT_NEAR(l.sweeps.front().spread->value, g.sweeps.front().spread->value * 3.785, 0.1);
  EXPECT_EQ(l.sweeps.front().spread->verdict, g.sweeps.front().spread->verdict);
  EXPECT_NEAR(l.sweeps.front().cylinders[0].fit.temperature, (g.sweeps.front().cylinders[0].fit.temperature - 32) * 5 / 9, 2);
}

TEST(Sweeps, TheSameFlightGivesTheSameIntervals) {
  Cruise c = aSweep();
  c.noiseF = 3;
  const SweepAnalysis a = analyseSweeps(flightOf(c)), b = analyseSweeps(flightOf(c));
  ASSERT_TRUE(a.single && b.single);
  EXPECT_EQ(a.single->spread.low, b.single->spread.low);
  EXPECT_EQ(a.single->spread.high, b.single->spread.high);
}

TEST(Sweeps, SeveralSweepsAtOnePowerCombineIntoTheFlightsFigure) {
  Cruise c;
  c.noiseF = 2;
  c.moves = {lean(10.8, 240), {10, 14.0}, {180, 14.0}, lean(10.8, 240), {10, 14.0}};
  const SweepAnalysis a = analyseSweeps(flightOf(c));
  ASSERT_EQ(a.sweeps.size(), 2u);
  ASSERT_TRUE(a.single);
  EXPECT_EQ(a.single->sweeps, (std::vector<std::size_t>{0, 1}));
  EXPECT_NEAR(a.single->spread.value, 0.6, 0.05);
  // Two sweeps tell the figure more closely than one.
  EXPECT_LT(a.single->spread.high - a.single->spread.low, a.sweeps[0].spread->high - a.sweeps[0].spread->low);
}

}  // namespace
}  // namespace torvix::analysis
