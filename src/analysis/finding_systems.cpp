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

std::optional<Finding> dropout(const Context& c, const Channel& ch) {
  const std::vector<double>& t = c.flight.seconds;
  bool seen = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (isAvailable(ch.values[i])) {
      seen = true;
      continue;
    }
    if (!seen || !c.running(i)) continue;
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
  for (std::size_t i = 1; i < c.flight.samples(); ++i) {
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

std::optional<Finding> stuck(const Context& c, const Channel& ch, const std::vector<const Channel*>& others) {
  const std::vector<double>& t = c.flight.seconds;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!isAvailable(ch.values[i]) || !c.running(i)) continue;
    std::size_t j = i;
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
    i = j;
  }
  return std::nullopt;
}

// Per sample, the share of the minute around it whose steps from one
// reading to the next are large: a probe turning erratic jumps most of the
// time, a sound one seldom (a mean of counts: cheap on long flights).
std::vector<double> largeStepShare(const Context& c, const Channel& ch) {
  std::vector<double> large(c.flight.samples(), kNotAvailable);
  for (std::size_t i = 1; i < c.flight.samples(); ++i) {
    const double s = stepAt(ch, i);
    if (isAvailable(s)) large[i] = std::fabs(s) >= kErraticF * c.perF ? 1.0 : 0.0;
  }
  return movingMean(c.flight.seconds, large, kErraticSeconds / 2);
}

// Each channel's share, worked out once.
using StepShares = std::map<const Channel*, std::vector<double>>;

std::optional<Finding> erratic(const Context& c, const Channel& ch, const std::vector<const Channel*>& others,
                               const StepShares& shares) {
  if (others.empty()) return std::nullopt;
  const std::vector<double>& mine = shares.at(&ch);
  const auto jumpy = [&](std::size_t i) {
    if (!c.running(i) || c.owned[i] || !isAvailable(mine[i]) || mine[i] < kErraticShare) return false;
    double sum = 0;
    int count = 0;
    for (const Channel* o : others) {
      const double theirs = shares.at(o)[i];
      if (isAvailable(theirs)) sum += theirs, ++count;
    }
    return count > 0 && sum / count <= kSoundShare;
  };
  const std::vector<Stretch> s = stretchesWhere(c.flight.seconds, 0, c.flight.samples() - 1, kErraticSeconds, jumpy);
  if (s.empty()) return std::nullopt;
  return Finding{FindingKind::Probe, ch.name, s.front().first, s.front().last,
                 ch.name + " read erratically for " + c.duration(s.front().first, s.front().last) +
                     c.phaseWords(s.front().first, s.front().last) + kCheckProbe};
}

}  // namespace

void probes(const Context& c, std::vector<Finding>& out) {
  for (Role role : {Role::ExhaustTemperature, Role::CylinderHead}) {
    StepShares shares;
    for (const Channel* ch : c.channels(role)) shares[ch] = largeStepShare(c, *ch);
    for (const Channel* ch : c.channels(role)) {
      const std::vector<const Channel*> others = othersOf(c, *ch);
      std::optional<Finding> first;
      for (std::optional<Finding> f :
           {dropout(c, *ch), jump(c, *ch, others), stuck(c, *ch, others), erratic(c, *ch, others, shares)}) {
        if (f && (!first || f->first < first->first)) first = f;
      }
      if (first) out.push_back(*first);
    }
  }
}

namespace {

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
      const double least = *std::min_element(smooth.begin() + static_cast<std::ptrdiff_t>(s.first),
                                             smooth.begin() + static_cast<std::ptrdiff_t>(s.last) + 1);
      out.push_back({FindingKind::OilPressure, ch->name, s.first, s.last,
                     "Warning: " + ch->name + " was under " + wholeText(c.limits.oilPressureLow) + " psi above idle for " +
                         c.duration(s.first, s.last) + c.phaseWords(s.first, s.last) + ", down to " + wholeText(least) +
                         " psi."});
      continue;
    }
    std::vector<double> cruise;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (c.phaseAt[i] == Phase::Cruise && isAvailable(ch->values[i])) cruise.push_back(ch->values[i]);
    }
    if (cruise.empty()) continue;
    const double usual = percentile(std::move(cruise), 0.5);
    const auto under = [&](std::size_t i) {
      return c.phaseAt[i] == Phase::Cruise && isAvailable(smooth[i]) && smooth[i] <= usual - c.limits.oilPressureDrop;
    };
    const std::vector<Stretch> drops = stretchesWhere(t, 0, t.size() - 1, kOilDropSeconds, under);
    if (drops.empty()) continue;
    const Stretch& s = drops.front();
    const double least = *std::min_element(smooth.begin() + static_cast<std::ptrdiff_t>(s.first),
                                           smooth.begin() + static_cast<std::ptrdiff_t>(s.last) + 1);
    out.push_back({FindingKind::OilPressure, ch->name, s.first, s.last,
                   ch->name + " fell to " + wholeText(least) + " psi in the cruise for " + c.duration(s.first, s.last) +
                       ", " + wholeText(usual - least) + " psi under the cruise's usual " + wholeText(usual) + " psi."});
  }
}

namespace {

// Whether the alternator should be charging: above 1500 RPM, or without
// RPM with fuel flowing.
std::vector<bool> chargingExpected(const Context& c) {
  const std::size_t n = c.flight.samples();
  std::vector<bool> out(n, false);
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

}  // namespace

void charging(const Context& c, std::vector<Finding>& out) {
  const std::vector<double>& t = c.flight.seconds;
  const std::vector<bool> expected = chargingExpected(c);
  for (const Channel* ch : c.channels(Role::Volts)) {
    const std::vector<double> smooth = movingMean(t, ch->values, kVoltsSmoothSeconds);
    std::vector<double> running;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (expected[i] && isAvailable(smooth[i])) running.push_back(smooth[i]);
    }
    if (running.empty()) continue;
    const double system = percentile(running, 0.5) > kTwentyEightVoltSystem ? 2 : 1;
    const double low = c.limits.voltsLow * system, high = c.limits.voltsHigh * system, fall = c.limits.voltsFall * system;
    const auto under = [&](std::size_t i) { return expected[i] && isAvailable(smooth[i]) && smooth[i] < low; };
    const auto over = [&](std::size_t i) { return expected[i] && isAvailable(smooth[i]) && smooth[i] > high; };
    const std::vector<Stretch> lows = stretchesWhere(t, 0, t.size() - 1, kVoltsSeconds, under);
    const std::vector<Stretch> highs = stretchesWhere(t, 0, t.size() - 1, kVoltsSeconds, over);
    if (!lows.empty()) {
      const Stretch& s = lows.front();
      const double least = *std::min_element(smooth.begin() + static_cast<std::ptrdiff_t>(s.first),
                                             smooth.begin() + static_cast<std::ptrdiff_t>(s.last) + 1);
      out.push_back({FindingKind::Charging, ch->name, s.first, s.last,
                     ch->name + " was under " + tenthsText(low) + " V for " + c.duration(s.first, s.last) +
                         " with the engine running, down to " + tenthsText(least) + " V: the alternator may not be charging."});
    }
    if (!highs.empty()) {
      const Stretch& s = highs.front();
      const double most = *std::max_element(smooth.begin() + static_cast<std::ptrdiff_t>(s.first),
                                            smooth.begin() + static_cast<std::ptrdiff_t>(s.last) + 1);
      out.push_back({FindingKind::Charging, ch->name, s.first, s.last,
                     ch->name + " was over " + tenthsText(high) + " V for " + c.duration(s.first, s.last) + ", up to " +
                         tenthsText(most) + " V: the voltage regulator may be failing."});
    }
    if (!lows.empty()) continue;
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
