#pragma once
// Small numerical pieces the analyses share: smoothing, slopes, medians.
#include <cstddef>
#include <vector>

#include "analysis/screen.h"

namespace torvix::analysis {

// The mean of the available values within `halfSeconds` either side of
// each sample (NaN where none is).
std::vector<double> movingMean(const std::vector<double>& seconds, const std::vector<double>& values,
                               double halfSeconds);

// The same at the candidate samples alone (NaN elsewhere), each range's
// sums started afresh at its first sample: the same bits as over every
// sample where the values are whole numbers (their sums are exact), or
// where every value before the range's first window is missing.
std::vector<double> movingMean(const std::vector<double>& seconds, const std::vector<double>& values,
                               double halfSeconds, const Candidates& where);

// Each sample's window: the samples within `halfSeconds` either side of
// it, [from, to). Worked out once for the series of one flight that are
// smoothed alike.
class SampleWindows {
 public:
  SampleWindows(const std::vector<double>& seconds, double halfSeconds);
  std::size_t from(std::size_t i) const { return from_[i]; }
  std::size_t to(std::size_t i) const { return to_[i]; }
  std::size_t longest() const { return longest_; }  // the most samples a window holds

 private:
  std::vector<std::size_t> from_, to_;
  std::size_t longest_ = 0;
};

// The median of the available values within `halfSeconds` either side of
// each sample (NaN where none is): smooth, and a turn stays where it is.
std::vector<double> movingMedian(const std::vector<double>& seconds, const std::vector<double>& values,
                                 double halfSeconds);
std::vector<double> movingMedian(const SampleWindows& windows, const std::vector<double>& values);

// The median of the available values of [first, last]; NaN when none is.
double medianOf(const std::vector<double>& values, std::size_t first, std::size_t last);

// The least-squares slope of value against seconds over [first, last], per
// second; 0 with fewer than two available values.
double slopeOf(const std::vector<double>& seconds, const std::vector<double>& values, std::size_t first,
               std::size_t last);

// The range (largest minus smallest) of the values over [first, last] once
// each is replaced by the median within `halfSeconds` of it (samples
// outside the span too): a hold that noise alone does not break.
double steadyRange(const std::vector<double>& seconds, const std::vector<double>& values, std::size_t first,
                   std::size_t last, double halfSeconds);

double percentile(std::vector<double> values, double share);  // share in [0, 1]

}  // namespace torvix::analysis
