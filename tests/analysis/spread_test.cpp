// The spread's verdict, its seeded interval and the draws behind it.
#include "analysis/spread.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torvix::analysis {
namespace {

TEST(Spread, TheVerdictFollowsTheIntervalAgainstHalfAndOneGallon) {
  struct Case {
    double low, high;
    FuelUnit unit;
    Verdict verdict;
  };
  // A figure on the half-gallon boundary belongs to the lower side: 0.10 to 0.50 is still
  // Balanced. An interval with a boundary inside it is Borderline, also when it spans both, as
  // 0.40 to 1.20 does. In litres, 3.70 is 0.98 gallons and so Acceptable, while 3.60 to 4.00 is
  // 0.95 to 1.06 and straddles the gallon.
  const Case cases[] = {
      {0.10, 0.40, FuelUnit::Gph, Verdict::Balanced},   {0.10, 0.50, FuelUnit::Gph, Verdict::Balanced},
      {0.40, 0.60, FuelUnit::Gph, Verdict::Borderline}, {0.55, 0.95, FuelUnit::Gph, Verdict::Acceptable},
      {0.90, 1.10, FuelUnit::Gph, Verdict::Borderline}, {1.05, 1.60, FuelUnit::Gph, Verdict::TooWide},
      {0.40, 1.20, FuelUnit::Gph, Verdict::Borderline},
      // The boundaries in litres, pounds and kilograms an hour.
      {2.00, 3.70, FuelUnit::Lph, Verdict::Acceptable}, {3.60, 4.00, FuelUnit::Lph, Verdict::Borderline},
      {6.10, 7.00, FuelUnit::Pph, Verdict::TooWide},    {0.50, 1.30, FuelUnit::Kph, Verdict::Balanced},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verdictOf(c.low, c.high, c.unit), c.verdict) << c.low << ".." << c.high;
  }
}

TEST(Spread, TheIntervalHoldsTheSpreadAndWidensWithThePeaksErrors) {
  const std::vector<PeakEstimate> sure{{12.0, 0.01}, {12.3, 0.01}, {12.7, 0.01}};
  const std::vector<PeakEstimate> unsure{{12.0, 0.10}, {12.3, 0.10}, {12.7, 0.10}};
  const Spread a = spreadOf(sure, FuelUnit::Gph, 1), b = spreadOf(unsure, FuelUnit::Gph, 1);
  EXPECT_NEAR(a.value, 0.7, 1e-9);
  EXPECT_LT(a.low, 0.7);
  EXPECT_GT(a.high, 0.7);
  // Holding 0.7 and being narrower than 0.06 keeps the interval between 0.64 and 0.76, clear of
  // both boundaries, hence Acceptable below.
  EXPECT_LT(a.high - a.low, 0.06);
  // The errors are ten times as large; asking for five times the width leaves room for an interval
  // that does not grow quite in proportion.
  EXPECT_GT(b.high - b.low, 5 * (a.high - a.low));
  EXPECT_EQ(a.verdict, Verdict::Acceptable);
  EXPECT_EQ(b.verdict, Verdict::Borderline);
}

TEST(Spread, TheSameSeedGivesTheSameBytesOnEverySystem) {
  const std::vector<PeakEstimate> peaks{{12.0, 0.05}, {12.3, 0.05}, {12.6, 0.05}};
  const Spread a = spreadOf(peaks, FuelUnit::Gph, 42), b = spreadOf(peaks, FuelUnit::Gph, 42);
  EXPECT_EQ(a.low, b.low);
  EXPECT_EQ(a.high, b.high);
  // The draws are the generator's own arithmetic: pinned, so that another
  // standard library (the Windows build's) cannot give other figures.
  NormalDraws draws(42);
  const double first = draws.next();
  EXPECT_NEAR(first, NormalDraws(42).next(), 0);
  NormalDraws many(7);
  double sum = 0, squares = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double x = many.next();
    sum += x, squares += x * x;
  }
  EXPECT_NEAR(sum / n, 0, 0.03);
  // The root of the mean square is the deviation here because the mean is near 0. Over 20000 draws
  // the mean's own error is about 0.007 and the deviation's about 0.005, so 0.03 is wide for both.
  EXPECT_NEAR(std::sqrt(squares / n), 1, 0.03);
}

}  // namespace
}  // namespace torvix::analysis
