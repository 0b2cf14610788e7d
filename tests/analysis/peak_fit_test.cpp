// A cylinder's peak against the fuel flow: the vertex, whether the leg
// brackets it, robustness to a spike, and errors that grow with noise.
#include "analysis/peak_fit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torvix::analysis {
namespace {

struct Leg {
  std::vector<double> seconds, fuelFlow, temperature;
};

// Leaning at 1 GPH a minute from `from` to `to`, one sample every 2 s, the
// temperature a cap of `curvature` around `peak`.
Leg legOf(double from, double to, double peak, double curvature) {
  Leg leg;
  for (double t = 0, ff = from; ff >= to; t += 2, ff -= 1.0 / 30) {
    leg.seconds.push_back(t);
    leg.fuelFlow.push_back(ff);
    leg.temperature.push_back(1500 - curvature * (ff - peak) * (ff - peak));
  }
  return leg;
}

TEST(PeakFit, TheVertexOfACapIsThePeakAndTheLegBracketsIt) {
  const Leg leg = legOf(14, 11, 12.4, 40);
  const PeakFit fit = fitPeak(leg.seconds, leg.fuelFlow, leg.temperature, {}, {});
  EXPECT_TRUE(fit.bracketed);
  EXPECT_NEAR(fit.fuelFlow, 12.4, 1e-6);
  EXPECT_NEAR(fit.temperature, 1500, 1e-6);
  EXPECT_LT(fit.standardError, 1e-3);
  // Within 40 F of the top: 1 GPH either side at 40 F per GPH squared.
  EXPECT_NEAR(fit.to - fit.from, 2.0, 0.1);
}

TEST(PeakFit, WhatIsNoBracketedPeakIsSaidSo) {
  struct Case {
    const char* name;
    Leg leg;
  };
  Leg dip = legOf(14, 11, 12.4, 40);
  for (double& v : dip.temperature) v = 3000 - v;  // a trough, not a cap
  const Case cases[] = {
      {"still rising at the leg's end", legOf(14, 12.6, 12.4, 40)},
      {"falling from the leg's start", legOf(12.2, 11, 12.4, 40)},
      {"a trough", dip},
  };
  for (const Case& c : cases) {
    const PeakFit fit = fitPeak(c.leg.seconds, c.leg.fuelFlow, c.leg.temperature, {}, {});
    EXPECT_FALSE(fit.bracketed) << c.name;
    EXPECT_FALSE(fit.peaked) << c.name;
  }
}

TEST(PeakFit, AFallThatShowsOnlyAfterTheLegCountsButIsNotFitted) {
  // The leg stops 0.5 GPH lean of the peak, before the temperature has fallen 15 F.
  const Leg leg = legOf(14, 11.95, 12.4, 40);
  EXPECT_FALSE(fitPeak(leg.seconds, leg.fuelFlow, leg.temperature, {}, {}).bracketed);
  const PeakFit fit = fitPeak(leg.seconds, leg.fuelFlow, leg.temperature, {1480, 1475, 1470, 1465}, {});
  EXPECT_TRUE(fit.bracketed);
  EXPECT_NEAR(fit.fuelFlow, 12.4, 1e-6);
  // Stopping right past the peak, the fall after the leg shows the peak,
  // but two samples lean of it do not pin it down.
  const Leg past = legOf(14, 12.33, 12.4, 40);
  const PeakFit short_ = fitPeak(past.seconds, past.fuelFlow, past.temperature, {1480, 1470, 1460, 1450}, {});
  EXPECT_TRUE(short_.peaked);
  EXPECT_FALSE(short_.bracketed);
}

TEST(PeakFit, ASpikeDoesNotMoveThePeak) {
  Leg leg = legOf(14, 11, 12.4, 40);
  leg.temperature[leg.temperature.size() / 2 + 3] += 35;  // one reading off, near the top
  const PeakFit fit = fitPeak(leg.seconds, leg.fuelFlow, leg.temperature, {}, {});
  EXPECT_TRUE(fit.bracketed);
  EXPECT_NEAR(fit.fuelFlow, 12.4, 0.02);
}

TEST(PeakFit, TheErrorGrowsWithTheNoiseAndItsCorrelation) {
  const Leg clean = legOf(14, 11, 12.4, 40);
  std::uint64_t state = 99;
  const auto draw = [&]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  Leg white = clean, slow = clean;
  double wander = 0;
  for (std::size_t i = 0; i < clean.temperature.size(); ++i) {
    const double w = 8 * draw();
    white.temperature[i] += w;
    wander = 0.9 * wander + w;  // the same noise, correlated from sample to sample
    slow.temperature[i] += wander;
  }
  const PeakFit a = fitPeak(clean.seconds, clean.fuelFlow, white.temperature, {}, {});
  const PeakFit b = fitPeak(clean.seconds, clean.fuelFlow, slow.temperature, {}, {});
  ASSERT_TRUE(a.bracketed && b.bracketed);
  EXPECT_GT(a.standardError, 0.005);
  EXPECT_GT(b.standardError, 1.5 * a.standardError);
}

}  // namespace
}  // namespace torvix::analysis
