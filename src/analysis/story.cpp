/*
 * Builds a flight's analyses in order of dependence and then turns them into one paragraph of
 * plain sentences. storyOf fills a FlightStory with phases, fuel, magneto checks and findings, and
 * a Teller reads that same object to write the words. The Teller's methods share one output
 * string, so the order in which they are called is the order of the text. Whatever the series do
 * not give is left out of a sentence, or the whole sentence is dropped. The text helpers round
 * first and split into digits, hours or minutes afterwards.
 */
#include "analysis/story.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/series_math.h"

namespace torvix::analysis {

namespace {

// Works for 0, 1 or 2 places only. The value is rounded to a whole count of its last digit and
// split by integer division: 5.07 at two places is 507, giving "5" and "7", and the 7 is padded to
// "07". The sign comes from the rounded count, so -0.04 at one place reads "0.0", not "-0.0".
std::string decimals(double value, int places) {
  const double scale = places == 0 ? 1 : places == 1 ? 10 : 100;
  const long long n = std::llround(value * scale);
  const long long a = n < 0 ? -n : n;
  std::string text = (n < 0 ? "-" : "") + std::to_string(a / static_cast<long long>(scale));
  if (places == 0) return text;
  std::string part = std::to_string(a % static_cast<long long>(scale));
  return text + "." + std::string(static_cast<std::size_t>(places) - part.size(), '0') + part;
}

std::string minutesText(double seconds) {
  // Rounded to minutes before the hours are split off, so 3599 s reads "1 h" and never "60 min".
  const long long m = std::llround(seconds / 60);
  if (m == 0) return "less than a minute";  // not "0 min"
  if (m < 60) return std::to_string(m) + " min";
  std::string text = std::to_string(m / 60) + " h";
  if (m % 60) {
    text += ' ';
    text += std::to_string(m % 60);
    text += " min";
  }
  return text;
}

std::string degreesText(const FlightInput& f, double v) {
  // The literals are split because C and F are hex digits: joined, they would be read as part of
  // the \xB0 escape.
  return decimals(v, 0) + (f.engineCelsius ? " \xC2\xB0" "C" : " \xC2\xB0" "F");
}

// Holds references only, so the flight, story and sweeps must outlive it, and the story's other
// fields must be filled before any method speaks.
struct Teller {
  const FlightInput& f;
  const FlightStory& s;
  const SweepAnalysis& sweeps;
  std::string out;

  void say(const std::string& sentence) { out += (out.empty() ? "" : " ") + sentence; }

  // The time between the span's first and last samples: 0 for a span of one sample, which
  // minutesText words as "less than a minute".
  double secondsOf(const PhaseSpan& p) const { return f.seconds[p.last] - f.seconds[p.first]; }

  // "2400 RPM, 23.0 inHg and 11.0 GPH": the medians of what the flight records.
  std::string powerOf(const PhaseSpan& p) const {
    std::vector<std::string> parts;
    if (const Channel* rpm = channelOf(f, Role::Rpm)) {
      const double m = medianOf(rpm->values, p.first, p.last);
      // To the nearest ten: a median of 2437 reads "2440 RPM".
      if (isAvailable(m)) parts.push_back(decimals(std::round(m / 10) * 10, 0) + " RPM");
    }
    if (const Channel* map = channelOf(f, Role::ManifoldPressure)) {
      const double m = medianOf(map->values, p.first, p.last);
      if (isAvailable(m)) parts.push_back(decimals(m, 1) + " inHg");
    }
    // Each fuel-flow channel's median is added, so two channels at 11.0 and 10.5 read 21.5. The
    // flag tells a true flow of zero from no reading at all.
    double flow = 0;
    bool anyFlow = false;
    for (const Channel& c : f.channels) {
      if (c.role != Role::FuelFlow) continue;
      const double m = medianOf(c.values, p.first, p.last);
      if (isAvailable(m)) flow += m, anyFlow = true;
    }
    if (anyFlow) parts.push_back(decimals(flow, 1) + " " + fuelFlowUnitText(f.fuelUnit));
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // The last part takes " and ", those between take ", ". With no parts the text stays empty,
      // which callers test before writing " at ".
      text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return text;
  }

  const PhaseSpan* first(Phase phase) const {
    for (const PhaseSpan& p : s.phases.spans) {
      if (p.phase == phase) return &p;
    }
    return nullptr;
  }

  void start() {
    if (s.phases.spans.empty()) return say("The flight's channels do not tell its phases.");
    const std::size_t a = s.phases.spans.front().first, b = s.phases.spans.back().last;
    say("The engine ran from " + clockTextAt(f, a) + " to " + clockTextAt(f, b) + ".");
    if (s.phases.estimated) say("Without RPM or manifold pressure the phases are estimated from the fuel flow.");
  }

  void takeoffAndClimb() {
    const PhaseSpan* t = first(Phase::Takeoff);
    // With no spans at all nothing is said here, since start() has already told that the phases
    // are unknown.
    if (!t && !s.phases.spans.empty()) return say("It did not take off.");
    if (!t) return;
    const std::string power = powerOf(*t);
    say("Take-off at " + clockTextAt(f, t->first) + (power.empty() ? "" : " at " + power) + ".");
    const PhaseSpan* c = first(Phase::Climb);
    if (!c) return;
    std::string sentence = "Climb of " + minutesText(secondsOf(*c));
    // Below any temperature, so the first available reading replaces it. The strict comparison
    // below keeps the earlier sample, and the earlier channel, on a tie.
    double hottest = -1e300;
    std::size_t at = 0;
    const Channel* which = nullptr;
    for (const Channel& ch : f.channels) {
      if (ch.role != Role::CylinderHead) continue;
      for (std::size_t i = c->first; i <= c->last; ++i) {
        if (isAvailable(ch.values[i]) && ch.values[i] > hottest) hottest = ch.values[i], at = i, which = &ch;
      }
    }
    if (which) sentence += "; the highest CHT " + degreesText(f, hottest) + " on " + which->name + " at " + clockTextAt(f, at);
    say(sentence + ".");
  }

  void cruises() {
    std::vector<const PhaseSpan*> spans;
    for (const PhaseSpan& p : s.phases.spans) {
      if (p.phase == Phase::Cruise) spans.push_back(&p);
    }
    if (spans.empty()) return;
    std::string sentence = "Cruise";
    for (std::size_t k = 0; k < spans.size(); ++k) {
      const std::string power = powerOf(*spans[k]);
      sentence += std::string(k == 0 ? "" : "; then") + " for " + minutesText(secondsOf(*spans[k])) + " from " +
                  clockTextAt(f, spans[k]->first) + (power.empty() ? "" : " at " + power);
    }
    say(sentence + ".");
  }

  void spreads() {
    // Pointers to the optionals, so no spread is copied; an engine without one is passed over.
    const std::pair<const std::optional<FlightSpread>*, const char*> engines[] = {
        {&sweeps.single, ""}, {&sweeps.left, " (left engine)"}, {&sweeps.right, " (right engine)"}};
    for (const auto& [spread, engine] : engines) {
      if (!*spread) continue;
      const std::size_t n = (*spread)->sweeps.size();
      say("The mixture sweeps" + std::string(engine) + " gave a fuel-flow spread of " +
          decimals((*spread)->spread.value, 2) + " " + fuelFlowUnitText(f.fuelUnit) + ", " +
          std::string(verdictName((*spread)->spread.verdict)) + " (" + std::to_string(n) + (n == 1 ? " sweep)." : " sweeps)."));
    }
  }

  void magnetos() {
    for (const MagnetoCheck& m : s.checks) {
      std::string sentence = "The magneto check at " + clockTextAt(f, m.first());
      if (m.verdict == MagnetoVerdict::Misfire) {
        sentence += " shows a misfire on " + m.cylinder + " in its " + (m.period == 1 ? "first" : "second") + " period";
      } else if (m.verdict == MagnetoVerdict::WeakPlug) {
        sentence += " points at a weak plug on " + m.cylinder;
      } else {
        sentence += std::string(" was ") + std::string(magnetoVerdictName(m.verdict));
      }
      if (m.mixture != Mixture::Unknown) sentence += ", " + std::string(mixtureName(m.mixture));
      if (m.timing) {
        // States the fixed limit of 30 Fahrenheit degrees in the engine's own unit, not the
        // difference measured.
        sentence += "; its two periods' rises differ by " + degreesText(f, 30 * perFahrenheitDegree(f.engineCelsius)) +
                    " or more, which can point at the timing";
      }
      say(sentence + ".");
    }
  }

  void descentAndLanding() {
    // Overwritten by each descent in turn, so the last one is told, unlike first(), which stops at
    // the earliest span.
    const PhaseSpan* d = nullptr;
    for (const PhaseSpan& p : s.phases.spans) {
      if (p.phase == Phase::Descent) d = &p;
    }
    if (d) say("Descent from " + clockTextAt(f, d->first) + " for " + minutesText(secondsOf(*d)) + ".");
    if (const PhaseSpan* l = first(Phase::Landing)) say("Landing at " + clockTextAt(f, l->first) + ".");
  }

  void fuel() {
    const FuelUsed& u = s.fuel;
    // The integrated figure is the base of the sentence and of the percentage; without it the
    // instrument's count is not told either.
    if (!u.integrated) return;
    const std::string unit = fuelQuantityUnitText(f.fuelUnit);
    std::string sentence = "Fuel used " + decimals(*u.integrated, 1) + " " + unit + " by the fuel flow";
    if (u.instrument) {
      sentence += "; the instrument counted " + decimals(*u.instrument, 1) + " " + unit;
      if (u.differs()) {
        // Relative to the integrated fuel: 20.0 integrated against 18.0 counted gives -10, told as
        // "10 % less".
        const double share = 100 * (*u.instrument - *u.integrated) / *u.integrated;
        sentence += ", " + decimals(std::fabs(share), 0) + (share > 0 ? " % more" : " % less");
      }
    }
    say(sentence + ".");
  }

  void findings() {
    if (s.findings.empty()) return say("No findings.");
    for (const Finding& x : s.findings) say(x.words);
  }
};

}  // namespace

const char* fuelFlowUnitText(FuelUnit unit) {
  switch (unit) {
    case FuelUnit::Lph: return "LPH";
    case FuelUnit::Pph: return "PPH";
    case FuelUnit::Kph: return "KPH";
    // GPH is returned after the switch, so a value outside the enumerators also gets a text.
    case FuelUnit::Gph: break;
  }
  return "GPH";
}

const char* fuelQuantityUnitText(FuelUnit unit) {
  switch (unit) {
    case FuelUnit::Lph: return "L";
    case FuelUnit::Pph: return "lb";
    case FuelUnit::Kph: return "kg";
    case FuelUnit::Gph: break;
  }
  return "gal";
}

std::string clockTextAt(const FlightInput& flight, std::size_t sample) {
  // Rounded to a whole second before the split, so no field can read 60, and wrapped at midnight:
  // 86399.6 becomes 86400 and reads "00:00:00". The sample index is not checked.
  const int s = static_cast<int>(std::llround(flight.dayClock + flight.seconds[sample]) % 86400);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return text;
}

FlightStory storyOf(const FlightInput& flight, const SweepAnalysis& sweeps, const FindingLimits& limits) {
  FlightStory s;
  // The phases come first because the checks and findings take them, and the findings take the
  // checks as well.
  s.phases = phasesOfFlight(flight);
  s.fuel = fuelUsedOf(flight);
  const ChannelBlocks blocks;  // the checks and the findings screen by many of the same channels
  s.checks = magnetoChecks(flight, s.phases, sweeps, blocks);
  s.findings = findingsOf(flight, s.phases, sweeps, s.checks, limits, blocks);
  // Refers to s itself, so the sentences must be told after the fields above are set; the text is
  // copied into s at the end.
  Teller t{flight, s, sweeps, {}};
  t.start();
  t.takeoffAndClimb();
  t.cruises();
  t.spreads();
  t.magnetos();
  t.descentAndLanding();
  t.fuel();
  t.findings();
  s.words = t.out;
  return s;
}

}  // namespace torvix::analysis
