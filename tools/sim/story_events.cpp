/*
 * Bends a simulated flight's rows so that chosen engine events show in them, and keeps a record of
 * what was done. applyStory first smooths the outside air and the head temperatures, then runs one
 * function per planned event, each editing the rows in place and returning its TrueEvent, and last
 * lists the drop-outs nobody planned. The event functions share one Shaping, so each works on the
 * rows and the random sequence the one before left behind. storyTruthJson writes the resulting
 * StoryTruth as text, while storyEventName and parseStoryEvent turn events into names and back.
 */
#include "sim/story_events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torvix::sim {

namespace {

constexpr double kTakeoffSeconds = 60;  // at full power before the climb proper
constexpr double kCoolestNaturalF = 380, kHottestNaturalF = 395;  // a clean flight's heads stay under 400

// What the event functions share. The flight and the phase rows are references, so both must
// outlive it, and edits land in the caller's flight. The interval is in seconds and must be above
// zero, since rowsOf divides by it.
struct Shaping {
  Flight& f;
  const PhaseRows& p;
  Prng rng;
  bool fahrenheit;
  double interval;

  // Rounds up, so a span is never cut short: 100 s at 6 s a row is 17 rows, and a span above zero
  // gets at least one.
  std::size_t rowsOf(double seconds) const { return static_cast<std::size_t>(std::ceil(seconds / interval)); }
  std::size_t rows() const { return f.rows.size(); }

  // A reading as the row shows it (a row that leaves the label out repeats the one before).
  Reading valueAt(std::size_t row, const std::string& label) const {
    // The walk back ends at the first row that holds the label, even if it holds "not available",
    // so an older value does not show through a drop-out. A label found in no row up to here also
    // gives "not available".
    for (std::size_t r = row + 1; r-- > 0;) {
      const auto it = f.rows[r].find(label);
      if (it != f.rows[r].end()) return it->second;
    }
    return kNotAvailable;
  }
  void set(std::size_t row, const std::string& label, double v) {
    f.rows[row][label] = static_cast<std::int32_t>(std::lround(v));
  }
  void add(std::size_t row, const std::string& label, double amount) {
    // Starts from what the row shows now, so events over the same rows add up. A missing reading
    // stays missing: raising the exhausts does not fill a probe's gap.
    const Reading v = valueAt(row, label);
    if (v) set(row, label, *v + amount);
  }
  double fahrenheitOr(double f) const { return fahrenheit ? f : (f - 32) * 5 / 9; }
  // A difference takes no offset of 32: a rise of 90 F is 50 C, while fahrenheitOr turns a reading
  // of 212 F into 100 C.
  double degreeDifference(double f) const { return fahrenheit ? f : f * 5 / 9; }

  std::vector<std::string> labels(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& [label, v] : f.rows.front()) {
      const bool twin = f.engines == Engines::Twin;
      const std::string name = twin ? label.substr(label.empty() ? 0 : 1) : label;
      // On a twin the L is stripped for the test only: "LE1" matches the prefix "E" as "E1" but is
      // returned whole, ready to be used as a row key. "RE1" is passed over. Exactly one digit
      // from 1 to 9 must follow the prefix.
      if ((twin && !label.empty() && label[0] != 'L') || name.size() < 2 || name.rfind(prefix, 0) != 0) continue;
      if (name.size() == prefix.size() + 1 && name.back() >= '1' && name.back() <= '9') out.push_back(label);
    }
    // Callers pick a probe by a random index, so a fixed order makes the same draw mean the same
    // probe.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> exhausts() const { return labels("E"); }  // the left (or only) engine's
  std::vector<std::string> everyExhaust() const {
    std::vector<std::string> out;
    for (const auto& [label, v] : f.rows.front()) {
      // Unlike labels, this takes both engines: "E1", "LE1" and "RE1" all pass. naturalDropouts
      // needs every probe, where the planned events touch one engine.
      const std::string name = label.size() == 3 && (label[0] == 'L' || label[0] == 'R') ? label.substr(1) : label;
      if (name.size() == 2 && name[0] == 'E' && name[1] >= '1' && name[1] <= '9') out.push_back(label);
    }
    return out;
  }
  std::vector<std::string> heads() const { return labels("C"); }
};

// The outside air of a flight climbing at a steady rate to its cruise and
// descending the same way: the ground's before the climb and after the
// landing, the cruise's in between.
void shapeOutsideAir(Shaping& s) {
  // Both ends are read before the loop writes any row; read later, they would already be shaped
  // values.
  const Reading groundRead = s.valueAt(s.p.takeoff, "OAT");
  const Reading cruiseRead = s.valueAt(s.p.descent > 0 ? s.p.descent - 1 : 0, "OAT");
  if (!groundRead || !cruiseRead) return;
  const double ground = *groundRead, cruise = *cruiseRead;
  const std::size_t climbFrom = std::min(s.p.takeoff + s.rowsOf(kTakeoffSeconds), s.p.cruise);
  for (std::size_t r = 0; r < s.rows(); ++r) {
    double v = ground;
    if (r >= climbFrom && r < s.p.cruise) {
      // The + 1 makes the last climbing row reach the cruise's value. With ground 60, cruise 30
      // and a climb over rows 20 to 49, row 20 gets 59 and row 49 gets 30. If climbFrom equals the
      // cruise row this branch is not entered, so nothing is divided by zero.
      v = ground + (cruise - ground) * static_cast<double>(r - climbFrom + 1) / static_cast<double>(s.p.cruise - climbFrom);
    } else if (r >= s.p.cruise && r < s.p.descent) {
      v = cruise;
    } else if (r >= s.p.descent && r < s.p.landing) {
      v = cruise + (ground - cruise) * static_cast<double>(r - s.p.descent + 1) / static_cast<double>(s.p.landing - s.p.descent);
    }
    s.set(r, "OAT", v);
  }
}

// The realistic flight's heads may pass 400 F in the climb: a clean flight's
// stay under, their shape kept.
void keepHeadsUnder400(Shaping& s) {
  const double low = s.fahrenheitOr(kCoolestNaturalF), high = s.fahrenheitOr(kHottestNaturalF);
  const auto isHead = [](const std::string& l) {
    const bool digit = !l.empty() && l.back() >= '1' && l.back() <= '9';
    return digit && ((l.size() == 2 && l[0] == 'C') || (l.size() == 3 && (l[0] == 'L' || l[0] == 'R') && l[1] == 'C'));
  };
  // The loop walks the first row while set may write to it. That only replaces values, as each
  // label comes from that row and no key is added.
  for (const auto& [label, v0] : s.f.rows.front()) {
    if (!isHead(label)) continue;
    double hottest = -1e9;
    for (std::size_t r = 0; r < s.rows(); ++r) {
      if (const Reading v = s.valueAt(r, label)) hottest = std::max(hottest, static_cast<double>(*v));
    }
    // Also skips a head with no reading at all, whose hottest is still -1e9. Past this point
    // hottest is above low, so the division below has a positive divisor.
    if (hottest <= high) continue;
    for (std::size_t r = 0; r < s.rows(); ++r) {
      const Reading v = s.valueAt(r, label);
      // Squeezes the part above low into low to high and leaves cooler readings alone. In
      // Fahrenheit with a hottest of 420, 420 becomes 395, 400 becomes 388 and 380 stays.
      if (v && *v > low) s.set(r, label, low + (*v - low) * (high - low) / (hottest - low));
    }
  }
}

// Two periods in the cruise in which every exhaust rises together, as one
// magneto's plugs alone make it; a dead plug's cylinder falls instead.
TrueEvent magneto(Shaping& s, bool deadPlug, bool nearMiss) {
  const std::vector<std::string> exhausts = s.exhausts();
  const std::size_t cruiseRows = s.p.descent - s.p.cruise;
  const std::size_t first = s.p.cruise + cruiseRows * 3 / 10;
  const std::size_t period = s.rowsOf(36 + s.rng.between(0, 12));
  const std::size_t gap = s.rowsOf(60 + s.rng.between(0, 60));
  const double rise = nearMiss && !deadPlug ? s.rng.between(12, 18) : s.rng.between(45, 85);
  const std::size_t plug = static_cast<std::size_t>(s.rng.between(0, static_cast<int>(exhausts.size()) - 1));
  const int plugPeriod = s.rng.between(0, 1);
  // The last row is where the second period's closing edge falls. With periods of 6 rows and a gap
  // of 10, the periods cover first to first + 7 and first + 16 to first + 23, and 2 * 6 + 10 + 1
  // is 23.
  TrueEvent e{"magneto", "", "healthy", first, first + 2 * period + gap + 1, nearMiss, true};
  for (int k = 0; k < 2; ++k) {
    const std::size_t from = first + static_cast<std::size_t>(k) * (period + gap);
    const double periodRise = rise + s.rng.around(6);
    for (std::size_t c = 0; c < exhausts.size(); ++c) {
      double amount = s.degreeDifference(periodRise + s.rng.around(8));
      if (c == plug && k == plugPeriod && deadPlug) {
        // The near miss still rises, only less than its neighbours: a period rise of 60 F gives 36
        // F, and one of 50 F is held at 35 F. The real dead plug falls by 80 to 150 F, in one of
        // the two periods.
        amount = nearMiss ? s.degreeDifference(std::max(35.0, periodRise * 0.6)) : -s.degreeDifference(s.rng.between(80, 150));
      }
      for (std::size_t r = from; r <= from + period + 1 && r < s.rows(); ++r) {
        // The rows at both ends get half the change, as if the switch came partway through a row;
        // the period's full rows lie between them.
        const bool edge = r == from || r == from + period + 1;
        s.add(r, exhausts[c], edge ? amount / 2 : amount);
      }
    }
  }
  if (deadPlug && !nearMiss) e.verdict = "misfire", e.channel = exhausts[plug];
  return e;
}

// One head hotter in the climb: past 400 F, or just under it.
TrueEvent hotClimb(Shaping& s, bool nearMiss) {
  const std::vector<std::string> heads = s.heads();
  const std::string head = heads[static_cast<std::size_t>(s.rng.between(0, static_cast<int>(heads.size()) - 1))];
  const double target = s.fahrenheitOr(nearMiss ? s.rng.between(385, 394) : s.rng.between(412, 435));
  double hottest = -1e9;
  for (std::size_t r = s.p.takeoff; r < s.p.cruise; ++r) {
    if (const Reading v = s.valueAt(r, head)) hottest = std::max(hottest, static_cast<double>(*v));
  }
  // Lifts the climb's own peak to the target: a peak of 380 F and a target of 420 F give 40 F. A
  // near miss whose head is already above its target adds nothing.
  const double amount = std::max(0.0, target - hottest);
  const std::size_t climb = s.p.cruise - s.p.takeoff, up = std::max<std::size_t>(1, climb * 4 / 10);
  const std::size_t down = s.rowsOf(180);
  for (std::size_t r = s.p.takeoff; r < std::min(s.p.cruise + down, s.rows()); ++r) {
    double share = 1;
    // The extra heat grows from nothing over the first 40 % of the climb, holds, then fades over
    // three minutes of cruise, so the head shows no sudden step.
    if (r < s.p.takeoff + up) share = static_cast<double>(r - s.p.takeoff) / static_cast<double>(up);
    if (r >= s.p.cruise) share = 1 - static_cast<double>(r - s.p.cruise) / static_cast<double>(down);
    s.add(r, head, amount * share);
  }
  TrueEvent e{"high_cht", head, "", s.p.takeoff, s.p.cruise, nearMiss, true};
  const double limit = s.fahrenheitOr(400);
  bool any = false;
  // The span is measured on the finished rows, from the first to the last reading above the limit.
  // If none passes it, as in a near miss, the span stays takeoff to cruise.
  for (std::size_t r = 0; r < s.rows(); ++r) {
    const Reading v = s.valueAt(r, head);
    if (!v || *v <= limit) continue;
    if (!any) e.firstRow = r;
    e.lastRow = r, any = true;
  }
  return e;
}

// The heads cooled fast at the top of the descent: an extra rate held for
// a minute and a half.
TrueEvent fastCooling(Shaping& s, bool nearMiss) {
  const double perMinute = s.degreeDifference(nearMiss ? s.rng.between(8, 12) : s.rng.between(58, 72));
  const double seconds = 90;
  for (std::size_t r = s.p.descent; r < s.rows(); ++r) {
    // Time stops counting at 90 s but the loss is kept to the last row, or the heads would jump
    // back up. At 60 F a minute they end 90 F lower.
    const double t = std::min(seconds, static_cast<double>(r - s.p.descent) * s.interval);
    for (const std::string& head : s.heads()) s.add(r, head, -perMinute * t / 60);
  }
  return {"shock_cooling", "", "", s.p.descent, s.p.descent + s.rowsOf(seconds), nearMiss, true};
}

// An exhaust probe gives no reading for a few minutes in the cruise; the
// near miss loses one reading.
TrueEvent probeDropout(Shaping& s, bool nearMiss) {
  const std::vector<std::string> exhausts = s.exhausts();
  const std::string probe = exhausts[static_cast<std::size_t>(s.rng.between(0, static_cast<int>(exhausts.size()) - 1))];
  const std::size_t from = s.p.cruise + (s.p.descent - s.p.cruise) * 55 / 100;
  // Ending two rows before the descent leaves row to + 1, where the reading returns, inside the
  // cruise.
  const std::size_t to = nearMiss ? from : std::min(from + s.rowsOf(s.rng.between(60, 180)), s.p.descent - 2);
  // Read before the gap is written: valueAt could otherwise find the "not available" put there.
  const Reading before = s.valueAt(from - 1, probe), after = s.valueAt(to + 1, probe);
  for (std::size_t r = from; r <= to; ++r) s.f.rows[r][probe] = kNotAvailable;
  // Back from "not available" a reading must change.
  s.f.rows[to + 1][probe] = after && before && *after == *before ? *after + 1 : after;
  return {"probe", probe, "", from, to, nearMiss, true};
}

// The oil pressure falls in the cruise: under 25 psi, or the near miss a
// little under the cruise's own.
TrueEvent lowOil(Shaping& s, bool nearMiss) {
  const std::size_t from = s.p.cruise + (s.p.descent - s.p.cruise) * 70 / 100;
  const std::size_t hold = s.rowsOf(120 + s.rng.between(0, 120)), ramp = s.rowsOf(30);
  const Reading usual = s.valueAt(from, "OILP");
  // The real event aims at a bottom of 17 to 22 psi: a usual 60 and a draw of 20 give a drop of
  // 40. The near miss takes off a fixed 8 to 11 instead.
  const double drop = nearMiss ? s.rng.between(8, 11) : (usual ? *usual : 75) - s.rng.between(17, 22);
  const std::size_t to = std::min(from + hold + 2 * ramp, s.p.descent - 1);
  for (std::size_t r = from; r <= to; ++r) {
    // Rises over one ramp, holds at 1 and falls over another. It is 0 on the first and last rows,
    // so the pressure leaves and rejoins its usual value without a step.
    const double share = std::min({1.0, static_cast<double>(r - from) / ramp, static_cast<double>(to - r) / ramp});
    s.add(r, "OILP", -drop * share);
  }
  return {"oil_pressure", "OILP", "", from, to, nearMiss, true};
}

// The alternator stops charging: the volts fall over eight minutes and stay
// low; the near miss sags a few tenths.
TrueEvent failingCharge(Shaping& s, bool nearMiss) {
  const std::size_t from = s.p.cruise + (s.p.descent - s.p.cruise) * 2 / 10;
  const double tenths = nearMiss ? s.rng.between(2, 3) : s.rng.between(13, 18);
  const std::size_t fall = s.rowsOf(nearMiss ? 600 : 480);
  for (std::size_t r = from; r < s.p.shutDown; ++r) {
    // BAT counts tenths of a volt, so a draw of 15 is 1.5 V. The loss holds after the fall until
    // shutdown, though the event's last row marks the end of the fall.
    s.add(r, "BAT", -tenths * std::min(1.0, static_cast<double>(r - from) / static_cast<double>(fall)));
  }
  return {"charging", "BAT", "", from, std::min(from + fall, s.rows() - 1), nearMiss, true};
}

// The realistic flight's own drop-outs, while the engine runs.
void naturalDropouts(const Shaping& s, std::vector<TrueEvent>& events) {
  for (const std::string& probe : s.everyExhaust()) {
    for (std::size_t r = s.p.taxi; r < s.p.shutDown; ++r) {
      if (s.valueAt(r, probe)) continue;
      std::size_t j = r;
      while (j + 1 < s.p.shutDown && !s.valueAt(j + 1, probe)) ++j;
      // A gap that starts inside a probe event already listed is that event's own, and listing it
      // again would count it twice. This is why the planned events must be in the list first.
      const bool known = std::any_of(events.begin(), events.end(), [&](const TrueEvent& e) {
        return e.kind == "probe" && e.channel == probe && e.firstRow <= r && r <= e.lastRow;
      });
      if (!known) events.push_back({"probe", probe, "", r, j, false, false});
      r = j;
    }
  }
}

// Sums last minus first over whichever counters the flight has, in tenths: 50 to 173 is 12.3. A
// counter that starts above zero therefore adds only what this flight used.
double fuelUsedOf(const Flight& f) {
  double used = 0;
  for (const char* label : {"USD", "LUSD", "RUSD"}) {
    Reading first, last;
    for (const Row& row : f.rows) {
      const auto it = row.find(label);
      if (it == row.end() || !it->second) continue;
      if (!first) first = it->second;
      last = it->second;
    }
    if (first) used += (*last - *first) / 10.0;
  }
  return used;
}

std::string clockOf(const StoryTruth& t, std::size_t row) {
  // Wraps at midnight: a start at 23:59:50 with 6 s rows puts row 3 at 00:00:08.
  const long s = (t.hour * 3600L + t.minute * 60L + t.second + static_cast<long>(row) * t.interval) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

const char* storyEventName(StoryEvent e) {
  switch (e) {
    case StoryEvent::Magneto: return "magneto";
    case StoryEvent::DeadPlug: return "dead-plug";
    case StoryEvent::HotClimb: return "hot-climb";
    case StoryEvent::FastCooling: return "fast-cooling";
    case StoryEvent::ProbeDropout: return "probe";
    case StoryEvent::LowOil: return "low-oil";
    case StoryEvent::FailingCharge: return "charging";
  }
  return "magneto";
}

// Goes through storyEventName, so the spellings live in one place; a new event must join this list
// as well as that switch. The match is exact, and e is left alone when no name fits.
bool parseStoryEvent(const std::string& name, StoryEvent& e) {
  for (StoryEvent k : {StoryEvent::Magneto, StoryEvent::DeadPlug, StoryEvent::HotClimb, StoryEvent::FastCooling,
                       StoryEvent::ProbeDropout, StoryEvent::LowOil, StoryEvent::FailingCharge}) {
    if (name == storyEventName(k)) {
      e = k;
      return true;
    }
  }
  return false;
}

StoryTruth applyStory(Flight& flight, const PhaseRows& phases, std::uint64_t seed, const StoryPlan& plan) {
  StoryTruth t;
  t.interval = flight.header.interval;
  t.hour = flight.header.hour, t.minute = flight.header.minute, t.second = flight.header.second;
  Shaping s{flight, phases, Prng(seed * 0x9E3779B97F4A7C15ull + 0x5707), (flight.header.channelFlags & kEngineFahrenheitBit) != 0,
            static_cast<double>(std::max<std::uint16_t>(1, flight.header.interval))};
  // The events need a climb and a cruise of at least one row each. Without them the flight is left
  // untouched and the truth holds just the clock, with no events or phases.
  if (phases.cruise >= phases.descent || phases.takeoff >= phases.cruise || flight.rows.empty()) return t;
  shapeOutsideAir(s);
  // Must come before the events: run after hotClimb, it would squeeze the planned overheat back
  // under 400 F.
  keepHeadsUnder400(s);
  for (StoryEvent e : plan.events) {
    switch (e) {
      case StoryEvent::Magneto: t.events.push_back(magneto(s, false, plan.nearMiss)); break;
      case StoryEvent::DeadPlug: t.events.push_back(magneto(s, true, plan.nearMiss)); break;
      case StoryEvent::HotClimb: t.events.push_back(hotClimb(s, plan.nearMiss)); break;
      case StoryEvent::FastCooling: t.events.push_back(fastCooling(s, plan.nearMiss)); break;
      case StoryEvent::ProbeDropout: t.events.push_back(probeDropout(s, plan.nearMiss)); break;
      case StoryEvent::LowOil:
        // On a twin this event is passed over and leaves no entry in the truth.
        if (flight.engines == Engines::Single) t.events.push_back(lowOil(s, plan.nearMiss));
        break;
      case StoryEvent::FailingCharge: t.events.push_back(failingCharge(s, plan.nearMiss)); break;
    }
  }
  naturalDropouts(s, t.events);
  t.phaseStarts = {{"taxi", phases.taxi},
                   {"runup", phases.runup},
                   {"takeoff", phases.takeoff},
                   {"climb", std::min(phases.takeoff + s.rowsOf(kTakeoffSeconds), phases.cruise)},
                   {"cruise", phases.cruise},
                   {"descent", phases.descent},
                   {"landing", phases.landing}};
  t.fuelUsed = fuelUsedOf(flight);
  return t;
}

std::string storyTruthJson(const StoryTruth& t) {
  // Gives a fragment, not a whole document: it opens with a comma and closes no brace, so the
  // caller must place it after a member of an open object. Strings go in unescaped and must hold
  // no quotes or backslashes.
  std::string out = ", \"phases\": [";
  for (std::size_t i = 0; i < t.phaseStarts.size(); ++i) {
    out += (i ? ", " : "") + std::string("{\"phase\": \"") + t.phaseStarts[i].first + "\", \"start\": \"" +
           clockOf(t, t.phaseStarts[i].second) + "\", \"row\": " + std::to_string(t.phaseStarts[i].second) + "}";
  }
  char fuel[32];
  std::snprintf(fuel, sizeof fuel, "%.2f", t.fuelUsed);
  out += std::string("], \"fuel_used\": ") + fuel + ", \"events\": [";
  for (std::size_t i = 0; i < t.events.size(); ++i) {
    const TrueEvent& e = t.events[i];
    out += (i ? ",\n   " : "\n   ") + std::string("{\"kind\": \"") + e.kind + "\", \"channel\": " +
           (e.channel.empty() ? "null" : "\"" + e.channel + "\"") + ", \"verdict\": " +
           (e.verdict.empty() ? "null" : "\"" + e.verdict + "\"") + ", \"start\": \"" + clockOf(t, e.firstRow) +
           "\", \"end\": \"" + clockOf(t, e.lastRow) + "\", \"near_miss\": " + (e.nearMiss ? "true" : "false") +
           ", \"planned\": " + (e.planned ? "true" : "false") + "}";
  }
  return out + "]";
}

}  // namespace torvix::sim
