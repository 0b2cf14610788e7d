// The blocks' summary against its plain definition.
#include "analysis/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace torvix::analysis {
namespace {

// Lengths that end a block whole, in every lane, and one sample past.
TEST(Screen, EachBlockHoldsItsLeastAndLargestAndWhetherOneIsMissing) {
  for (std::size_t n : {0u, 1u, 3u, 5u, 16u, 17u, 31u, 34u, 50u}) {
    for (bool fractions : {false, true}) {
      std::vector<double> v(n);
      for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<double>((i * 37) % 23) - 11 + (fractions && i == n - 1 ? 0.25 : 0.0);
        // A missing sample replaces whatever was there, the fraction too: with 34 samples the last
        // index is 33, and 33 % 7 is 5, so the 0.25 is lost and the series still counts as whole
        // numbers.
        if (i % 7 == 5) v[i] = NAN;
      }
      const Blocks b(v);
      // Rounded up, so a part-filled last block counts as one and no samples give no blocks.
      ASSERT_EQ(b.count(), (n + Blocks::kSize - 1) / Blocks::kSize);
      bool whole = true;
      for (std::size_t k = 0; k < b.count(); ++k) {
        double low = INFINITY, high = -INFINITY;
        bool missing = false;
        // The last index is included, and in a part-filled block it has to stop at n - 1.
        for (std::size_t i = b.first(k); i <= b.last(k); ++i) {
          if (std::isnan(v[i])) {
            missing = true;
            continue;
          }
          low = std::min(low, v[i]), high = std::max(high, v[i]);
          whole = whole && v[i] == std::floor(v[i]);
        }
        EXPECT_EQ(b.low(k), low) << n << " samples, block " << k;
        EXPECT_EQ(b.high(k), high) << n << " samples, block " << k;
        EXPECT_EQ(b.missing(k), missing) << n << " samples, block " << k;
      }
      EXPECT_EQ(b.wholeNumbers(), whole) << n << " samples";
    }
  }
}

}  // namespace
}  // namespace torvix::analysis
