// The findings of the cylinders' temperatures: too hot a head, heads
// cooled fast, one head heating as its exhaust cools, and a cylinder
// leaving its place among the others.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "analysis/finding_kit.h"
#include "analysis/series_math.h"
#include "core/checks.h"

namespace torvix::analysis::findings {

namespace {

constexpr double kMinute = 60;
constexpr double kMergeSeconds = 120;     // stretches closer than this are one finding
constexpr double kPreignitionExhaustF = 20;  // the exhaust cools by at least this over the minute
constexpr double kHoldingFPerMinute = 10;    // the other heads hold within this
constexpr double kFamilySmoothSeconds = 60;
constexpr double kFamilyLeastSeconds = 120;
constexpr double kFamilyReferenceSeconds = 300;
constexpr double kSamePowerGph = 0.5, kSamePowerInHg = 1.0, kSamePowerRpm = 50;

#ifdef NDEBUG
constexpr bool kDebugChecks = false;
#else
constexpr bool kDebugChecks = true;  // what a bound skips is worked out too, and checked against it
#endif

double engineDegreesOf(double fahrenheit, bool celsius) { return celsius ? (fahrenheit - 32) * 5 / 9 : fahrenheit; }

// A channel's change a minute on (per minute) at a sample, from its values
// smoothed at the samples given: NaN where the minute is short or unknown.
// Worked out at the samples asked about alone, none kept: a long flight's
// rates would fill a vector each for a few candidates.
class MinuteRates {
 public:
  MinuteRates() = default;
  MinuteRates(const Context& c, const Channel& ch, const Candidates& smoothAt)
      : seconds_(&c.flight.seconds), later_(&c.minuteLater()), shared_(smoothAt.everything() ? &c.smoothed(ch) : nullptr) {
    if (!shared_) own_ = c.smoothed(ch, smoothAt);
  }
  double at(std::size_t i) const {
    const std::vector<double>& smooth = shared_ ? *shared_ : own_;
    const std::vector<double>& t = *seconds_;
    const std::size_t j = (*later_)[i];
    const double span = t[j] - t[i];
    return span >= kMinute * 0.9 ? (smooth[j] - smooth[i]) * kMinute / span : kNotAvailable;
  }

 private:
  const std::vector<double>* seconds_ = nullptr;
  const std::vector<std::size_t>* later_ = nullptr;
  const std::vector<double>* shared_ = nullptr;  // the flight's own smoothing, when every sample's is asked for
  std::vector<double> own_;
};

// How far a channel's smoothed value may rise (or fall) from a sample of a
// block to the sample a minute on: a mean lies within its readings, and
// whole numbers' means are exact, so these bound the change.
double riseBound(const Blocks& b, const BlockReads& r) { return b.highest(r.lateFrom, r.lateTo) - b.lowest(r.earlyFrom, r.earlyTo); }
double fallBound(const Blocks& b, const BlockReads& r) { return b.highest(r.earlyFrom, r.earlyTo) - b.lowest(r.lateFrom, r.lateTo); }

// Whether a change of `bound` at most can make a rate of `rate` a minute
// (or more): the rate is over 0.9 minutes or more (a margin for rounding).
bool mayReach(double bound, double rate) { return !(rate > 0) || !(bound < 0.9 * rate * (1 - 1e-9)); }

// The samples that rates at `where` read: those and a minute on.
Candidates readByRates(const Candidates& where, const std::vector<std::size_t>& later) {
  std::vector<SampleRange> ranges;
  for (const SampleRange& r : where.ranges()) ranges.push_back(r), ranges.push_back({later[r.first], later[r.last]});
  return Candidates::of(where.samples(), ranges);
}

bool wholeNumbers(const Context& c, const std::vector<const Channel*>& channels) {
  return std::all_of(channels.begin(), channels.end(), [&](const Channel* ch) { return c.blocks(*ch).wholeNumbers(); });
}

std::vector<Stretch> merged(const std::vector<double>& seconds, std::vector<Stretch> stretches) {
  std::vector<Stretch> out;
  for (const Stretch& s : stretches) {
    if (!out.empty() && seconds[s.first] - seconds[out.back().last] < kMergeSeconds) {
      out.back().last = s.last;
    } else {
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace

void highCht(const Context& c, std::vector<Finding>& out) {
  const std::vector<double>& t = c.flight.seconds;
  const double limit = engineDegreesOf(c.limits.highCht, c.flight.engineCelsius);
  for (const Channel* ch : c.channels(Role::CylinderHead)) {
    const auto above = [&](std::size_t i) { return isAvailable(ch->values[i]) && ch->values[i] > limit; };
    const Blocks& blocks = c.blocks(*ch);
    const Candidates hot = c.blocksWhere(Candidates::every(t.size()), [&](std::size_t b) { return !(blocks.high(b) <= limit); });
    const std::vector<Stretch> s = stretchesWhere(t, hot, 1, above);
    if (s.empty()) continue;
    double secondsAbove = 0, highest = -1e300;
    for (const Stretch& x : s) {
      for (std::size_t i = x.first; i <= x.last; ++i) {
        secondsAbove += i + 1 < t.size() ? t[i + 1] - t[i] : 0;
        highest = std::max(highest, ch->values[i]);
      }
    }
    const std::size_t a = s.front().first, b = s.back().last;
    const std::string time = durationWords(std::llround(secondsAbove));
    out.push_back({FindingKind::HighCht, ch->name, a, b,
                   ch->name + " was above " + c.degrees(limit) + " for " + time + c.phaseWords(a, b) + ", at most " +
                       c.degrees(highest) + "."});
  }
}

void shockCooling(const Context& c, std::vector<Finding>& out) {
  const std::vector<double>& t = c.flight.seconds;
  const std::vector<std::size_t>& later = c.minuteLater();
  const std::vector<const Channel*> heads = c.channels(Role::CylinderHead);
  const double limit = c.limits.shockCooling * c.perF;
  // Only where some head may fall fast enough.
  const bool bounded = c.screen && limit >= 0 && wholeNumbers(c, heads);
  const std::vector<BlockReads>& reads = c.blockReads();
  std::vector<const Blocks*> headBlocks;
  for (const Channel* h : heads) headBlocks.push_back(&c.blocks(*h));
  const Candidates where = !bounded ? c.airborneSamples : c.blocksWhere(c.airborneSamples, [&](std::size_t b) {
    return std::any_of(headBlocks.begin(), headBlocks.end(), [&](const Blocks* h) { return mayReach(fallBound(*h, reads[b]), limit); });
  });
  const Candidates smoothAt = bounded ? readByRates(where, later) : Candidates::every(t.size());
  std::vector<MinuteRates> cooling;
  for (const Channel* ch : heads) cooling.emplace_back(c, *ch, smoothAt);
  const auto fastest = [&](std::size_t i, std::size_t& which) {
    double most = 0;
    for (std::size_t k = 0; k < heads.size(); ++k) {
      const double rate = cooling[k].at(i);
      if (isAvailable(rate) && -rate > most) most = -rate, which = k;
    }
    return most;
  };
  const auto fast = [&](std::size_t i) {
    std::size_t k = 0;
    return c.airborne(i) && c.airborne(later[i]) && fastest(i, k) > limit;
  };
  for (const Stretch& s : merged(t, stretchesWhere(t, where, 0, fast))) {
    double most = 0;
    std::size_t which = 0;
    for (std::size_t i = s.first; i <= s.last; ++i) {
      std::size_t k = 0;
      const double r = fastest(i, k);
      if (r > most) most = r, which = k;
    }
    const std::size_t end = later[s.last];
    out.push_back({FindingKind::ShockCooling, heads[which]->name, s.first, end,
                   "Cylinder heads cooled at up to " + c.rate(most) + " (" + heads[which]->name + ")" +
                       c.phaseWords(s.first, end) + ", faster than " + c.rate(limit) +
                       "; for information: how fast is too fast is disputed."});
  }
}

void preignition(const Context& c, std::vector<Finding>& out) {
  const std::vector<double>& t = c.flight.seconds;
  const std::vector<std::size_t>& later = c.minuteLater();
  const std::vector<const Channel*> heads = c.channels(Role::CylinderHead), exhausts = c.channels(Role::ExhaustTemperature);
  const double heatingRate = c.limits.preignition * c.perF, coolingRate = kPreignitionExhaustF * c.perF;
  const std::vector<BlockReads>& reads = c.blockReads();
  // Every head's rate over every sample, when nothing is skipped.
  std::vector<MinuteRates> everyRate;
  for (std::size_t k = 0; k < heads.size(); ++k) {
    const Channel* exhaust = nullptr;
    for (const Channel* e : exhausts) {
      if (e->cylinder == heads[k]->cylinder && e->engine == heads[k]->engine) exhaust = e;
    }
    if (!exhaust) continue;
    // Only where this head may heat fast enough while its exhaust cools;
    // the other heads' rates are read there too.
    std::vector<const Channel*> read{exhaust};
    for (const Channel* h : heads) {
      if (h->engine == heads[k]->engine) read.push_back(h);
    }
    const bool bounded = c.screen && wholeNumbers(c, read);
    const Blocks &headBlocks = c.blocks(*heads[k]), &exhaustBlocks = c.blocks(*exhaust);
    const Candidates where = !bounded ? c.runningSamples : c.blocksWhere(c.runningSamples, [&](std::size_t b) {
      return mayReach(riseBound(headBlocks, reads[b]), heatingRate) && mayReach(fallBound(exhaustBlocks, reads[b]), coolingRate);
    });
    if (where.empty()) continue;
    // A channel's rates at the samples given: with whole numbers, smoothed
    // where they read alone.
    const auto ratesAt = [&](const Channel& ch, const Candidates& at) {
      return MinuteRates(c, ch, bounded ? readByRates(at, later) : Candidates::every(t.size()));
    };
    std::vector<MinuteRates> headRate(heads.size());
    if (!bounded && everyRate.empty()) {
      for (const Channel* h : heads) everyRate.emplace_back(c, *h, Candidates::every(t.size()));
    }
    if (!bounded) headRate = everyRate;
    MinuteRates exhaustRate;
    const auto heats = [&](std::size_t i) {
      const double rate = headRate[k].at(i);
      return c.running(i) && !c.owned[i] && isAvailable(rate) && !(rate < heatingRate);
    };
    const auto exhaustCools = [&](std::size_t i) {
      const double rate = exhaustRate.at(i);
      return isAvailable(rate) && !(rate > -coolingRate);
    };
    const auto othersHold = [&](std::size_t i) {
      for (std::size_t o = 0; o < heads.size(); ++o) {
        const bool sameEngine = heads[o]->engine == heads[k]->engine;
        if (o != k && sameEngine && !(std::fabs(headRate[o].at(i)) < kHoldingFPerMinute * c.perF)) return false;
      }
      return true;
    };
    const auto heating = [&](std::size_t i) { return heats(i) && exhaustCools(i) && othersHold(i); };
    // Each test's rates only where the tests before it hold, with screening:
    // the rates at a sample read the smoothed values there and a minute on alone.
    Candidates at = where;
    const auto narrowTo = [&](const auto& holds) {
      if (!c.screen) return;
      Candidates kept(t.size());
      for (const Stretch& s : stretchesWhere(t, at, 0, holds)) kept.add(s.first, s.last);
      at = kept;
    };
    if (bounded) headRate[k] = ratesAt(*heads[k], at);
    narrowTo(heats);
    if (at.empty()) continue;
    exhaustRate = ratesAt(*exhaust, at);
    narrowTo(exhaustCools);
    if (at.empty()) continue;
    for (std::size_t o = 0; o < heads.size() && bounded; ++o) {
      if (o != k && heads[o]->engine == heads[k]->engine) headRate[o] = ratesAt(*heads[o], at);
    }
    for (const Stretch& s : merged(t, stretchesWhere(t, at, 0, heating))) {
      double most = 0;
      for (std::size_t i = s.first; i <= s.last; ++i) most = std::max(most, headRate[k].at(i));
      const std::size_t end = later[s.last];
      out.push_back({FindingKind::Preignition, heads[k]->name, s.first, end,
                     heads[k]->name + " heated at up to " + c.rate(most) + " while " + exhaust->name +
                         " cooled and the other cylinders held" + c.phaseWords(s.first, end) +
                         ": a sign of pre-ignition. Urgent: have the engine inspected before the next flight."});
    }
  }
}

namespace {

struct Family {
  Engine engine;
  std::vector<const Channel*> members;
};

// The cylinders of each engine, without the probes already found failing:
// a probe's fault would move every other cylinder against it.
std::vector<Family> familiesOf(const Context& c, Role role, const std::vector<Finding>& found) {
  const auto failing = [&](const Channel* ch) {
    return std::any_of(found.begin(), found.end(),
                       [&](const Finding& f) { return f.kind == FindingKind::Probe && f.channel == ch->name; });
  };
  std::vector<Family> out;
  for (Engine e : {Engine::None, Engine::Left, Engine::Right}) {
    Family f{e, {}};
    for (const Channel* ch : c.channels(role)) {
      if (ch->engine == e && !failing(ch)) f.members.push_back(ch);
    }
    if (f.members.size() >= 3) out.push_back(f);
  }
  return out;
}

// The samples within the smoothing's reach of [a, b]'s.
std::pair<std::size_t, std::size_t> familyReadBy(const std::vector<double>& t, std::size_t a, std::size_t b) {
  const auto from = std::lower_bound(t.begin(), t.end(), t[a] - kFamilySmoothSeconds);
  const auto to = std::upper_bound(t.begin(), t.end(), t[b] + kFamilySmoothSeconds);
  return {static_cast<std::size_t>(from - t.begin()), static_cast<std::size_t>(to - t.begin()) - 1};
}

// Each cylinder's offset to the mean of the others, each sample's own (to
// be smoothed over two minutes), and the samples the smoothing reads.
struct Offsets {
  std::vector<std::vector<double>> raw;
  Candidates smoothAt;
};

// The sum and count of the family's available readings at a sample.
struct FamilyTotal {
  double sum = 0;
  int count = 0;
};

FamilyTotal familyTotalAt(const Family& f, std::size_t i) {
  FamilyTotal total;
  for (const Channel* member : f.members) {
    if (isAvailable(member->values[i])) total.sum += member->values[i], ++total.count;
  }
  return total;
}

// A cylinder's offset at sample i; NaN where it is not asked for.
double offsetAt(const Context& c, const Channel& member, std::size_t i, const FamilyTotal& total) {
  if (!c.running(i) || c.owned[i] || !isAvailable(member.values[i]) || total.count < 2) return kNotAvailable;
  return member.values[i] - (total.sum - member.values[i]) / (total.count - 1);
}

// The offsets are missing where the engine is stopped: from the first
// running sample to the last, and their means a window either side.
SampleRange runningHull(const Context& c) {
  return SampleRange{c.runningSamples.ranges().front().first, c.runningSamples.ranges().back().last};
}

// Calls `each(i, total)` at every sample of `over` the offsets are worked out at.
template <typename Each>
void forEachOffsetSample(const Context& c, const Family& f, SampleRange over, const Each& each) {
  if (c.runningSamples.empty()) return;
  const SampleRange hull = runningHull(c);
  over.first = std::max(over.first, hull.first), over.last = std::min(over.last, hull.last);
  for (std::size_t i = over.first; i <= over.last; ++i) each(i, familyTotalAt(f, i));
}

// Over every running sample.
Offsets offsetsOf(const Context& c, const Family& f) {
  const std::size_t n = c.flight.samples();
  Offsets out{std::vector<std::vector<double>>(f.members.size(), std::vector<double>(n, kNotAvailable)), Candidates(n)};
  if (c.runningSamples.empty()) return out;
  const SampleRange hull = runningHull(c);
  const auto [from, to] = familyReadBy(c.flight.seconds, hull.first, hull.last);
  out.smoothAt.add(from, to);
  forEachOffsetSample(c, f, hull, [&](std::size_t i, const FamilyTotal& total) {
    for (std::size_t k = 0; k < f.members.size(); ++k) out.raw[k][i] = offsetAt(c, *f.members[k], i, total);
  });
  return out;
}

// The blocks (by number) the means of the samples where `asked` holds
// read, from `refFirst` on.
template <typename Asked>
Candidates blocksAskedRead(const Context& c, std::size_t refFirst, const Asked& asked) {
  const std::vector<double>& t = c.flight.seconds;
  const std::size_t n = t.size(), count = c.blockCount();
  Candidates out(count);
  std::size_t from = 0, to = 0;  // the samples the block's means read, walked on
  for (std::size_t b = Blocks::of(refFirst); b < count; ++b) {
    const std::size_t first = b * Blocks::kSize, last = std::min(n, first + Blocks::kSize) - 1;
    bool any = false;
    for (std::size_t i = std::max(refFirst, first); i <= last && !any; ++i) any = asked(i);
    if (!any) continue;
    while (t[from] < t[first] - kFamilySmoothSeconds) ++from;
    to = std::max(to, from);
    while (to + 1 < n && t[to + 1] <= t[last] + kFamilySmoothSeconds) ++to;
    out.add(Blocks::of(from), Blocks::of(to));
  }
  return out;
}

// The samples of block b within `over`.
SampleRange blockWithin(const Context& c, std::size_t b, SampleRange over) {
  const std::size_t last = std::min(c.flight.samples(), (b + 1) * Blocks::kSize) - 1;
  return {std::max(b * Blocks::kSize, over.first), std::min(last, over.last)};
}

struct OffsetRange {
  double low = INFINITY, high = -INFINITY;
};

// Bounds of the cylinders' offsets over block b from the blocks of their
// readings alone; none where a reading of the block is missing. Exact
// where every reading is a whole number (kept small): the sums are then
// exact, and rounding keeps the order of what it rounds, so an offset of
// readings within their blocks' bounds lies within these.
bool offsetRangesOf(const std::vector<const Blocks*>& blocks, std::size_t b, std::vector<OffsetRange>& out) {
  double lows = 0, highs = 0;
  for (const Blocks* m : blocks) {
    if (m->missing(b)) return false;
    lows += m->low(b), highs += m->high(b);
  }
  const int others = static_cast<int>(blocks.size()) - 1;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const double low = blocks[k]->low(b), high = blocks[k]->high(b);
    out[k] = {low - (highs - high) / others, high - (lows - low) / others};
  }
  return true;
}

// Whether each cylinder's smoothed offset may move more than `limit` from
// its usual one at some sample asked about. A mean lies within its values,
// give or take the rounding of its running sums (`margin`), and the usual
// offset, a median of such means over the reference, within the
// reference's values: where the offsets' own range (by blocks, over
// `over`) keeps within the limit of the reference's, the cylinder cannot
// leave. The offsets of a block are worked out only where the bounds of
// its readings leave it in doubt.
template <typename Asked>
std::vector<char> mayLeave(const Context& c, const Family& f, SampleRange over, std::size_t refFirst, std::size_t refLast,
                           double limit, const Asked& asked) {
  const std::vector<double>& t = c.flight.seconds;
  const std::size_t members = f.members.size();
  std::vector<char> may(members, 0);
  // An offset is at most twice the largest reading of the family.
  double largest = 0;
  std::vector<const Blocks*> blocks;
  bool whole = true;
  for (const Channel* m : f.members) {
    const Blocks& b = c.blocks(*m);
    blocks.push_back(&b);
    whole = whole && b.wholeNumbers();
    largest = std::max({largest, 2 * std::fabs(b.lowest(0, t.size() - 1)), 2 * std::fabs(b.highest(0, t.size() - 1))});
  }
  if (!std::isfinite(largest)) return std::vector<char>(members, 1);
  const double n = static_cast<double>(t.size());
  const double margin = 4 * n * n * largest * std::numeric_limits<double>::epsilon() + 1e-9 * (largest + limit);
  // The reference's offsets, by blocks.
  const auto [refFrom, refTo] = familyReadBy(t, refFirst, refLast);
  std::vector<OffsetRange> ref(members);
  for (std::size_t b = Blocks::of(refFrom); b <= Blocks::of(refTo); ++b) {
    const SampleRange within = blockWithin(c, b, over);
    if (within.first > within.last) continue;
    forEachOffsetSample(c, f, within, [&](std::size_t i, const FamilyTotal& total) {
      for (std::size_t k = 0; k < members; ++k) {
        const double off = offsetAt(c, *f.members[k], i, total);
        if (isAvailable(off)) ref[k].low = std::min(ref[k].low, off), ref[k].high = std::max(ref[k].high, off);
      }
    });
  }
  // Beyond these an asked offset may leave.
  std::vector<OffsetRange> keep(members);
  for (std::size_t k = 0; k < members; ++k) {
    if (!(ref[k].low <= ref[k].high)) may[k] = 1;
    keep[k] = {ref[k].high - limit + 2 * margin, ref[k].low + limit - 2 * margin};
  }
  const auto undecided = [&] { return std::count(may.begin(), may.end(), 0) > 0; };
  const auto kept = [&](std::size_t k, OffsetRange o) { return may[k] || (o.low >= keep[k].low && o.high <= keep[k].high); };
  const Candidates askedRead = blocksAskedRead(c, refFirst, asked);
  std::vector<OffsetRange> bounds(members);
  for (const SampleRange& r : askedRead.ranges()) {
    for (std::size_t b = r.first; b <= r.last && undecided(); ++b) {
      const SampleRange within = blockWithin(c, b, over);
      if (within.first > within.last) continue;
      bool doubt = !whole || !offsetRangesOf(blocks, b, bounds);
      for (std::size_t k = 0; k < members && !doubt; ++k) doubt = !kept(k, bounds[k]);
      if (!doubt && !kDebugChecks) continue;
      forEachOffsetSample(c, f, within, [&](std::size_t i, const FamilyTotal& total) {
        for (std::size_t k = 0; k < members; ++k) {
          const double off = offsetAt(c, *f.members[k], i, total);
          if (!isAvailable(off)) continue;
          TORVIX_CHECK(doubt || (off >= bounds[k].low && off <= bounds[k].high));
          if (!kept(k, {off, off})) may[k] = 1;
        }
      });
    }
  }
  return may;
}

const Channel* powerChannel(const Context& c, Role role, Engine engine) {
  for (const Channel& ch : c.flight.channels) {
    if (ch.role == role && (role != Role::FuelFlow || ch.engine == engine)) return &ch;
  }
  return nullptr;
}

// The samples the means of the cruise samples from the reference on read.
SampleRange askedSpan(const Context& c, std::size_t refFirst) {
  const std::vector<double>& t = c.flight.seconds;
  std::size_t lastCruise = refFirst;
  for (std::size_t i = refFirst; i < t.size(); ++i) {
    if (c.phaseAt[i] == Phase::Cruise) lastCruise = i;
  }
  return {familyReadBy(t, refFirst, refFirst).first, familyReadBy(t, lastCruise, lastCruise).second};
}

}  // namespace

void outOfFamily(const Context& c, std::vector<Finding>& out) {
  const std::vector<double>& t = c.flight.seconds;
  // The reference: the first five minutes of the first cruise that long.
  std::size_t refFirst = 0, refLast = 0;
  bool found = false;
  for (std::size_t i = 0; i < t.size() && !found; ++i) {
    if (c.phaseAt[i] != Phase::Cruise) continue;
    std::size_t j = i;
    while (j + 1 < t.size() && c.phaseAt[j + 1] == Phase::Cruise && t[j + 1] - t[i] <= kFamilyReferenceSeconds) ++j;
    if (t[j] - t[i] >= kFamilyReferenceSeconds * 0.95) refFirst = i, refLast = j, found = true;
    while (i + 1 < t.size() && c.phaseAt[i + 1] == Phase::Cruise) ++i;
  }
  if (!found) return;
  for (Role role : {Role::ExhaustTemperature, Role::CylinderHead}) {
    for (const Family& f : familiesOf(c, role, out)) {
      const Channel* power[] = {powerChannel(c, Role::FuelFlow, f.engine), powerChannel(c, Role::ManifoldPressure, f.engine),
                                powerChannel(c, Role::Rpm, f.engine)};
      const double within[] = {kSamePowerGph * perGallon(c.flight.fuelUnit), kSamePowerInHg, kSamePowerRpm};
      double reference[3] = {};
      for (int p = 0; p < 3; ++p) reference[p] = power[p] ? medianOf(power[p]->values, refFirst, refLast) : 0;
      const auto samePower = [&](std::size_t i) {
        for (int p = 0; p < 3; ++p) {
          if (power[p] && !(std::fabs(power[p]->values[i] - reference[p]) <= within[p])) return false;
        }
        return true;
      };
      const auto asked = [&](std::size_t i) { return c.phaseAt[i] == Phase::Cruise && !c.owned[i] && samePower(i); };
      // The offsets' bounds first where the samples asked about read them:
      // from the reference to the last cruise; the offsets over every running
      // sample only for a cylinder that may leave (its mean's sums start at
      // the first).
      const double limit = c.limits.outOfFamily * c.perF;
      const std::vector<char> may = c.screen && limit > 0 ? mayLeave(c, f, askedSpan(c, refFirst), refFirst, refLast, limit, asked)
                                                          : std::vector<char>(f.members.size(), 1);
      std::optional<Offsets> all;
      for (std::size_t k = 0; k < f.members.size(); ++k) {
        // Smoothed only when the cylinder may leave its family.
        if (!may[k]) continue;
        if (!all) all = offsetsOf(c, f);
        const std::vector<double> offset = movingMean(t, all->raw[k], kFamilySmoothSeconds, all->smoothAt);
        const double usual = medianOf(offset, refFirst, refLast);
        if (!isAvailable(usual)) continue;
        const auto away = [&](std::size_t i) {
          return asked(i) && isAvailable(offset[i]) && std::fabs(offset[i] - usual) > limit;
        };
        const std::vector<Stretch> s = stretchesWhere(t, refFirst, t.size() - 1, kFamilyLeastSeconds, away);
        if (s.empty()) continue;
        const Stretch& x = s.front();
        double furthest = usual;
        for (std::size_t i = x.first; i <= x.last; ++i) {
          if (std::fabs(offset[i] - usual) > std::fabs(furthest - usual)) furthest = offset[i];
        }
        const auto place = [&](double off) {
          return c.degrees(std::fabs(off)) + (off >= 0 ? " above" : " below") + " the others";
        };
        out.push_back({FindingKind::OutOfFamily, f.members[k]->name, x.first, x.last,
                       f.members[k]->name + " moved " + c.degrees(std::fabs(furthest - usual)) +
                           " away from its usual place in the cruise (from " + place(usual) + " to " + place(furthest) +
                           ")."});
      }
    }
  }
}

}  // namespace torvix::analysis::findings
