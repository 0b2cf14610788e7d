// The moving mean and median against their plain definitions.
#include "analysis/series_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "analysis/flight_input.h"

namespace torvix::analysis {
namespace {

struct Series {
  std::vector<double> seconds, values;
};

// Readings every `interval` seconds (with a few gaps), whole or with
// fractions, some missing.
Series seriesOf(double interval, bool whole, std::uint64_t seed) {
  Series s;
  double t = 0, v = 1400;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const int r = static_cast<int>(seed >> 33);
    t += r % 97 == 0 ? interval * 7 : interval;
    v += (r % 21) - 10 + (whole ? 0 : 0.1 * (r % 7));
    s.seconds.push_back(t);
    s.values.push_back(r % 41 == 0 ? kNotAvailable : v);
  }
  return s;
}

std::vector<double> windowOf(const Series& s, std::size_t i, double half) {
  std::vector<double> w;
  for (std::size_t k = 0; k < s.values.size(); ++k) {
    if (s.seconds[k] >= s.seconds[i] - half && s.seconds[k] <= s.seconds[i] + half && isAvailable(s.values[k])) {
      w.push_back(s.values[k]);
    }
  }
  return w;
}

TEST(SeriesMath, TheMovingMedianIsEachWindowsMedian) {
  for (double interval : {6.0, 2.0, 1.0}) {
    for (double half : {6.0, 15.0}) {
      for (bool whole : {false, true}) {  // whole numbers: many windows with equal values
        const Series s = seriesOf(interval, whole, 3);
        const std::vector<double> median = movingMedian(s.seconds, s.values, half);
        for (std::size_t i = 0; i < s.values.size(); ++i) {
          std::vector<double> w = windowOf(s, i, half);
          std::sort(w.begin(), w.end());
          const std::size_t m = w.size() / 2;
          const double expected = w.empty() ? kNotAvailable : w.size() % 2 ? w[m] : (w[m] + w[m - 1]) / 2;
          if (w.empty()) {
            EXPECT_FALSE(isAvailable(median[i])) << i;
          } else {
            ASSERT_EQ(median[i], expected) << "at " << i << ", " << interval << " s, half " << half << ", whole " << whole;
          }
        }
      }
    }
  }
}

// Whole numbers' sums are exact: a mean started at any sample has the same
// bits as one started at the first.
TEST(SeriesMath, AMovingMeanOfWholeNumbersStartedAnywhereIsTheSame) {
  for (double interval : {6.0, 1.0}) {
    const Series s = seriesOf(interval, true, 5);
    const std::vector<double> every = movingMean(s.seconds, s.values, 15);
    Candidates some(s.values.size());
    some.add(100, 180), some.add(1000, 1001), some.add(2500, 2999);
    const std::vector<double> part = movingMean(s.seconds, s.values, 15, some);
    for (std::size_t i = 0; i < s.values.size(); ++i) {
      const bool asked = (i >= 100 && i <= 180) || i == 1000 || i == 1001 || i >= 2500;
      if (!asked || !isAvailable(every[i])) {
        EXPECT_FALSE(isAvailable(part[i])) << i;
      } else {
        ASSERT_EQ(part[i], every[i]) << i;
      }
    }
  }
}

// Percentiles of readings as recorded (whole numbers, tenths, hundredths
// within a small range) are counted, the rest selected: both give the bits
// of the sorted definition, ranges too wide to count included. Signed
// zeros are left to selection (a count would make each zero +0), which
// may give either of two equal zeros.
TEST(SeriesMath, APercentileIsTheSortedValuesOwnWhicheverWayItIsFound) {
  struct Case {
    const char* name;
    double (*reading)(int r);
  };
  const Case cases[] = {
      {"whole RPM", [](int r) { return 2300.0 + r % 180; }},
      {"tenths", [](int r) { return (150 + r % 90) / 10.0; }},
      {"hundredths", [](int r) { return (1200 + r % 300) / 100.0; }},
      {"signed zeros", [](int r) { return r % 3 == 0 ? -0.0 : r % 3 == 1 ? 0.0 : 1.0; }},
      {"too wide to count", [](int r) { return static_cast<double>(r % 200000); }},
      {"fractions", [](int r) { return 1400 + r / 7.0; }},
  };
  for (const Case& c : cases) {
    for (std::size_t size : {255u, 256u, 257u, 1000u, 4001u}) {
      std::vector<double> values;
      std::uint64_t seed = size;
      for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        values.push_back(c.reading(static_cast<int>(seed >> 33)));
      }
      std::vector<double> sorted = values;
      std::sort(sorted.begin(), sorted.end());
      for (double share : {0.0, 0.05, 0.5, 0.95, 0.98, 1.0}) {
        const double at = share * static_cast<double>(size - 1);
        const auto below = static_cast<std::size_t>(at);
        const double expected = below + 1 >= size ? sorted[below]
                                                  : sorted[below] + (sorted[below + 1] - sorted[below]) * (at - static_cast<double>(below));
        const double found = percentile(values, share);
        if (found == 0 && expected == 0) continue;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(found), std::bit_cast<std::uint64_t>(expected))
            << c.name << ", " << size << " values, share " << share << ": " << found << " against " << expected;
      }
    }
  }
}

}  // namespace
}  // namespace torvix::analysis
