#pragma once
// Cheap bounds before costly figures. A rule that holds only where a
// channel moves by some amount cannot hold where the readings' own range
// is smaller: the samples it may hold at (its candidates) are found from
// each block's least and largest reading, and the rule's own code then
// runs over those alone. Outside the candidates the rule is known not to
// hold, so what it finds is the same as over every sample.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

namespace torvix::analysis {

// Whether the rules skip what their bounds rule out (on unless a test
// turns it off to compare the two).
bool screening();
void setScreening(bool on);

struct SampleRange {
  std::size_t first = 0, last = 0;  // both included
};

// Ordered, disjoint ranges of samples.
class Candidates {
 public:
  explicit Candidates(std::size_t samples) : samples_(samples) {}
  static Candidates every(std::size_t samples);
  static Candidates of(std::size_t samples, std::vector<SampleRange> ranges);  // in any order
  bool everything() const;
  // Added in rising order of `first`; overlapping or touching ranges merge.
  void add(std::size_t first, std::size_t last);
  // The first candidate at or after `i`; samples() when none is.
  std::size_t next(std::size_t i) const;
  bool empty() const { return ranges_.empty(); }
  std::size_t samples() const { return samples_; }
  const std::vector<SampleRange>& ranges() const { return ranges_; }
  Candidates within(const Candidates& other) const;  // the samples in both

 private:
  std::size_t samples_;
  std::vector<SampleRange> ranges_;
  mutable std::size_t cursor_ = 0;  // next() is mostly asked in rising order
};

// A channel's readings by blocks: each block's least and largest available
// reading (+inf and -inf when none is), whether one is missing, and
// whether every reading is a whole number.
class Blocks {
 public:
  static constexpr std::size_t kSize = 16;
  explicit Blocks(const std::vector<double>& values);
  std::size_t count() const { return low_.size(); }
  static std::size_t of(std::size_t sample) { return sample / kSize; }
  std::size_t first(std::size_t block) const { return block * kSize; }
  std::size_t last(std::size_t block) const { return std::min(samples_, (block + 1) * kSize) - 1; }
  double low(std::size_t block) const { return low_[block]; }
  double high(std::size_t block) const { return high_[block]; }
  // Over the blocks that hold samples [a, b].
  // Inline: the screens ask them per block.
  double lowest(std::size_t a, std::size_t b) const {
    double low = INFINITY;
    for (std::size_t k = of(a); k <= of(b) && k < low_.size(); ++k) low = std::min(low, low_[k]);
    return low;
  }
  double highest(std::size_t a, std::size_t b) const {
    double high = -INFINITY;
    for (std::size_t k = of(a); k <= of(b) && k < high_.size(); ++k) high = std::max(high, high_[k]);
    return high;
  }
  bool missing(std::size_t block) const { return missing_[block] != 0; }
  // Whole numbers: a running sum of them is exact, so a moving mean
  // started anywhere gives the same bits as one started at the first sample.
  bool wholeNumbers() const { return whole_; }

 private:
  std::size_t samples_;
  std::vector<double> low_, high_;
  std::vector<char> missing_;
  bool whole_ = true;
};

// The blocks of a flight's channels, each worked out once for the
// analyses of the flight that screen by them (the magneto checks and the
// findings read many of the same channels). Keyed by the readings' vector,
// which must outlive it; not for sharing across threads.
class ChannelBlocks {
 public:
  const Blocks& of(const std::vector<double>& values) const;

 private:
  mutable std::map<const std::vector<double>*, Blocks> blocks_;
};

}  // namespace torvix::analysis
