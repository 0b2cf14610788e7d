#include "analysis/screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace torvix::analysis {

namespace {
// Atomic: analyses of different flights may read it on different threads.
std::atomic<bool> screeningOn{true};
}  // namespace

bool screening() { return screeningOn.load(std::memory_order_relaxed); }
void setScreening(bool on) { screeningOn.store(on, std::memory_order_relaxed); }

Candidates Candidates::every(std::size_t samples) {
  Candidates c(samples);
  if (samples > 0) c.add(0, samples - 1);
  return c;
}

void Candidates::add(std::size_t first, std::size_t last) {
  last = std::min(last, samples_ - 1);
  if (samples_ == 0 || first > last) return;
  if (!ranges_.empty() && first <= ranges_.back().last + 1) {
    ranges_.back().last = std::max(ranges_.back().last, last);
    return;
  }
  ranges_.push_back({first, last});
}

std::size_t Candidates::next(std::size_t i) const {
  if (cursor_ > 0 && i <= ranges_[cursor_ - 1].last) cursor_ = 0;  // asked further back
  while (cursor_ < ranges_.size() && ranges_[cursor_].last < i) ++cursor_;
  if (cursor_ == ranges_.size()) return samples_;
  return std::max(i, ranges_[cursor_].first);
}

Candidates Candidates::of(std::size_t samples, std::vector<SampleRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const SampleRange& a, const SampleRange& b) { return a.first < b.first; });
  Candidates c(samples);
  for (const SampleRange& r : ranges) c.add(r.first, r.last);
  return c;
}

bool Candidates::everything() const {
  return samples_ == 0 || (ranges_.size() == 1 && ranges_[0].first == 0 && ranges_[0].last + 1 == samples_);
}

Candidates Candidates::within(const Candidates& other) const {
  Candidates out(samples_);
  std::size_t k = 0;
  for (const SampleRange& r : ranges_) {
    while (k < other.ranges_.size() && other.ranges_[k].last < r.first) ++k;
    for (std::size_t m = k; m < other.ranges_.size() && other.ranges_[m].first <= r.last; ++m) {
      out.add(std::max(r.first, other.ranges_[m].first), std::min(r.last, other.ranges_[m].last));
    }
  }
  return out;
}

namespace {

// Adding and taking away 1.5 * 2^52 rounds a value under 2^51 to a whole number.
constexpr double kRounding = 6755399441055744.0;

// Two samples side by side. GCC 12 leaves the lanes' loop below scalar
// however it is written, so the pairs are spelled out in the vector
// extension GCC and Clang share; each operation is the scalar one, lane by lane.
using Pair = double __attribute__((vector_size(16)));
using PairMask = long long __attribute__((vector_size(16)));  // a comparison's: all ones where it holds

// Each lane's least and largest, whether one is missing, and the least and
// largest of its distances to the nearest whole number (both 0 when every
// reading is whole): a NaN compares false and changes nothing. Four lanes
// in two pairs, sample i in lane i % 4.
struct Lanes {
  static constexpr std::size_t kWidth = 4;
  struct Bounds {
    Pair low = {INFINITY, INFINITY}, high = {-INFINITY, -INFINITY}, offLow = {0, 0}, offHigh = {0, 0};
    PairMask missing = {0, 0};
    void take(Pair v) {
      low = v < low ? v : low;
      high = v > high ? v : high;
      missing |= v != v;
      const Pair off = (v + kRounding) - kRounding - v;
      offLow = off < offLow ? off : offLow;
      offHigh = off > offHigh ? off : offHigh;
    }
  } pairs[2];
  void add(const double* v) {
    Pair first, second;
    std::memcpy(&first, v, sizeof first), std::memcpy(&second, v + 2, sizeof second);
    pairs[0].take(first), pairs[1].take(second);
  }
  // A sample of lane 0 alone: the other lane keeps what it holds.
  void takeInLaneZero(double v) {
    Bounds& b = pairs[0];
    const Bounds kept = b;
    b.take(Pair{v, v});
    b.low[1] = kept.low[1], b.high[1] = kept.high[1], b.missing[1] = kept.missing[1];
    b.offLow[1] = kept.offLow[1], b.offHigh[1] = kept.offHigh[1];
  }
  double low(std::size_t l) const { return pairs[l / 2].low[l % 2]; }
  double high(std::size_t l) const { return pairs[l / 2].high[l % 2]; }
  bool missing(std::size_t l) const { return pairs[l / 2].missing[l % 2] != 0; }
  bool whole(std::size_t l) const { return pairs[l / 2].offLow[l % 2] == 0 && pairs[l / 2].offHigh[l % 2] == 0; }
};

}  // namespace

Blocks::Blocks(const std::vector<double>& values) : samples_(values.size()) {
  static_assert(kSize % Lanes::kWidth == 0);
  const std::size_t blocks = (samples_ + kSize - 1) / kSize;
  low_.assign(blocks, INFINITY), high_.assign(blocks, -INFINITY), missing_.assign(blocks, 0);
  bool whole = true;
  for (std::size_t b = 0; b < blocks; ++b) {
    Lanes lanes;
    const std::size_t end = std::min(samples_, (b + 1) * kSize);
    std::size_t i = b * kSize;
    for (; i + Lanes::kWidth <= end; i += Lanes::kWidth) lanes.add(&values[i]);
    for (; i < end; ++i) lanes.takeInLaneZero(values[i]);  // the last block's tail
    double low = INFINITY, high = -INFINITY;
    bool missing = false;
    for (std::size_t l = 0; l < Lanes::kWidth; ++l) {
      low = std::min(low, lanes.low(l)), high = std::max(high, lanes.high(l));
      missing = missing || lanes.missing(l), whole = whole && lanes.whole(l);
    }
    low_[b] = low, high_[b] = high;
    missing_[b] = missing;
  }
  // Small enough that a window's sum of them stays exact.
  constexpr double kLargest = 2147483647.0;
  whole_ = whole && (low_.empty() || (*std::min_element(low_.begin(), low_.end()) >= -kLargest &&
                                              *std::max_element(high_.begin(), high_.end()) <= kLargest));
}

const Blocks& ChannelBlocks::of(const std::vector<double>& values) const {
  auto it = blocks_.find(&values);
  if (it == blocks_.end()) it = blocks_.emplace(&values, Blocks(values)).first;
  return it->second;
}

}  // namespace torvix::analysis
