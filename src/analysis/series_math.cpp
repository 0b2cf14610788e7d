#include "analysis/series_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include "analysis/flight_input.h"
#include "core/checks.h"

namespace torvix::analysis {

namespace {

// Sums started after the first sample give the same bits when every value
// before the window is missing (the sums there are nothing), or else only
// for whole numbers. Checked in debug builds: it is per sample.
bool missingBefore([[maybe_unused]] const std::vector<double>& values, [[maybe_unused]] std::size_t end) {
#ifndef NDEBUG
  for (std::size_t k = 0; k < end; ++k) {
    if (isAvailable(values[k])) return false;
  }
#endif
  return true;
}

void checkExactWhenRestarted([[maybe_unused]] bool restarted, [[maybe_unused]] double v) {
#ifndef NDEBUG
  TORVIX_CHECK(!restarted || v != v || v == std::trunc(v));
#endif
}

}  // namespace

std::vector<double> movingMean(const std::vector<double>& seconds, const std::vector<double>& values,
                               double halfSeconds) {
  return movingMean(seconds, values, halfSeconds, Candidates::every(values.size()));
}

std::vector<double> movingMean(const std::vector<double>& seconds, const std::vector<double>& values,
                               double halfSeconds, const Candidates& where) {
  const std::size_t n = values.size();
  std::vector<double> out(n, kNotAvailable);
  for (const SampleRange& r : where.ranges()) {
    // Running sums over a window that slides with the sample.
    double sum = 0;
    std::size_t count = 0;
    std::size_t from = static_cast<std::size_t>(
        std::lower_bound(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(r.first), seconds[r.first] - halfSeconds) -
        seconds.begin());
    std::size_t to = from;
    const bool restarted = r.first > 0 && !missingBefore(values, from);
    for (std::size_t i = r.first; i <= r.last; ++i) {
      while (to < n && seconds[to] <= seconds[i] + halfSeconds) {
        if (isAvailable(values[to])) sum += values[to], ++count;
        checkExactWhenRestarted(restarted, values[to]);
        ++to;
      }
      while (seconds[from] < seconds[i] - halfSeconds) {
        if (isAvailable(values[from])) sum -= values[from], --count;
        ++from;
      }
      if (count > 0) out[i] = sum / static_cast<double>(count);
    }
  }
  return out;
}

namespace {

constexpr std::size_t kSmallWindow = 8;

// Two samples' windows side by side, as the blocks' summary does (GCC's
// and Clang's vector extension): each operation is the scalar one, lane by lane.
using Pair = double __attribute__((vector_size(16)));

Pair pairAt(const double* v) {
  Pair p;
  std::memcpy(&p, v, sizeof p);
  return p;
}

// std::min's and std::max's own choice (for doubles, exactly them), so that
// a pair's lanes get the bits a double gets.
template <typename T>
void compareExchange(T& x, T& y) {
  const T low = y < x ? y : x, high = x < y ? y : x;
  x = low, y = high;
}

template <typename T>
T medianOfThree(T a0, T a1, T a2) {
  compareExchange(a0, a1), compareExchange(a1, a2), compareExchange(a0, a1);
  return a1;
}

template <typename T>
T medianOfFive(T a0, T a1, T a2, T a3, T a4) {
  compareExchange(a0, a1), compareExchange(a3, a4), compareExchange(a2, a4);
  compareExchange(a2, a3), compareExchange(a1, a4), compareExchange(a0, a3);
  compareExchange(a0, a2), compareExchange(a1, a3), compareExchange(a1, a2);
  return a2;
}

// The median of m values (m at most kSmallWindow, none NaN) by a fixed
// network of compare-exchanges: no branch on the values, the same median.
double smallMedian(const double* v, std::size_t m) {
  // Windows of three or five, the most common, by their own shorter
  // networks: sorted values are the same whichever network sorts them.
  if (m == 3) return medianOfThree(v[0], v[1], v[2]);
  if (m == 5) return medianOfFive(v[0], v[1], v[2], v[3], v[4]);
  double a[kSmallWindow];
  for (std::size_t k = 0; k < kSmallWindow; ++k) a[k] = k < m ? v[k] : INFINITY;
  const auto exchange = [&a](int x, int y) {
    const double low = std::min(a[x], a[y]), high = std::max(a[x], a[y]);
    a[x] = low, a[y] = high;
  };
  exchange(0, 2), exchange(1, 3), exchange(4, 6), exchange(5, 7);
  exchange(0, 4), exchange(1, 5), exchange(2, 6), exchange(3, 7);
  exchange(0, 1), exchange(2, 3), exchange(4, 5), exchange(6, 7);
  exchange(2, 4), exchange(3, 5);
  exchange(1, 4), exchange(3, 6);
  exchange(1, 2), exchange(3, 4), exchange(5, 6);
  const std::size_t middle = m / 2;
  return m % 2 ? a[middle] : (a[middle] + a[middle - 1]) / 2;
}

bool noneMissing(const std::vector<double>& values, std::size_t from, std::size_t to) {
  bool all = true;
  for (std::size_t k = from; k < to; ++k) all &= isAvailable(values[k]);  // no branch per value
  return all;
}

// The medians of the windows [from, from + m) and [from + 1, from + m + 1),
// every value available, m three or five: one network over both.
Pair pairOfMedians(const double* v, std::size_t m) {
  if (m == 3) return medianOfThree(pairAt(v), pairAt(v + 1), pairAt(v + 2));
  return medianOfFive(pairAt(v), pairAt(v + 1), pairAt(v + 2), pairAt(v + 3), pairAt(v + 4));
}

// Short windows (a few samples, as at 6-second records): each median from
// the window's values afresh, two samples at a time where their windows
// are alike (one on from the other, of three or five readings, none missing).
std::vector<double> shortMovingMedian(const SampleWindows& w, const std::vector<double>& values) {
  const std::size_t n = values.size();
  std::vector<double> out(n, kNotAvailable);
  double window[kSmallWindow];
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t first = w.from(i), end = w.to(i), size = end - first;
    if (i + 1 < n && (size == 3 || size == 5) && w.from(i + 1) == first + 1 && w.to(i + 1) == end + 1 &&
        noneMissing(values, first, end + 1)) {
      const Pair medians = pairOfMedians(&values[first], size);
      out[i] = medians[0], out[i + 1] = medians[1];
      ++i;
      continue;
    }
    std::size_t m = 0;
    for (std::size_t k = first; k < end; ++k) {
      if (isAvailable(values[k])) window[m++] = values[k];
    }
    if (m > 0) out[i] = smallMedian(window, m);
  }
  return out;
}

}  // namespace

SampleWindows::SampleWindows(const std::vector<double>& seconds, double halfSeconds)
    : from_(seconds.size()), to_(seconds.size()) {
  std::size_t from = 0, to = 0;
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    while (to < seconds.size() && seconds[to] <= seconds[i] + halfSeconds) ++to;
    while (seconds[from] < seconds[i] - halfSeconds) ++from;
    from_[i] = from, to_[i] = to;
    longest_ = std::max(longest_, to - from);
  }
}

std::vector<double> movingMedian(const std::vector<double>& seconds, const std::vector<double>& values,
                                 double halfSeconds) {
  return movingMedian(SampleWindows(seconds, halfSeconds), values);
}

std::vector<double> movingMedian(const SampleWindows& w, const std::vector<double>& values) {
  const std::size_t n = values.size();
  if (w.longest() <= kSmallWindow) return shortMovingMedian(w, values);
  std::vector<double> out(n, kNotAvailable), window;  // the window's available values, kept in order
  // The window holds a few dozen values at most: shifting them by hand
  // beats searching and moving blocks.
  const auto add = [&](double v) {
    window.push_back(v);
    std::size_t k = window.size() - 1;
    for (; k > 0 && window[k - 1] > v; --k) window[k] = window[k - 1];
    window[k] = v;
  };
  const auto remove = [&](double v) {
    std::size_t k = 0;
    while (window[k] != v) ++k;
    for (; k + 1 < window.size(); ++k) window[k] = window[k + 1];
    window.pop_back();
  };
  std::size_t from = 0, to = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (; to < w.to(i); ++to) {
      if (isAvailable(values[to])) add(values[to]);
    }
    for (; from < w.from(i); ++from) {
      if (isAvailable(values[from])) remove(values[from]);
    }
    if (window.empty()) continue;
    const std::size_t middle = window.size() / 2;
    out[i] = window.size() % 2 ? window[middle] : (window[middle] + window[middle - 1]) / 2;
  }
  return out;
}

double medianOf(const std::vector<double>& values, std::size_t first, std::size_t last) {
  std::vector<double> kept;
  kept.reserve(first <= last && first < values.size() ? std::min(last, values.size() - 1) - first + 1 : 0);
  for (std::size_t i = first; i <= last && i < values.size(); ++i) {
    if (isAvailable(values[i])) kept.push_back(values[i]);
  }
  if (kept.empty()) return kNotAvailable;
  return percentile(std::move(kept), 0.5);
}

double slopeOf(const std::vector<double>& seconds, const std::vector<double>& values, std::size_t first,
               std::size_t last) {
  double n = 0, st = 0, sv = 0, stt = 0, stv = 0;
  for (std::size_t i = first; i <= last && i < values.size(); ++i) {
    if (!isAvailable(values[i])) continue;
    const double t = seconds[i] - seconds[first];
    n += 1, st += t, sv += values[i], stt += t * t, stv += t * values[i];
  }
  const double d = n * stt - st * st;
  return n < 2 || d <= 0 ? 0.0 : (n * stv - st * sv) / d;
}

double steadyRange(const std::vector<double>& seconds, const std::vector<double>& values, std::size_t first,
                   std::size_t last, double halfSeconds) {
  double lowest = INFINITY, highest = -INFINITY;
  // The windows reach past the span's ends: a change of power right at its
  // start still counts.
  std::size_t from = first, to = first;
  while (from > 0 && seconds[from - 1] >= seconds[first] - halfSeconds) --from;
  // A median every few seconds is enough to see the hold break.
  const double step = halfSeconds / 3;
  double next = seconds[first];
  for (std::size_t i = first; i <= last; ++i) {
    if (seconds[i] < next && i != last) continue;
    next = seconds[i] + step;
    while (seconds[from] < seconds[i] - halfSeconds) ++from;
    while (to + 1 < values.size() && seconds[to + 1] <= seconds[i] + halfSeconds) ++to;
    const double m = medianOf(values, from, to);
    if (!isAvailable(m)) continue;
    lowest = std::min(lowest, m);
    highest = std::max(highest, m);
  }
  return highest >= lowest ? highest - lowest : 0.0;
}

namespace {

// Recorded readings are mostly whole numbers of units, tenths or
// hundredths within a small range (RPM, pressures, fuel flows): their order
// statistics are found by counting instead of selection. A reading counts
// only when its count's key gives back its very bits, so the counted
// order is the values' own and each statistic is one of the values.
constexpr std::size_t kLeastCounted = 256;
constexpr long long kMostKeys = 1 << 16;

struct CountedValues {
  double scale = 1;
  long long lowest = 0;
  std::vector<std::uint32_t> counts;  // per key from `lowest`
  double valueOf(std::size_t key) const { return static_cast<double>(static_cast<long long>(key) + lowest) / scale; }
};

// Adding and taking away 1.5 * 2^52 rounds a value under 2^51 to a whole number.
constexpr double kRounding = 6755399441055744.0;

long long keyOf(double scaled) { return static_cast<long long>((scaled + kRounding) - kRounding); }

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::optional<CountedValues> countedAt(const std::vector<double>& values, double scale) {
  // A reading whose scaled value is no whole number does not count so:
  // found at once, without a division. Each that is gets held to its key
  // below, exactly.
  std::vector<long long> keys(values.size());
  long long lowest = 0, highest = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double scaled = values[k] * scale;
    if (!(std::fabs(scaled) < 1e15)) return std::nullopt;  // NaN or too large for a key
    keys[k] = keyOf(scaled);
    if (static_cast<double>(keys[k]) != scaled) return std::nullopt;
    lowest = k == 0 ? keys[k] : std::min(lowest, keys[k]), highest = k == 0 ? keys[k] : std::max(highest, keys[k]);
  }
  if (highest - lowest >= kMostKeys) return std::nullopt;
  const auto size = static_cast<std::size_t>(highest - lowest + 1);
  CountedValues c{scale, lowest, std::vector<std::uint32_t>(size, 0)};
  // Each key's value worked out once, and each reading held to it.
  std::vector<double> valueOfKey(size);
  for (std::size_t j = 0; j < size; ++j) valueOfKey[j] = c.valueOf(j);
  // Counted in two tallies by turns: runs of equal readings, the usual
  // case, would otherwise wait on one counter.
  std::vector<std::uint32_t> other(size, 0);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const auto j = static_cast<std::size_t>(keys[k] - lowest);
    if (!sameBits(valueOfKey[j], values[k])) return std::nullopt;
    ++(k % 2 ? other : c.counts)[j];
  }
  for (std::size_t j = 0; j < size; ++j) c.counts[j] += other[j];
  return c;
}

// The rank-th and the next smallest value (0-based; the next is the rank-th
// again when there is none), by counting; nothing when the values do not
// count so.
std::optional<std::pair<double, double>> countedOrder(const std::vector<double>& values, std::size_t rank) {
  if (values.size() < kLeastCounted) return std::nullopt;
  std::optional<CountedValues> c;
  for (double scale : {1.0, 10.0, 100.0}) {
    if ((c = countedAt(values, scale))) break;
  }
  if (!c) return std::nullopt;
  std::size_t key = 0, seen = c->counts[0];
  while (seen <= rank) seen += c->counts[++key];
  const double at = c->valueOf(key);
  if (rank + 1 >= values.size() || seen > rank + 1) return std::pair{at, at};
  while (seen <= rank + 1) seen += c->counts[++key];
  return std::pair{at, c->valueOf(key)};
}

}  // namespace

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return kNotAvailable;
  const double at = share * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(at);
  double low = 0, high = 0;
  if (const std::optional<std::pair<double, double>> counted = countedOrder(values, below)) {
    std::tie(low, high) = *counted;
  } else {
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(below);
    std::nth_element(values.begin(), nth, values.end());
    low = *nth;
    if (below + 1 >= values.size()) return low;
    high = *std::min_element(nth + 1, values.end());
  }
  if (below + 1 >= values.size()) return low;
  return low + (high - low) * (at - static_cast<double>(below));
}

}  // namespace torvix::analysis
