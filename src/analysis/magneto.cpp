#include "analysis/magneto.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/engine_channels.h"
#include "analysis/screen.h"
#include "analysis/series_math.h"

namespace torvix::analysis {

namespace {

// All figures in degrees F, GPH, inHg and RPM; converted to the flight's units.
constexpr double kRiseF = 25;            // every exhaust but one rises at least this much
constexpr double kBackF = 12;            // and comes back under this
constexpr double kPeriodSeconds = 10;    // for at least this long
constexpr double kBackWithinSeconds = 60;
constexpr double kApartSeconds = 300;    // the two periods at most this far apart
constexpr double kReferenceFrom = 80, kReferenceTo = 20;  // the reference: this long before
constexpr double kReferenceStepSeconds = 5;
constexpr double kHoldGph = 0.4, kHoldInHg = 0.5, kHoldRpm = 40;
constexpr std::size_t kFewestRecords = 5;
constexpr double kHealthyLowF = 30, kHealthyHighF = 150;
constexpr double kOthersRiseF = 30;      // a misfire: one fails while the others rise this much
constexpr double kFailedRiseF = 10;      // under it a cylinder failed to rise
constexpr double kErraticF = 15;         // a rise less steady than this is erratic
constexpr double kWeakShare = 3;         // a weak plug: this many times less steady than the others
constexpr double kTimingF = 30;
constexpr double kSamePowerInHg = 1.0, kSamePowerRpm = 100;

// Each sample's reference: the median of the minute that ends a little
// before it, so a short period stands out against the steady cruise.
// The medians are taken every few seconds only: the minute's median moves
// slowly, and a median at every sample of a long flight costs too much.
class Reference {
 public:
  // The exhaust's reference is a median, which the period itself does not
  // move, worked out only where it is asked for (the cruises, and there
  // mostly the first exhausts a sample is tested on); the power's, which
  // holds through a check, a mean.
  Reference(const FlightInput& f, const Channel& c, bool robust) : seconds_(f.seconds), values_(c.values) {
    const std::size_t points = static_cast<std::size_t>((seconds_.back() - seconds_.front()) / kReferenceStepSeconds) + 2;
    grid_.assign(points, kNotAvailable);
    known_.assign(points, robust ? 0 : 1);
    if (robust) return;
    const std::vector<double> mean = movingMean(seconds_, values_, (kReferenceFrom - kReferenceTo) / 2);
    // The grid's times rise, so the first sample at or after each is found
    // by walking on, not by a search per point.
    std::size_t at = 0;
    for (std::size_t k = 0; k < points; ++k) {
      const double t = seconds_.front() + static_cast<double>(k) * kReferenceStepSeconds;
      while (at < mean.size() && seconds_[at] < t) ++at;
      if (at < mean.size()) grid_[k] = mean[at];
    }
  }
  double at(std::size_t i) const {
    const std::optional<std::size_t> k = gridIndex(i);
    if (!k) return kNotAvailable;
    if (!known_[*k]) grid_[*k] = medianAround(gridSeconds(*k)), known_[*k] = 1;
    return grid_[*k];
  }
  double change(std::size_t i) const { return values_[i] - at(i); }  // NaN when either is
  // Whether the sample may stand `amount` above its reference: the median
  // is never under the least reading of its minute, so a sample that is not
  // that far above the least is not that far above the median either, and
  // most samples of a steady cruise are told so without a median.
  bool risesBy(std::size_t i, double amount) const {
    const std::optional<std::size_t> k = gridIndex(i);
    if (!k || !(values_[i] - leastAt(*k) >= amount)) return false;
    const double d = change(i);
    return isAvailable(d) && d >= amount;
  }

 private:
  // The grid point whose minute is the sample's reference, if any.
  std::optional<std::size_t> gridIndex(std::size_t i) const {
    const double t = seconds_[i] - (kReferenceFrom + kReferenceTo) / 2;
    if (t < seconds_.front()) return std::nullopt;
    const auto k = static_cast<std::size_t>(std::llround((t - seconds_.front()) / kReferenceStepSeconds));
    if (k >= grid_.size()) return std::nullopt;
    return k;
  }
  double gridSeconds(std::size_t k) const { return seconds_.front() + static_cast<double>(k) * kReferenceStepSeconds; }
  // The least available reading of grid point k's minute (NaN when none is).
  double leastAt(std::size_t k) const {
    if (least_.empty()) least_.assign(grid_.size(), kUnknown);
    if (least_[k] == kUnknown) {
      const double g = gridSeconds(k), half = (kReferenceFrom - kReferenceTo) / 2;
      double low = kNotAvailable;
      for (std::size_t j = firstAtOrAfter(g - half); j < seconds_.size() && seconds_[j] <= g + half; ++j) {
        if (isAvailable(values_[j]) && !(values_[j] >= low)) low = values_[j];
      }
      least_[k] = low;
    }
    return least_[k];
  }
  std::size_t firstAtOrAfter(double t) const {
    return static_cast<std::size_t>(std::lower_bound(seconds_.begin(), seconds_.end(), t) - seconds_.begin());
  }
  double medianAround(double g) const {
    const double half = (kReferenceFrom - kReferenceTo) / 2;
    window_.clear();
    for (std::size_t k = firstAtOrAfter(g - half); k < seconds_.size() && seconds_[k] <= g + half; ++k) {
      if (isAvailable(values_[k])) window_.push_back(values_[k]);
    }
    return window_.empty() ? kNotAvailable : percentile(window_, 0.5);
  }

  const std::vector<double>& seconds_;
  const std::vector<double>& values_;
  mutable std::vector<double> grid_;  // the reference at every kReferenceStepSeconds from the first sample
  mutable std::vector<char> known_;
  static constexpr double kUnknown = INFINITY;  // a least reading not yet worked out
  mutable std::vector<double> least_;  // per grid point, taken only where asked for
  mutable std::vector<double> window_;
};

struct Scan {
  const FlightInput& f;
  const EngineChannels& e;
  std::vector<Reference> exhaust;
  double perF;

  Scan(const FlightInput& flight, const EngineChannels& engine) : f(flight), e(engine) {
    exhaust.reserve(e.exhaust.size());
    for (const Channel* c : e.exhaust) exhaust.emplace_back(f, *c, true);
    perF = perFahrenheitDegree(f.engineCelsius);
  }

  // The power's references, worked out when first asked for: a flight
  // whose exhausts never rise together needs none.
  const std::optional<Reference>& reference(std::optional<Reference>& r, bool& made, const Channel* c) const {
    if (!made && c) r.emplace(f, *c, false);
    made = true;
    return r;
  }
  static bool holds(const std::optional<Reference>& r, std::size_t i, double within) {
    if (!r) return true;
    const double d = r->change(i);
    return isAvailable(d) && std::fabs(d) <= within;
  }
  bool powerHolds(std::size_t i) const {
    return holds(reference(fuelFlow_, madeFuelFlow_, e.fuelFlow), i, kHoldGph * perGallon(f.fuelUnit)) &&
           holds(reference(manifold_, madeManifold_, e.manifoldPressure), i, kHoldInHg) &&
           holds(reference(rpm_, madeRpm_, e.rpm), i, kHoldRpm);
  }
  // Every exhaust but at most one up (stops at the second that is not),
  // with the power holding.
  bool raised(std::size_t i) const {
    std::size_t down = 0;
    for (const Reference& r : exhaust) {
      if (!r.risesBy(i, kRiseF * perF) && ++down > 1) return false;
    }
    return powerHolds(i);
  }
  // At most one exhaust still kBackF up (stops at the second that is).
  bool back(std::size_t i) const {
    std::size_t up = 0;
    for (const Reference& r : exhaust) {
      if (r.risesBy(i, kBackF * perF) && ++up > 1) return false;
    }
    return true;
  }

  // The blocks in which every exhaust but at most one may stand kRiseF
  // above its reference: a sample's reading is at most its block's
  // largest, and its reference (the median of a minute that ends 15 to 20
  // s before it) at least the least reading of that minute's blocks.
  Candidates mayBeRaised(const ChannelBlocks& channelBlocks) const {
    const std::vector<double>& t = f.seconds;
    if (!screening()) return Candidates::every(t.size());
    std::vector<const Blocks*> blocks;
    for (const Channel* c : e.exhaust) blocks.push_back(&channelBlocks.of(c->values));
    Candidates out(t.size());
    std::size_t from = 0, to = 0;
    for (std::size_t b = 0; b < (t.size() + Blocks::kSize - 1) / Blocks::kSize; ++b) {
      const std::size_t a = b * Blocks::kSize, z = std::min(t.size(), a + Blocks::kSize) - 1;
      const double half = (kReferenceFrom - kReferenceTo) / 2 + kReferenceStepSeconds / 2 + 0.5;
      const double middle = (kReferenceFrom + kReferenceTo) / 2;
      while (from < t.size() && t[from] < t[a] - middle - half) ++from;
      while (to + 1 < t.size() && t[to + 1] <= t[z] - middle + half) ++to;
      std::size_t rising = 0;
      for (const Blocks* x : blocks) rising += !(x->high(b) - x->lowest(from, std::max(from, to)) < kRiseF * perF);
      if (rising + 1 >= blocks.size()) out.add(a, z);
    }
    return out;
  }

 private:
  mutable std::optional<Reference> fuelFlow_, manifold_, rpm_;
  mutable bool madeFuelFlow_ = false, madeManifold_ = false, madeRpm_ = false;
};

MagnetoPeriod periodOf(const Scan& s, std::size_t first, std::size_t last) {
  MagnetoPeriod p{first, last, {}};
  for (std::size_t c = 0; c < s.exhaust.size(); ++c) {
    std::vector<double> rises;
    for (std::size_t i = first; i <= last; ++i) {
      const double d = s.exhaust[c].change(i);
      if (isAvailable(d)) rises.push_back(d);
    }
    // A probe without readings in the period tells nothing of its cylinder.
    if (rises.empty()) continue;
    CylinderRise r{s.e.exhaust[c]->name, s.e.exhaust[c]->cylinder, 0, 0};
    {
      r.rise = medianOf(rises, 0, rises.size() - 1);
      // How steady: over the period's inside, its edges being the rise and the fall.
      const std::size_t from = rises.size() >= 4 ? 1 : 0, to = rises.size() >= 4 ? rises.size() - 1 : rises.size();
      double mean = 0, square = 0;
      for (std::size_t k = from; k < to; ++k) mean += rises[k];
      mean /= static_cast<double>(to - from);
      for (std::size_t k = from; k < to; ++k) square += (rises[k] - mean) * (rises[k] - mean);
      r.unsteadiness = std::sqrt(square / static_cast<double>(to - from));
    }
    p.rises.push_back(r);
  }
  return p;
}

// The periods in [from, to]: raised for long enough, back within a minute.
std::vector<MagnetoPeriod> periodsIn(const Scan& s, std::size_t from, std::size_t to, const Candidates& raisable) {
  std::vector<MagnetoPeriod> periods;
  const std::vector<double>& t = s.f.seconds;
  for (std::size_t i = raisable.next(from); i <= to; i = raisable.next(i + 1)) {
    if (!s.raised(i)) continue;
    std::size_t j = i;
    while (j < to && s.raised(j + 1)) ++j;
    std::size_t k = j + 1;
    while (k <= to && t[k] - t[j] <= kBackWithinSeconds && !s.back(k)) ++k;
    const bool cameBack = k <= to && t[k] - t[j] <= kBackWithinSeconds && s.powerHolds(k);
    if (t[j] - t[i] >= kPeriodSeconds && cameBack) periods.push_back(periodOf(s, i, j));
    i = j;
  }
  return periods;
}

double medianRise(const MagnetoPeriod& p) {
  std::vector<double> r;
  for (const CylinderRise& c : p.rises) r.push_back(c.rise);
  return medianOf(r, 0, r.size() - 1);
}

void judge(MagnetoCheck& check, double perF, std::size_t fewestRecords) {
  // A misfire: a cylinder falls, or fails to rise while the others rise.
  for (int k = 0; k < 2; ++k) {
    const MagnetoPeriod& p = check.periods[k];
    for (const CylinderRise& c : p.rises) {
      bool othersRise = true;
      for (const CylinderRise& o : p.rises) othersRise &= &o == &c || o.rise >= kOthersRiseF * perF;
      if (c.rise < 0 || (othersRise && c.rise < kFailedRiseF * perF)) {
        check.verdict = MagnetoVerdict::Misfire, check.cylinder = c.channel, check.period = k + 1;
        return;
      }
    }
  }
  // A weak plug: one cylinder much less steady than the others.
  for (const MagnetoPeriod& p : check.periods) {
    for (const CylinderRise& c : p.rises) {
      std::vector<double> others;
      for (const CylinderRise& o : p.rises) {
        if (&o != &c) others.push_back(o.unsteadiness);
      }
      const double usual = medianOf(others, 0, others.size() - 1);
      if (c.unsteadiness > kErraticF * perF / 2 && c.unsteadiness > kWeakShare * std::max(usual, perF)) {
        check.verdict = MagnetoVerdict::WeakPlug, check.cylinder = c.channel;
        return;
      }
    }
  }
  bool healthy = true;
  for (const MagnetoPeriod& p : check.periods) {
    if (p.last - p.first + 1 < fewestRecords) healthy = false;
    for (const CylinderRise& c : p.rises) {
      healthy &= c.rise >= kHealthyLowF * perF && c.rise <= kHealthyHighF * perF && c.unsteadiness <= kErraticF * perF;
    }
  }
  check.verdict = healthy ? MagnetoVerdict::Healthy : MagnetoVerdict::Inconclusive;
}

// Lean or rich of peak, when a sweep at the same power tells it: the
// check's fuel flow against every cylinder's peak.
Mixture mixtureOf(const Scan& s, const MagnetoCheck& check, const SweepAnalysis& sweeps) {
  const std::size_t a = check.first();
  const auto median = [&](const Channel* c) { return c ? medianOf(c->values, a > 10 ? a - 10 : 0, a) : kNotAvailable; };
  const double ff = median(s.e.fuelFlow), map = median(s.e.manifoldPressure), rpm = median(s.e.rpm);
  for (const Sweep& sweep : sweeps.sweeps) {
    if (sweep.engine != check.engine || !isAvailable(ff)) continue;
    const auto near = [](double x, double y, double within) { return !isAvailable(x) || !isAvailable(y) || std::fabs(x - y) <= within; };
    if (!near(map, sweep.manifoldPressure, kSamePowerInHg) || !near(rpm, sweep.rpm, kSamePowerRpm)) continue;
    double richest = -1e300, leanest = 1e300;
    bool all = !sweep.cylinders.empty();
    for (const CylinderPeak& c : sweep.cylinders) {
      all &= c.fit.bracketed;
      richest = std::max(richest, c.fit.fuelFlow), leanest = std::min(leanest, c.fit.fuelFlow);
    }
    if (!all) continue;
    if (ff < leanest) return Mixture::LeanOfPeak;
    if (ff > richest) return Mixture::RichOfPeak;
  }
  return Mixture::Unknown;
}

}  // namespace

std::string_view magnetoVerdictName(MagnetoVerdict verdict) {
  switch (verdict) {
    case MagnetoVerdict::Misfire: return "misfire";
    case MagnetoVerdict::WeakPlug: return "weak plug";
    case MagnetoVerdict::Healthy: return "healthy";
    case MagnetoVerdict::Inconclusive: break;
  }
  return "inconclusive";
}

std::string_view mixtureName(Mixture mixture) {
  switch (mixture) {
    case Mixture::LeanOfPeak: return "lean of peak";
    case Mixture::RichOfPeak: return "rich of peak";
    case Mixture::Unknown: break;
  }
  return "unknown";
}

std::vector<MagnetoCheck> magnetoChecks(const FlightInput& flight, const FlightPhases& phases,
                                        const SweepAnalysis& sweeps) {
  return magnetoChecks(flight, phases, sweeps, ChannelBlocks{});
}

std::vector<MagnetoCheck> magnetoChecks(const FlightInput& flight, const FlightPhases& phases,
                                        const SweepAnalysis& sweeps, const ChannelBlocks& blocks) {
  std::vector<MagnetoCheck> checks;
  const std::vector<double>& t = flight.seconds;
  std::vector<PhaseSpan> cruises;
  for (const PhaseSpan& span : phases.spans) {
    if (span.phase == Phase::Cruise) cruises.push_back(span);
  }
  if (cruises.empty()) return checks;
  for (Engine engine : enginesOf(flight)) {
    const EngineChannels e = channelsOf(flight, engine);
    if (e.exhaust.size() < 2) continue;  // no check tells itself by one exhaust
    const Scan scan(flight, e);
    const Candidates raisable = scan.mayBeRaised(blocks);
    for (const PhaseSpan& span : cruises) {
      const std::vector<MagnetoPeriod> periods = periodsIn(scan, span.first, span.last, raisable);
      for (std::size_t k = 0; k + 1 < periods.size(); ++k) {
        if (t[periods[k + 1].first] - t[periods[k].last] > kApartSeconds) continue;
        MagnetoCheck check;
        check.engine = e.engine;
        check.periods[0] = periods[k], check.periods[1] = periods[k + 1];
        judge(check, scan.perF, kFewestRecords);
        check.timing = std::fabs(medianRise(check.periods[0]) - medianRise(check.periods[1])) >= kTimingF * scan.perF;
        check.mixture = mixtureOf(scan, check, sweeps);
        checks.push_back(std::move(check));
        ++k;  // each period in one check only
      }
    }
  }
  std::sort(checks.begin(), checks.end(), [](const MagnetoCheck& a, const MagnetoCheck& b) { return a.first() < b.first(); });
  return checks;
}

}  // namespace torvix::analysis
