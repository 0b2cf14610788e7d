#include "sim/sweeps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "sim/realistic.h"

namespace torvix::sim {

namespace {

// The exhaust temperature against the fuel flow near its peak: it falls
// as the square of the distance from the peak, faster lean of it.
constexpr double kRichCurvature = 40;    // F per GPH squared
constexpr double kLeanSteeper = 2.2;     // lean of peak, times the rich side's
constexpr double kRichStartF = 100;      // a sweep starts this far rich of the first peak
constexpr double kLeanEndF = 60;         // and ends this far lean of the last
constexpr double kHeadShare = 0.3;       // the heads follow a share of the exhaust's change
constexpr double kHeadLagSeconds = 90;
constexpr double kSettleSeconds = 120;   // cruise before the first leg, and between legs
constexpr double kQuickRichenSeconds = 10;
constexpr double kFuelFlowNoiseGph = 0.04;
constexpr double kDriftSeconds = 90;     // the drift's time constant

double gaussian(Prng& rng) {
  double sum = 0;
  for (int i = 0; i < 12; ++i) sum += rng.unit();
  return sum - 6.0;
}

// A stretch of the cruise over which the swept engine's fuel flow, the
// outside air, the manifold pressure and a bump on every exhaust move
// evenly from where the stretch before left them to these.
struct Segment {
  double seconds = 0;
  double fuelFlowGph = 0;  // below the cruise's fuel flow when negative
  double mixtureGph = 0;   // where the mixture stands on the curve: the fuel flow but for a throttle change
  double outsideF = 0, manifoldInHg = 0, bumpF = 0;
  bool stepwise = false;
  int engine = 0;
  std::string kind;  // empty: not a leg of the truth
  bool leaner = true;
};

struct Timeline {
  std::vector<Segment> segments;
  double seconds() const {
    double s = 0;
    for (const Segment& g : segments) s += g.seconds;
    return s;
  }
};

double richRange() { return std::sqrt(kRichStartF / kRichCurvature); }
double leanRange() { return std::sqrt(kLeanEndF / (kRichCurvature * kLeanSteeper)); }

double largestPeakOffset(const SweepPlan& p) {
  if (p.peaks.empty()) return p.spreadGph;
  return *std::max_element(p.peaks.begin(), p.peaks.end());
}

void hold(Timeline& t, double seconds) {
  Segment g = t.segments.empty() ? Segment{} : t.segments.back();
  g.seconds = seconds, g.kind.clear(), g.stepwise = false;
  t.segments.push_back(g);
}

void move(Timeline& t, double seconds, double fuelFlowGph, const std::string& kind, int engine = 0) {
  Segment g = t.segments.empty() ? Segment{} : t.segments.back();
  g.leaner = fuelFlowGph < g.fuelFlowGph;
  g.seconds = seconds, g.fuelFlowGph = g.mixtureGph = fuelFlowGph, g.kind = kind, g.engine = engine, g.stepwise = false;
  t.segments.push_back(g);
}

void appendSweeps(Timeline& t, const SweepPlan& p, bool twin) {
  const double depth = richRange() + largestPeakOffset(p) + leanRange();
  const double legSeconds = depth / p.gphPerMinute * 60.0;
  for (int k = 0; k < p.sweeps; ++k) {
    const int engine = twin ? k % 2 : 0;
    move(t, legSeconds, -depth, "sweep", engine);
    t.segments.back().stepwise = p.stepGph > 0;
    if (p.richenBack) {
      hold(t, 30);
      move(t, legSeconds, 0, "sweep", engine);
      t.segments.back().stepwise = p.stepGph > 0;
    } else {
      move(t, kQuickRichenSeconds, 0, "", engine);
    }
    hold(t, kSettleSeconds);
  }
}

void appendDistractor(Timeline& t, Distractor d) {
  const std::string kind = distractorName(d);
  const double through = richRange() + 0.6 + leanRange();  // past every peak
  switch (d) {
    case Distractor::Power:
      move(t, 60, -2.0, kind);
      t.segments.back().mixtureGph = 0, t.segments.back().manifoldInHg = -3.0, t.segments.back().bumpF = -40;
      hold(t, 60);
      move(t, 60, 0, kind);
      t.segments.back().mixtureGph = 0, t.segments.back().manifoldInHg = 0, t.segments.back().bumpF = 0;
      break;
    case Distractor::RichOfPeak:
      // Richer first, then leaning that stops about 40 F rich of the first peak.
      move(t, 10, 1.0, "");
      hold(t, 60);
      move(t, 100, -(richRange() - 0.95), kind);
      hold(t, 60);
      move(t, 100, 0, kind);
      break;
    case Distractor::Climb:
    case Distractor::Descent: {
      const double sign = d == Distractor::Climb ? -1.0 : 1.0;
      move(t, 240, -through, kind);
      t.segments.back().outsideF = sign * 10, t.segments.back().manifoldInHg = sign * 1.5;
      hold(t, 30);
      move(t, 20, 0, "");
      break;
    }
    case Distractor::Magneto:
      for (int period = 0; period < 2; ++period) {
        move(t, 3, 0, "");
        t.segments.back().bumpF = 60;
        hold(t, 15);
        move(t, 3, 0, "");
        t.segments.back().bumpF = 0;
        hold(t, 30);
      }
      break;
    case Distractor::Fast:
      move(t, 15, -through, kind);
      hold(t, 20);
      move(t, 15, 0, kind);
      break;
  }
  hold(t, kSettleSeconds);
}

Timeline timelineOf(const SweepPlan& p, bool twin) {
  Timeline t;
  hold(t, kSettleSeconds);
  appendSweeps(t, p, twin);
  for (Distractor d : p.distractors) appendDistractor(t, d);
  return t;
}

// The timeline's values at a time: each segment moves evenly from the
// values the one before left (a stepwise one in steps of `step`).
struct Moment {
  double fuelFlowGph = 0, mixtureGph = 0, outsideF = 0, manifoldInHg = 0, bumpF = 0;
  int engine = 0;
};

Moment momentAt(const Timeline& t, double at, double step) {
  Segment before{};
  double start = 0;
  for (const Segment& g : t.segments) {
    if (at < start + g.seconds || &g == &t.segments.back()) {
      double share = g.seconds > 0 ? std::clamp((at - start) / g.seconds, 0.0, 1.0) : 1.0;
      const double change = g.fuelFlowGph - before.fuelFlowGph;
      double ff = before.fuelFlowGph + change * share;
      if (g.stepwise && step > 0) {
        const double steps = std::floor(std::fabs(change) * share / step);
        ff = before.fuelFlowGph + (change < 0 ? -1 : 1) * std::min(steps * step, std::fabs(change));
      }
      const auto mix = [&](double a, double b) { return a + (b - a) * share; };
      const double mixture = g.mixtureGph == g.fuelFlowGph && before.mixtureGph == before.fuelFlowGph
                                 ? ff
                                 : mix(before.mixtureGph, g.mixtureGph);
      return {ff, mixture, mix(before.outsideF, g.outsideF), mix(before.manifoldInHg, g.manifoldInHg), mix(before.bumpF, g.bumpF),
              g.engine};
    }
    start += g.seconds;
    before = g;
  }
  return {};
}

struct Cylinder {
  std::string egt, cht;
  double peakOffset = 0;  // GPH below the cruise's fuel flow
  double curvature = kRichCurvature;
  double lag = 6;
  double egtBase = 0, chtBase = 0;  // in the file's unit, before the legs
  double seen = 0, head = 0, drift = 0;  // lagged change, heads' change, drift (F)
};

std::string prefixOf(const Flight& f, int engine) {
  if (f.engines == Engines::Single) return "";
  return engine == 0 ? "L" : "R";
}

double valueOf(const Row& row, const std::string& label, double otherwise) {
  const auto it = row.find(label);
  return it != row.end() && it->second ? static_cast<double>(*it->second) : otherwise;
}

// The flight's settled cruise values: the mean of the few rows before `row`.
double baseOf(const Flight& f, std::size_t row, const std::string& label) {
  double sum = 0;
  int n = 0;
  for (std::size_t r = row >= 5 ? row - 5 : 0; r < row; ++r) {
    const Row& values = f.rows[r];
    if (const auto it = values.find(label); it != values.end() && it->second) sum += *it->second, ++n;
  }
  return n > 0 ? sum / n : valueOf(f.rows[row - 1], label, 0);
}

std::vector<double> peakOffsetsOf(const SweepPlan& p, int cylinders, Prng& rng) {
  if (!p.peaks.empty()) {
    if (static_cast<int>(p.peaks.size()) != cylinders) {
      throw EncodeError("--sweep-peaks names " + std::to_string(p.peaks.size()) + " cylinders, the flight has " +
                        std::to_string(cylinders));
    }
    return p.peaks;
  }
  if (cylinders < 2) throw EncodeError("a sweep needs an engine of two cylinders or more");
  // One cylinder first to peak, one last, the others between.
  std::vector<double> offsets;
  for (int c = 0; c < cylinders; ++c) offsets.push_back(rng.unit() * p.spreadGph);
  const int first = rng.between(0, cylinders - 1);
  int last = rng.between(0, cylinders - 2);
  if (last >= first) ++last;
  offsets[static_cast<std::size_t>(first)] = 0;
  if (cylinders > 1) offsets[static_cast<std::size_t>(last)] = p.spreadGph;
  return offsets;
}

std::vector<Cylinder> cylindersOf(const Flight& f, int engine, std::size_t row, const SweepPlan& p, Prng& rng) {
  std::vector<Cylinder> cylinders;
  const std::string prefix = prefixOf(f, engine);
  for (int c = 1; c <= 9; ++c) {
    Cylinder cyl;
    cyl.egt = prefix + "E" + std::to_string(c);
    cyl.cht = prefix + "C" + std::to_string(c);
    if (f.rows[row - 1].find(cyl.egt) == f.rows[row - 1].end()) break;
    cylinders.push_back(cyl);
  }
  const std::vector<double> offsets = peakOffsetsOf(p, static_cast<int>(cylinders.size()), rng);
  for (std::size_t c = 0; c < cylinders.size(); ++c) {
    Cylinder& cyl = cylinders[c];
    cyl.peakOffset = richRange() + offsets[c];
    cyl.curvature = kRichCurvature * (1 + rng.around(0.1));
    cyl.lag = p.lagSeconds * (1 + rng.around(p.lagSpreadPercent / 100.0));
    if (cyl.egt == p.slowProbe || cyl.egt == prefix + p.slowProbe) cyl.lag = p.lagSeconds * 3;
    cyl.egtBase = baseOf(f, row, cyl.egt);
    cyl.chtBase = baseOf(f, row, cyl.cht);
    cyl.drift = p.driftF > 0 ? gaussian(rng) * p.driftF : 0;
  }
  return cylinders;
}

// The exhaust's steady temperature, less the cruise's, at a fuel flow this
// far from the cruise's.
double curveChange(const Cylinder& c, double offsetGph) {
  const auto at = [&](double off) {
    const double d = off + c.peakOffset;  // above the peak when positive
    return d >= 0 ? -c.curvature * d * d : -c.curvature * kLeanSteeper * d * d;
  };
  return at(offsetGph) - at(0);
}

long rounded(double v) { return v < 0 ? static_cast<long>(v - 0.5) : static_cast<long>(v + 0.5); }

// Rows keep the flight's drop-outs; a probe back from one must read other
// than it did before it (the records cannot carry a change of 0 there).
class ProbeWrites {
 public:
  void write(Row& row, const std::string& label, double value) {
    const auto it = row.find(label);
    if (it != row.end() && !it->second) {
      wasDropped_[label] = true;
      return;
    }
    auto v = static_cast<std::int32_t>(value < 0 ? value - 0.5 : value + 0.5);
    if (wasDropped_[label] && last_.count(label) && last_[label] == v) ++v;
    wasDropped_[label] = false;
    last_[label] = v;
    row[label] = v;
  }

 private:
  std::map<std::string, std::int32_t> last_;
  std::map<std::string, bool> wasDropped_;
};

// The realistic cruise begins before its values have settled: each written
// channel starts from the row the cruise began with and eases to the
// sweeps' settled value over its first 20 s, so that no step opens the
// cruise (polynomial, so every system gives the same bytes).
constexpr double kEaseSeconds = 20;

class Easing {
 public:
  void start(const Row& row, const std::string& label, double settled) {
    const auto it = row.find(label);
    if (it != row.end() && it->second) offsets_[label] = *it->second - settled;
  }
  double at(const std::string& label, double seconds) const {
    const auto it = offsets_.find(label);
    if (it == offsets_.end() || seconds >= kEaseSeconds) return 0;
    const double s = seconds / kEaseSeconds;
    return it->second * (1 - s * s * (3 - 2 * s));
  }

 private:
  std::map<std::string, double> offsets_;
};

struct Writer {
  bool engineF = true, oatF = true;
  double engineDegrees(double f) const { return engineF ? f : f * 5.0 / 9.0; }
  double oatDegrees(double f) const { return oatF ? f : f * 5.0 / 9.0; }
};

}  // namespace

const char* distractorName(Distractor d) {
  switch (d) {
    case Distractor::Power: return "power";
    case Distractor::RichOfPeak: return "rich";
    case Distractor::Climb: return "climb";
    case Distractor::Descent: return "descent";
    case Distractor::Magneto: return "magneto";
    case Distractor::Fast: return "fast";
  }
  return "power";
}

bool parseDistractor(const std::string& name, Distractor& d) {
  for (Distractor k : {Distractor::Power, Distractor::RichOfPeak, Distractor::Climb, Distractor::Descent,
                       Distractor::Magneto, Distractor::Fast}) {
    if (name == distractorName(k)) {
      d = k;
      return true;
    }
  }
  return false;
}

double cruiseSecondsFor(const SweepPlan& plan) { return timelineOf(plan, false).seconds() + kSettleSeconds + 60; }

FlightTruth applySweeps(Flight& f, std::size_t cruiseFirst, std::size_t cruiseEnd, std::uint64_t seed,
                        const SweepPlan& plan) {
  FlightTruth truth;
  truth.flightNumber = f.header.flightNumber;
  truth.hour = f.header.hour, truth.minute = f.header.minute, truth.second = f.header.second;
  truth.interval = std::max<std::uint16_t>(1, f.header.interval);
  truth.twin = f.engines == Engines::Twin;
  if (!plan.any()) return truth;
  const double interval = truth.interval;
  const Timeline timeline = timelineOf(plan, truth.twin);
  const auto rows = static_cast<std::size_t>(std::ceil(timeline.seconds() / interval)) + 1;
  // The cruise's settled values are read from its last rows, which stay as drawn.
  const std::size_t settledRows = 5;
  if (cruiseEnd < cruiseFirst + rows + settledRows) {
    throw EncodeError("flight " + std::to_string(truth.flightNumber) + "'s cruise is too short for its sweeps: give more --rows");
  }
  Prng rng(seed ^ 0x5EEDF00Dull);
  const int engines = truth.twin ? 2 : 1;
  std::vector<std::vector<Cylinder>> cylinders;
  std::vector<double> fuelFlowBase;
  for (int e = 0; e < engines; ++e) {
    cylinders.push_back(cylindersOf(f, e, cruiseEnd, plan, rng));
    fuelFlowBase.push_back(baseOf(f, cruiseEnd, prefixOf(f, e) + "FF") / 10.0);
  }
  const double oatBase = baseOf(f, cruiseEnd, "OAT"), mapBase = baseOf(f, cruiseEnd, "MAP");
  const Writer w{(f.header.channelFlags & kEngineFahrenheitBit) != 0, (f.header.unitFlags & kOatFahrenheitBit) != 0};
  const double driftKeep = 1.0 - 1.0 / kDriftSeconds;
  const double driftStep = std::sqrt(1.0 - driftKeep * driftKeep);
  Easing easing;
  const Row& opening = f.rows[cruiseFirst];
  for (int e = 0; e < engines; ++e) {
    easing.start(opening, prefixOf(f, e) + "FF", fuelFlowBase[static_cast<std::size_t>(e)] * 10);
    for (const Cylinder& c : cylinders[static_cast<std::size_t>(e)]) {
      easing.start(opening, c.egt, c.egtBase);
      easing.start(opening, c.cht, c.chtBase);
    }
  }
  easing.start(opening, "OAT", oatBase);
  easing.start(opening, "MAP", mapBase);
  ProbeWrites probes;
  // The values the rows held before, for a probe that comes back from a drop-out.
  for (const auto& [label, value] : f.rows[cruiseFirst > 0 ? cruiseFirst - 1 : 0]) {
    if (value) probes.write(f.rows[cruiseFirst > 0 ? cruiseFirst - 1 : 0], label, *value);
  }
  // Second by second, so that the lags do not depend on the interval.
  for (std::size_t r = 0; r < rows; ++r) {
    for (int s = 0; s < static_cast<int>(interval); ++s) {
      const double at = r * interval - interval + s + 1;
      const Moment m = momentAt(timeline, std::max(at, 0.0), plan.stepGph);
      for (int e = 0; e < engines; ++e) {
        const double offset = m.engine == e ? m.mixtureGph : 0.0;
        for (Cylinder& c : cylinders[static_cast<std::size_t>(e)]) {
          const double target = curveChange(c, offset) + m.bumpF;
          c.seen += (target - c.seen) * std::min(1.0, 1.0 / c.lag);
          c.head += (kHeadShare * target - c.head) / kHeadLagSeconds;
          if (plan.driftF > 0) c.drift = c.drift * driftKeep + gaussian(rng) * plan.driftF * driftStep;
        }
      }
    }
    Row& row = f.rows[cruiseFirst + r];
    const double now = r * interval;
    const Moment m = momentAt(timeline, now, plan.stepGph);
    for (int e = 0; e < engines; ++e) {
      const double offset = m.engine == e ? m.fuelFlowGph : 0.0;
      const std::string ffLabel = prefixOf(f, e) + "FF";
      const double ff = fuelFlowBase[static_cast<std::size_t>(e)] + offset + gaussian(rng) * kFuelFlowNoiseGph;
      row[ffLabel] = static_cast<std::int32_t>(rounded(std::max(0.0, ff * 10 + easing.at(ffLabel, now))));
      for (const Cylinder& c : cylinders[static_cast<std::size_t>(e)]) {
        const double egt = c.egtBase + w.engineDegrees(c.seen + c.drift + gaussian(rng) * plan.noiseF);
        probes.write(row, c.egt, egt + easing.at(c.egt, now));
        if (row.count(c.cht)) {
          row[c.cht] = static_cast<std::int32_t>(rounded(c.chtBase + w.engineDegrees(c.head) + easing.at(c.cht, now)));
        }
      }
    }
    if (row.count("OAT")) row["OAT"] = static_cast<std::int32_t>(rounded(oatBase + w.oatDegrees(m.outsideF) + easing.at("OAT", now)));
    if (row.count("MAP")) row["MAP"] = static_cast<std::int32_t>(rounded(mapBase + m.manifoldInHg * 10 + easing.at("MAP", now)));
  }
  // A drop-out that ends after the legs must still end with a change.
  for (std::size_t r = cruiseFirst + rows; r < f.rows.size(); ++r) {
    for (const auto& engineCylinders : cylinders) {
      for (const Cylinder& c : engineCylinders) {
        const auto it = f.rows[r].find(c.egt);
        if (it != f.rows[r].end()) probes.write(f.rows[r], c.egt, it->second ? *it->second : 0);
      }
    }
  }
  // The truth: each leg's rows and the cylinders' peaks.
  double start = 0;
  for (const Segment& g : timeline.segments) {
    if (!g.kind.empty()) {
      TrueLeg leg;
      leg.firstRow = cruiseFirst + static_cast<std::size_t>(std::ceil(start / interval));
      leg.lastRow = cruiseFirst + static_cast<std::size_t>((start + g.seconds) / interval);
      leg.leaner = g.leaner, leg.engine = g.engine, leg.kind = g.kind;
      double lowest = 1e9, highest = -1e9;
      for (const Cylinder& c : cylinders[static_cast<std::size_t>(g.engine)]) {
        const double peak = fuelFlowBase[static_cast<std::size_t>(g.engine)] - c.peakOffset;
        leg.channels.push_back(c.egt);
        leg.peakGph.push_back(peak);
        leg.lagSeconds.push_back(c.lag);
        lowest = std::min(lowest, peak), highest = std::max(highest, peak);
      }
      leg.spreadGph = highest - lowest;
      truth.legs.push_back(leg);
    }
    start += g.seconds;
  }
  return truth;
}

namespace {

std::string clockOf(const FlightTruth& t, std::size_t row) {
  const unsigned long seconds = (t.hour * 3600ul + t.minute * 60ul + t.second + row * t.interval) % 86400ul;
  char text[16];
  std::snprintf(text, sizeof text, "%02lu:%02lu:%02lu", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string number(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string legJson(const FlightTruth& t, const TrueLeg& leg) {
  std::string out = "{\"kind\": \"" + leg.kind + "\", \"start\": \"" + clockOf(t, leg.firstRow) + "\", \"end\": \"" +
                    clockOf(t, leg.lastRow) + "\", \"first_row\": " + std::to_string(leg.firstRow) +
                    ", \"last_row\": " + std::to_string(leg.lastRow) + ", \"direction\": \"" +
                    (leg.leaner ? "leaner" : "richer") + "\", \"engine\": " +
                    (t.twin ? (leg.engine == 0 ? "\"left\"" : "\"right\"") : "null");
  if (leg.kind != "sweep") return out + "}";
  out += ", \"spread\": " + number(leg.spreadGph, 3) + ", \"cylinders\": [";
  for (std::size_t c = 0; c < leg.channels.size(); ++c) {
    if (c) out += ", ";
    out += "{\"channel\": \"" + leg.channels[c] + "\", \"peak_fuel_flow\": " + number(leg.peakGph[c], 3) +
           ", \"lag\": " + number(leg.lagSeconds[c], 1) + "}";
  }
  return out + "]}";
}

}  // namespace

std::string truthJson(const std::vector<FlightTruth>& flights) {
  std::string out = "{\"flights\": [";
  for (std::size_t i = 0; i < flights.size(); ++i) {
    const FlightTruth& t = flights[i];
    if (i) out += ",";
    out += "\n {\"number\": " + std::to_string(t.flightNumber) + ", \"start\": \"" + clockOf(t, 0) +
           "\", \"interval\": " + std::to_string(t.interval) + ", \"legs\": [";
    for (std::size_t k = 0; k < t.legs.size(); ++k) out += (k ? ",\n   " : "\n   ") + legJson(t, t.legs[k]);
    out += "]" + t.storyJson + "}";
  }
  return out + "]}\n";
}

}  // namespace torvix::sim
