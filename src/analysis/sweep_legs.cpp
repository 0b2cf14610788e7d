#include "analysis/sweep_legs.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "analysis/screen.h"
#include "analysis/series_math.h"

namespace torvix::analysis {

namespace {

constexpr double kSmoothingHalfSeconds = 6;
constexpr double kLeastChangeGph = 1.0;
constexpr double kLeastChangeShare = 0.08;
constexpr double kLongestSeconds = 15 * 60;
constexpr double kSlowestGphPerMinute = 0.15;
// A leg goes on through a dwell of up to two minutes (leaning in steps) and
// through a move back of less than this.
constexpr double kLongestDwellSeconds = 120;
constexpr double kTurnBackGph = 0.2;
// A leg's ends: where the fuel flow leaves its starting level and reaches
// its last.
constexpr double kLevelGph = 0.12;  // a little over the readings' 0.1 steps

struct Rise {
  std::size_t start = 0, top = 0;
  std::size_t end = 0;  // where the search stopped
};

// From `start`, how far the values rise before they turn back or dwell too
// long (values: the fuel flow with the leg's sign, so that it rises).
Rise riseFrom(const std::vector<double>& seconds, const std::vector<double>& v, std::size_t start, double turnBack) {
  Rise rise{start, start};
  std::size_t lowest = start;
  for (std::size_t j = start + 1; j < v.size(); ++j) {
    if (!isAvailable(v[j])) continue;
    if (v[j] > v[rise.top]) rise.top = j;
    if (rise.top == rise.start && v[j] <= v[lowest]) {  // still falling to where the rise starts
      lowest = rise.start = rise.top = j;
      continue;
    }
    if (v[rise.top] - v[j] > turnBack || seconds[j] - seconds[rise.top] > kLongestDwellSeconds) {
      rise.end = j;
      return rise;
    }
  }
  rise.end = v.size();
  return rise;
}

// The leg without the dwells at its ends.
FuelFlowLeg trimmed(const std::vector<double>& v, Rise rise, double level, bool leaner) {
  std::size_t first = rise.start, last = rise.top;
  for (std::size_t k = rise.start; k <= rise.top; ++k) {
    if (isAvailable(v[k]) && v[k] <= v[rise.start] + level) first = k;
  }
  for (std::size_t k = rise.top + 1; k-- > first;) {
    if (isAvailable(v[k]) && v[k] >= v[rise.top] - level) last = k;
  }
  const double sign = leaner ? -1.0 : 1.0;
  return {first, last, leaner, sign * v[first], sign * v[last]};
}

// A small last (or first) step after (or before) a long dwell is not part
// of the leg: the leg ends where the dwell begins.
constexpr double kTailDwellSeconds = 60;
constexpr double kTailGph = 0.3;

FuelFlowLeg withoutSmallEnds(const std::vector<double>& seconds, const std::vector<double>& v, FuelFlowLeg leg,
                             double level, double tail) {
  const double sign = leg.leaner ? -1.0 : 1.0;
  // From the end backwards: where the values last moved by more than the
  // level before a dwell of kTailDwellSeconds.
  for (std::size_t k = leg.last; k > leg.first; --k) {
    std::size_t j = k;
    while (j > leg.first && std::fabs(v[j - 1] - v[k]) <= level) --j;
    if (seconds[k] - seconds[j] >= kTailDwellSeconds && std::fabs(v[leg.last] - v[j]) < tail && j > leg.first) {
      leg.last = j, leg.to = sign * v[j];
      break;
    }
    if (std::fabs(v[leg.last] - v[k]) >= tail) break;
  }
  for (std::size_t k = leg.first; k < leg.last; ++k) {
    std::size_t j = k;
    while (j < leg.last && std::fabs(v[j + 1] - v[k]) <= level) ++j;
    if (seconds[j] - seconds[k] >= kTailDwellSeconds && std::fabs(v[j] - v[leg.first]) < tail && j < leg.last) {
      leg.first = j, leg.from = sign * v[j];
      break;
    }
    if (std::fabs(v[k] - v[leg.first]) >= tail) break;
  }
  return leg;
}

// For each sample, whether the values range over at least `least` within
// the longest leg's time from it on: where they range less, no leg starts.
// The range is worked out only in blocks where the blocks' own bounds let
// it reach `least` (it is no wider than they are).
std::vector<bool> wideEnoughAhead(const std::vector<double>& seconds, const std::vector<double>& v, double least) {
  const std::size_t n = v.size();
  std::vector<bool> wide(n, false);
  const Blocks blocks(v);
  std::deque<std::size_t> highs, lows;  // indices of falling highs and rising lows ahead
  std::size_t to = 0, reach = 0, next = 0;  // next: the first sample the queues are not yet at
  for (std::size_t b = 0; b < blocks.count(); ++b) {
    const std::size_t first = blocks.first(b), last = blocks.last(b);
    while (reach + 1 < n && seconds[reach + 1] - seconds[last] <= kLongestSeconds) ++reach;
    if (!(blocks.highest(first, reach) - blocks.lowest(first, reach) >= least)) continue;
    if (first != next) highs.clear(), lows.clear(), to = first;  // the queues start again here
    for (std::size_t i = first; i <= last; ++i) {
      for (; to < n && seconds[to] - seconds[i] <= kLongestSeconds; ++to) {
        if (!isAvailable(v[to])) continue;
        while (!highs.empty() && v[highs.back()] <= v[to]) highs.pop_back();
        while (!lows.empty() && v[lows.back()] >= v[to]) lows.pop_back();
        highs.push_back(to), lows.push_back(to);
      }
      while (!highs.empty() && highs.front() < i) highs.pop_front();
      while (!lows.empty() && lows.front() < i) lows.pop_front();
      wide[i] = !highs.empty() && v[highs.front()] - v[lows.front()] >= least;
    }
    next = last + 1;
  }
  return wide;
}

void appendLegs(const std::vector<double>& seconds, const std::vector<double>& smoothed,
                const std::vector<bool>& mayStart, FuelUnit unit, bool leaner, std::vector<FuelFlowLeg>& legs) {
  const double g = perGallon(unit);
  std::vector<double> v(smoothed);
  if (leaner) {
    for (double& x : v) x = -x;
  }
  std::size_t i = 0;
  while (i < v.size() && !isAvailable(v[i])) ++i;
  while (i + 1 < v.size()) {
    if (!mayStart[i]) {
      ++i;
      continue;
    }
    const Rise rise = riseFrom(seconds, v, i, kTurnBackGph * g);
    const FuelFlowLeg leg =
        withoutSmallEnds(seconds, v, trimmed(v, rise, kLevelGph * g, leaner), kLevelGph * g, kTailGph * g);
    const double change = std::fabs(leg.to - leg.from);
    const double seconds_ = seconds[leg.last] - seconds[leg.first];
    const bool big = change >= kLeastChangeGph * g && change >= kLeastChangeShare * std::fabs(leg.from);
    const bool steady = seconds_ <= kLongestSeconds && change >= kSlowestGphPerMinute * g * seconds_ / 60.0;
    if (big && steady) legs.push_back(leg);
    // Without any rise, nothing before the search's end starts one: every
    // value there held at or above the lowest and never passed it.
    i = std::max(rise.top == rise.start ? std::max(rise.end, rise.start) : rise.top, i + 1);
  }
}

constexpr double kSplittingDwellSeconds = 45;

}  // namespace

std::optional<std::pair<FuelFlowLeg, FuelFlowLeg>> splitAtDwell(const std::vector<double>& seconds,
                                                               const std::vector<double>& smoothed,
                                                               const FuelFlowLeg& leg, FuelUnit unit) {
  // The longest stretch inside the leg over which the fuel flow stays
  // within a level of where it started.
  const double level = kLevelGph * perGallon(unit);
  std::size_t bestFirst = 0, bestLast = 0;
  double longest = 0;
  for (std::size_t i = leg.first + 1; i < leg.last; ++i) {
    std::size_t j = i;
    while (j + 1 < leg.last && std::fabs(smoothed[j + 1] - smoothed[i]) <= level) ++j;
    if (seconds[j] - seconds[i] > longest) longest = seconds[j] - seconds[i], bestFirst = i, bestLast = j;
    i = j;
  }
  if (longest < kSplittingDwellSeconds) return std::nullopt;
  const FuelFlowLeg before{leg.first, bestFirst, leg.leaner, smoothed[leg.first], smoothed[bestFirst]};
  const FuelFlowLeg after{bestLast, leg.last, leg.leaner, smoothed[bestLast], smoothed[leg.last]};
  return std::make_pair(before, after);
}

std::vector<double> smoothFuelFlow(const std::vector<double>& seconds, const std::vector<double>& fuelFlow) {
  return movingMedian(seconds, fuelFlow, kSmoothingHalfSeconds);
}

std::vector<FuelFlowLeg> fuelFlowLegs(const std::vector<double>& seconds, const std::vector<double>& smoothed,
                                      FuelUnit unit) {
  std::vector<FuelFlowLeg> legs;
  const std::vector<bool> mayStart = wideEnoughAhead(seconds, smoothed, kLeastChangeGph * perGallon(unit));  // both ways
  appendLegs(seconds, smoothed, mayStart, unit, true, legs);
  appendLegs(seconds, smoothed, mayStart, unit, false, legs);
  std::sort(legs.begin(), legs.end(), [](const FuelFlowLeg& a, const FuelFlowLeg& b) { return a.first < b.first; });
  return legs;
}

}  // namespace torvix::analysis
