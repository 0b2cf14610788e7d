// The findings of the probes, the oil pressure and the charging system.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "analysis/finding_kit.h"
#include "analysis/series_math.h"

namespace torvix::analysis::findings {

namespace {

constexpr double kStickSeconds = 300;
constexpr double kOthersMoveF = 20;     // over a stuck stretch, the others move at least this
constexpr double kOthersJumpShare = 0.3;  // a jump the other channels follow is no probe's
constexpr double kErraticF = 15;        // a large step from one reading to the next
constexpr double kErraticShare = 0.5;   // an erratic probe's share of large steps, at least
constexpr double kSoundShare = 0.1;     // the others' share, at most
constexpr double kErraticSeconds = 60;
constexpr double kOilSmoothSeconds = 15, kOilLowSeconds = 10, kOilDropSeconds = 60;
constexpr double kVoltsSmoothSeconds = 30, kVoltsSeconds = 60, kFallSeconds = 600;
constexpr double kChargingRpm = 1500, kChargingGph = 1.0;
constexpr double kTwentyEightVoltSystem = 20;  // a running median above it: a 28-volt system

const std::string kCheckProbe = ": check the probe and its connection (not an engine fault).";

// The other channels of the same role and engine.
std::vector<const Channel*> othersOf(const Context& c, const Channel& ch) {
  std::vector<const Channel*> out;
  for (const Channel* o : c.channels(ch.role)) {
    if (o != &ch && o->engine == ch.engine) out.push_back(o);
  }
  return out;
}

double stepAt(const Channel& ch, std::size_t i) {
  return i > 0 && isAvailable(ch.values[i]) && isAvailable(ch.values[i - 1]) ? ch.values[i] - ch.values[i - 1]
                                                                             : kNotAvailable;
}

template <typename Reading>
double othersMedianOf(const std::vector<const Channel*>& others, const Reading& f) {
  std::vector<double> v;
  for (const Channel* o : others) {
    const double x = f(*o);
    if (isAvailable(x)) v.push_back(x);
  }
  return v.empty() ? kNotAvailable : percentile(std::move(v), 0.5);
}

// A reading missing for two samples or more once the channel has read.
std::optional<Finding> dropout(const Context& c, const Channel& ch) {
  const std::vector<double>& t = c.flight.seconds;
  std::size_t seen = 0;
  while (seen < t.size() && !isAvailable(ch.values[seen])) ++seen;
  const Blocks& blocks = c.blocks(ch);
  const Candidates gaps = c.blocksWhere(c.runningSamples, [&](std::size_t b) { return blocks.missing(b); });
  for (std::size_t i = gaps.next(seen + 1); i < t.size(); i = gaps.next(i + 1)) {
    if (isAvailable(ch.values[i]) || !c.running(i)) continue;
    std::size_t j = i;
    while (j + 1 < t.size() && !isAvailable(ch.values[j + 1])) ++j;
    if (j > i) {
      return Finding{FindingKind::Probe, ch.name, i, j,
                     ch.name + " gave no reading for " + c.duration(i, j) + c.phaseWords(i, j) + kCheckProbe};
    }
    i = j;
  }
  return std::nullopt;
}

std::optional<Finding> jump(const Context& c, const Channel& ch, const std::vector<const Channel*>& others) {
  const double limit = c.limits.probeJump * c.perF;
  // A step into a block is no larger than the range of that block and the one before.
  const Blocks& blocks = c.blocks(ch);
  const Candidates large = c.blocksWhere(c.runningSamples, [&](std::size_t b) {
    const std::size_t a = b > 0 ? b - 1 : 0;
    return !(std::max(blocks.high(a), blocks.high(b)) - std::min(blocks.low(a), blocks.low(b)) <= limit);
  });
  for (std::size_t i = large.next(1); i < c.flight.samples(); i = large.next(i + 1)) {
    const double step = stepAt(ch, i);
    if (!isAvailable(step) || std::fabs(step) <= limit || c.owned[i] || !c.running(i)) continue;
    const double theirs = othersMedianOf(others, [&](const Channel& o) { return std::fabs(stepAt(o, i)); });
    if (isAvailable(theirs) && theirs > kOthersJumpShare * std::fabs(step)) continue;
    return Finding{FindingKind::Probe, ch.name, i - 1, i,
                   ch.name + " jumped by " + c.degrees(std::fabs(step)) + " from one reading to the next while the other channels held" +
                       c.phaseWords(i - 1, i) + kCheckProbe};
  }
  return std::nullopt;
}

// Per block, whether it and the next span kStickSeconds: the same for
// every channel of a flight.
std::vector<char> longPairs(const Context& c) {
  const std::vector<double>& t = c.flight.seconds;
  const std::size_t count = c.blockCount();
  std::vector<char> out(count, 0);
  for (std::size_t a = 0; a < count; ++a) {
    const std::size_t next = std::min(a + 1, count - 1);
    out[a] = t[std::min(t.size(), (next + 1) * Blocks::kSize) - 1] - t[a * Blocks::kSize] >= kStickSeconds;
  }
  return out;
}

// Where a reading may stay the same for kStickSeconds: a block whose
// readings are all one, or two blocks that span that long (a stretch of
// equal readings either holds a whole block or lies within two).
Candidates mayStick(const Context& c, const Channel& ch, const std::vector<char>& longPair) {
  const Blocks& blocks = c.blocks(ch);
  return c.blocksWhere(c.runningSamples, [&](std::size_t b) {
    const bool flat = !blocks.missing(b) && blocks.low(b) == blocks.high(b);
    return flat || longPair[b] || (b > 0 && longPair[b - 1]);
  });
}

std::optional<Finding> stuck(const Context& c, const Channel& ch, const std::vector<const Channel*>& others,
                             const std::vector<char>& longPair) {
  const std::vector<double>& t = c.flight.seconds;
  const Candidates where = mayStick(c, ch, longPair);
  for (std::size_t k = where.next(0); k < t.size(); k = where.next(k + 1)) {
    if (!isAvailable(ch.values[k]) || !c.running(k)) continue;
    // The stretch of equal readings through k, from its start.
    std::size_t i = k;
    while (i > 0 && c.running(i - 1) && ch.values[i - 1] == ch.values[i]) --i;
    std::size_t j = k;
    while (j + 1 < t.size() && ch.values[j + 1] == ch.values[i] && c.running(j + 1)) ++j;
    if (t[j] - t[i] >= kStickSeconds) {
      const double moved = othersMedianOf(others, [&](const Channel& o) {
        const auto [low, high] = std::minmax_element(o.values.begin() + static_cast<std::ptrdiff_t>(i),
                                                     o.values.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        return *high - *low;
      });
      if (isAvailable(moved) && moved >= kOthersMoveF * c.perF) {
        return Finding{FindingKind::Probe, ch.name, i, j,
                       ch.name + " stuck at " + c.degrees(ch.values[i]) + " for " + c.duration(i, j) +
                           " while the other channels moved" + c.phaseWords(i, j) + kCheckProbe};
      }
    }
    k = j;
  }
  return std::nullopt;
}

// A channel's steps from one reading to the next: the samples each large
// step (or unknown one) leads into. The share of large steps over the
// minute around a sample, from their counts, is the mean of a 0-or-1 per
// known step, to the bit: both counts are exact.
struct Steps {
  std::vector<std::size_t> large, unknown;
};

// Only in the blocks a large or unknown step may lead into: where a
// reading of the block or the one before is missing, or their range is
// large enough (a step is no larger than it).
Steps stepsOf(const Context& c, const Channel& ch) {
  Steps s;
  s.unknown.push_back(0);
  const double least = kErraticF * c.perF;
  const Blocks& blocks = c.blocks(ch);
  const Candidates where = c.blocksWhere(Candidates::every(c.flight.samples()), [&](std::size_t b) {
    const std::size_t a = b > 0 ? b - 1 : 0;
    return blocks.missing(a) || blocks.missing(b) ||
           !(std::max(blocks.high(a), blocks.high(b)) - std::min(blocks.low(a), blocks.low(b)) < least);
  });
  for (const SampleRange& r : where.ranges()) {
    for (std::size_t i = std::max<std::size_t>(r.first, 1); i <= r.last; ++i) {
      const double step = ch.values[i] - ch.values[i - 1];
      if (step != step) {
        s.unknown.push_back(i);
      } else if (std::fabs(step) >= least) {
        s.large.push_back(i);
      }
    }
  }
  return s;
}

std::size_t countIn(const std::vector<std::size_t>& at, std::size_t from, std::size_t to) {
  return static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), to) - std::lower_bound(at.begin(), at.end(), from));
}

// The samples within half a minute either side of sample i. The window
// holds a few dozen samples: its ends are searched for within spans
// doubled out from i, each known to hold its end.
std::pair<std::size_t, std::size_t> minuteAround(const std::vector<double>& t, std::size_t i) {
  const double half = kErraticSeconds / 2, early = t[i] - half, late = t[i] + half;
  std::size_t back = 1, ahead = 1;
  while (back <= i && !(t[i - back] < early)) back *= 2;
  while (i + ahead < t.size() && !(t[i + ahead] > late)) ahead *= 2;
  const auto at = [&](std::size_t k) { return t.begin() + static_cast<std::ptrdiff_t>(k); };
  const auto from = std::lower_bound(at(back <= i ? i - back : 0), at(i + 1), early);
  const auto to = std::upper_bound(at(i), at(std::min(t.size(), i + ahead + 1)), late);
  return {static_cast<std::size_t>(from - t.begin()), static_cast<std::size_t>(to - t.begin()) - 1};
}

double largeStepShare(const Steps& s, std::pair<std::size_t, std::size_t> window) {
  const auto [from, to] = window;
  const std::size_t known = to - from + 1 - countIn(s.unknown, from, to);
  return known > 0 ? static_cast<double>(countIn(s.large, from, to)) / static_cast<double>(known) : kNotAvailable;
}

// Each channel's steps, worked out once.
using StepsOf = std::map<const Channel*, Steps>;

// A probe turning erratic jumps most of the time, a sound one seldom.
std::optional<Finding> erratic(const Context& c, const Channel& ch, const std::vector<const Channel*>& others,
                               const StepsOf& steps) {
  if (others.empty()) return std::nullopt;
  const std::vector<double>& t = c.flight.seconds;
  const Steps& mine = steps.at(&ch);
  std::vector<const Steps*> theirSteps;
  for (const Channel* o : others) theirSteps.push_back(&steps.at(o));
  // A share of at least a half needs a large step within the minute.
  Candidates near(t.size());
  if (!c.screen) near = Candidates::every(t.size());
  for (std::size_t k = 0; c.screen && k < mine.large.size(); ++k) {
    // One sample more either side: the window's ends are rounded times.
    const auto [from, to] = minuteAround(t, mine.large[k]);
    near.add(from > 0 ? from - 1 : 0, to + 1);
  }
  const auto jumpy = [&](std::size_t i) {
    if (!c.running(i) || c.owned[i]) return false;
    const auto window = minuteAround(t, i);
    const double share = largeStepShare(mine, window);
    if (!isAvailable(share) || share < kErraticShare) return false;
    double sum = 0;
    int count = 0;
    for (const Steps* o : theirSteps) {
      const double theirs = largeStepShare(*o, window);
      if (isAvailable(theirs)) sum += theirs, ++count;
    }
    return count > 0 && sum / count <= kSoundShare;
  };
  const std::vector<Stretch> s = stretchesWhere(t, near.within(c.runningSamples), kErraticSeconds, jumpy);
  if (s.empty()) return std::nullopt;
  return Finding{FindingKind::Probe, ch.name, s.front().first, s.front().last,
                 ch.name + " read erratically for " + c.duration(s.front().first, s.front().last) +
                     c.phaseWords(s.front().first, s.front().last) + kCheckProbe};
}

}  // namespace

void probes(const Context& c, std::vector<Finding>& out) {
  const std::vector<char> longPair = longPairs(c);
  for (Role role : {Role::ExhaustTemperature, Role::CylinderHead}) {
    StepsOf steps;
    for (const Channel* ch : c.channels(role)) steps[ch] = stepsOf(c, *ch);
    for (const Channel* ch : c.channels(role)) {
      const std::vector<const Channel*> others = othersOf(c, *ch);
      std::optional<Finding> first;
      for (std::optional<Finding> f :
           {dropout(c, *ch), jump(c, *ch, others), stuck(c, *ch, others, longPair), erratic(c, *ch, others, steps)}) {
        if (f && (!first || f->first < first->first)) first = f;
      }
      if (first) out.push_back(*first);
    }
  }
}

namespace {

// The least and the largest of a smoothed series over a stretch.
double leastOver(const std::vector<double>& v, const Stretch& s) {
  return *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(s.first), v.begin() + static_cast<std::ptrdiff_t>(s.last) + 1);
}
double mostOver(const std::vector<double>& v, const Stretch& s) {
  return *std::max_element(v.begin() + static_cast<std::ptrdiff_t>(s.first), v.begin() + static_cast<std::ptrdiff_t>(s.last) + 1);
}

bool aboveIdle(const Context& c, std::size_t i) { return c.airborne(i) || c.phaseAt[i] == Phase::Runup; }

}  // namespace

void oilPressure(const Context& c, std::vector<Finding>& out) {
  const std::vector<double>& t = c.flight.seconds;
  for (const Channel* ch : c.channels(Role::OilPressure)) {
    const std::vector<double> smooth = movingMean(t, ch->values, kOilSmoothSeconds);
    const auto low = [&](std::size_t i) { return aboveIdle(c, i) && isAvailable(smooth[i]) && smooth[i] < c.limits.oilPressureLow; };
    const std::vector<Stretch> lows = stretchesWhere(t, 0, t.size() - 1, kOilLowSeconds, low);
    if (!lows.empty()) {
      const Stretch& s = lows.front();
      const double least = leastOver(smooth, s);
      out.push_back({FindingKind::OilPressure, ch->name, s.first, s.last,
                     "Warning: " + ch->name + " was under " + wholeText(c.limits.oilPressureLow) + " psi above idle for " +
                         c.duration(s.first, s.last) + c.phaseWords(s.first, s.last) + ", down to " + wholeText(least) +
                         " psi."});
      continue;
    }
    std::vector<double> cruise;
    double largest = -INFINITY, lowestSmooth = INFINITY;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (c.phaseAt[i] != Phase::Cruise) continue;
      if (isAvailable(ch->values[i])) cruise.push_back(ch->values[i]), largest = std::max(largest, ch->values[i]);
      if (isAvailable(smooth[i])) lowestSmooth = std::min(lowestSmooth, smooth[i]);
    }
    if (cruise.empty()) continue;
    // The median is no more than the largest reading: where every smoothed
    // value is above the largest less the drop, none is under the median's.
    if (c.screen && lowestSmooth > largest - c.limits.oilPressureDrop) continue;
    const double usual = percentile(std::move(cruise), 0.5);
    const auto under = [&](std::size_t i) {
      return c.phaseAt[i] == Phase::Cruise && isAvailable(smooth[i]) && smooth[i] <= usual - c.limits.oilPressureDrop;
    };
    const std::vector<Stretch> drops = stretchesWhere(t, 0, t.size() - 1, kOilDropSeconds, under);
    if (drops.empty()) continue;
    const Stretch& s = drops.front();
    const double least = leastOver(smooth, s);
    out.push_back({FindingKind::OilPressure, ch->name, s.first, s.last,
                   ch->name + " fell to " + wholeText(least) + " psi in the cruise for " + c.duration(s.first, s.last) +
                       ", " + wholeText(usual - least) + " psi under the cruise's usual " + wholeText(usual) + " psi."});
  }
}

namespace {

// Whether the alternator should be charging: above 1500 RPM, or without
// RPM with fuel flowing.
std::vector<char> chargingExpected(const Context& c) {
  const std::size_t n = c.flight.samples();
  std::vector<char> out(n, 0);
  const std::vector<const Channel*> rpm = c.channels(Role::Rpm);
  const std::vector<const Channel*> flow = c.channels(Role::FuelFlow);
  for (std::size_t i = 0; i < n; ++i) {
    if (!rpm.empty()) {
      out[i] = isAvailable(rpm.front()->values[i]) && rpm.front()->values[i] > kChargingRpm;
    } else {
      for (const Channel* f : flow) out[i] = out[i] || (isAvailable(f->values[i]) && f->values[i] > kChargingGph * perGallon(c.flight.fuelUnit));
    }
  }
  return out;
}

// Whether the median of the values is above `level`. It lies between the
// two middle values (is the middle one when they are odd in number): with
// screening, where the count of values above the level tells which side of
// it both lie on, the median is not worked out.
bool medianAbove(std::vector<double> values, double level, bool screen) {
  if (screen && !values.empty()) {
    const std::size_t m = values.size();
    const auto above = static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [&](double v) { return v > level; }));
    const auto lower = static_cast<std::size_t>(0.5 * static_cast<double>(m - 1));  // the lower middle one, as percentile's
    if (above >= m - lower) return true;                      // the lower middle value is above
    if (m % 2 == 1 || m - above >= lower + 2) return false;  // the upper middle value is not
  }
  return percentile(std::move(values), 0.5) > level;
}

}  // namespace

void charging(const Context& c, std::vector<Finding>& out) {
  const std::vector<double>& t = c.flight.seconds;
  const std::vector<char> expected = chargingExpected(c);
  for (const Channel* ch : c.channels(Role::Volts)) {
    const std::vector<double> smooth = movingMean(t, ch->values, kVoltsSmoothSeconds);
    std::vector<double> running;
    double lowest = INFINITY, highest = -INFINITY;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (!expected[i] || !isAvailable(smooth[i])) continue;
      running.push_back(smooth[i]);
      lowest = std::min(lowest, smooth[i]), highest = std::max(highest, smooth[i]);
    }
    if (running.empty()) continue;
    const double system = medianAbove(std::move(running), kTwentyEightVoltSystem, c.screen) ? 2 : 1;
    const double low = c.limits.voltsLow * system, high = c.limits.voltsHigh * system, fall = c.limits.voltsFall * system;
    const auto under = [&](std::size_t i) { return expected[i] && isAvailable(smooth[i]) && smooth[i] < low; };
    const auto over = [&](std::size_t i) { return expected[i] && isAvailable(smooth[i]) && smooth[i] > high; };
    // Each test reads the smoothed values where charging is expected alone:
    // with screening, none is looked for beyond their least and largest.
    const auto scanned = [&](bool may) { return !c.screen || may; };
    const std::vector<Stretch> none;
    const std::vector<Stretch> lows = scanned(lowest < low) ? stretchesWhere(t, 0, t.size() - 1, kVoltsSeconds, under) : none;
    const std::vector<Stretch> highs = scanned(highest > high) ? stretchesWhere(t, 0, t.size() - 1, kVoltsSeconds, over) : none;
    if (!lows.empty()) {
      const Stretch& s = lows.front();
      const double least = leastOver(smooth, s);
      out.push_back({FindingKind::Charging, ch->name, s.first, s.last,
                     ch->name + " was under " + tenthsText(low) + " V for " + c.duration(s.first, s.last) +
                         " with the engine running, down to " + tenthsText(least) + " V: the alternator may not be charging."});
    }
    if (!highs.empty()) {
      const Stretch& s = highs.front();
      const double most = mostOver(smooth, s);
      out.push_back({FindingKind::Charging, ch->name, s.first, s.last,
                     ch->name + " was over " + tenthsText(high) + " V for " + c.duration(s.first, s.last) + ", up to " +
                         tenthsText(most) + " V: the voltage regulator may be failing."});
    }
    if (!lows.empty() || !scanned(highest - lowest > fall)) continue;
    // Falling over ten minutes of running.
    std::vector<std::size_t> stopped(t.size() + 1, 0);  // running sums of samples without charging expected
    for (std::size_t i = 0; i < t.size(); ++i) stopped[i + 1] = stopped[i] + (expected[i] ? 0 : 1);
    std::size_t j = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      while (j + 1 < t.size() && t[j] < t[i] + kFallSeconds) ++j;
      if (t[j] - t[i] < kFallSeconds || stopped[j + 1] != stopped[i]) continue;
      if (!isAvailable(smooth[i]) || !isAvailable(smooth[j]) || smooth[i] - smooth[j] <= fall) continue;
      out.push_back({FindingKind::Charging, ch->name, i, j,
                     ch->name + " fell from " + tenthsText(smooth[i]) + " to " + tenthsText(smooth[j]) + " V over " +
                         c.duration(i, j) + " with the engine running: the alternator may be failing."});
      break;
    }
  }
}

}  // namespace torvix::analysis::findings
