#pragma once
// Small numerical pieces the analyses share: smoothing, slopes, medians.
#include <cstddef>
#include <utility>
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

// The median of the available values within `halfSeconds` either side of
// each sample (NaN where none is): smooth, and a turn stays where it is.
std::vector<double> movingMedian(const std::vector<double>& seconds, const std::vector<double>& values,
                                 double halfSeconds);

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

// The largest and the least of a window that slides over a series: values
// join at the back with their sample's index and leave from the front by
// it. Each value is added and dropped once, so a whole walk is linear.
class SlidingExtremes {
 public:
  void clear() { high_.clear(), low_.clear(); }
  bool empty() const { return high_.empty(); }
  void push(std::size_t i, double v) {
    high_.push(i, v, [](double kept, double added) { return kept <= added; });
    low_.push(i, v, [](double kept, double added) { return kept >= added; });
  }
  void dropBefore(std::size_t i) { high_.dropBefore(i), low_.dropBefore(i); }
  double highest() const { return high_.front(); }
  double lowest() const { return low_.front(); }

 private:
  // The candidates for the window's extreme, oldest first: a queue in a
  // vector whose front is an index, emptied when cleared.
  class Queue {
   public:
    void clear() { items_.clear(), front_ = 0; }
    bool empty() const { return front_ == items_.size(); }
    double front() const { return items_[front_].second; }
    template <typename Outdone>
    void push(std::size_t i, double v, const Outdone& outdone) {
      while (!empty() && outdone(items_.back().second, v)) items_.pop_back();
      items_.emplace_back(i, v);
    }
    void dropBefore(std::size_t i) {
      while (!empty() && items_[front_].first < i) ++front_;
    }

   private:
    std::vector<std::pair<std::size_t, double>> items_;
    std::size_t front_ = 0;
  };
  Queue high_, low_;
};

double percentile(std::vector<double> values, double share);  // share in [0, 1]

}  // namespace torvix::analysis
