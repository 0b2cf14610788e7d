#include "analysis/screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>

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

// Each lane's least and largest, whether one is missing, and its largest
// fraction: a NaN compares false and changes nothing. Written lane by lane
// so that it vectorises.
struct Lanes {
  static constexpr std::size_t kWidth = 4;
  double low[kWidth], high[kWidth], missing[kWidth], fraction[kWidth];
  Lanes() {
    for (std::size_t l = 0; l < kWidth; ++l) low[l] = INFINITY, high[l] = -INFINITY, missing[l] = 0, fraction[l] = 0;
  }
  void take(std::size_t l, double v) {
    low[l] = v < low[l] ? v : low[l];
    high[l] = v > high[l] ? v : high[l];
    missing[l] = v != v ? 1.0 : missing[l];
    const double off = std::fabs((v + kRounding) - kRounding - v);
    fraction[l] = off > fraction[l] ? off : fraction[l];
  }
  void add(const double* v) {
    for (std::size_t l = 0; l < kWidth; ++l) take(l, v[l]);
  }
};

}  // namespace

Blocks::Blocks(const std::vector<double>& values) : samples_(values.size()) {
  static_assert(kSize % Lanes::kWidth == 0);
  const std::size_t blocks = (samples_ + kSize - 1) / kSize;
  low_.assign(blocks, INFINITY), high_.assign(blocks, -INFINITY), missing_.assign(blocks, 0);
  double fraction = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    Lanes lanes;
    const std::size_t end = std::min(samples_, (b + 1) * kSize);
    std::size_t i = b * kSize;
    for (; i + Lanes::kWidth <= end; i += Lanes::kWidth) lanes.add(&values[i]);
    for (; i < end; ++i) lanes.take(0, values[i]);  // the last block's tail
    double low = INFINITY, high = -INFINITY, missing = 0;
    for (std::size_t l = 0; l < Lanes::kWidth; ++l) {
      low = std::min(low, lanes.low[l]), high = std::max(high, lanes.high[l]);
      missing = std::max(missing, lanes.missing[l]), fraction = std::max(fraction, lanes.fraction[l]);
    }
    low_[b] = low, high_[b] = high;
    missing_[b] = missing != 0;
  }
  // Small enough that a window's sum of them stays exact.
  constexpr double kLargest = 2147483647.0;
  whole_ = fraction == 0 && (low_.empty() || (*std::min_element(low_.begin(), low_.end()) >= -kLargest &&
                                              *std::max_element(high_.begin(), high_.end()) <= kLargest));
}

}  // namespace torvix::analysis
