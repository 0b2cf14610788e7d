// torvix-analysis-bench story: seeded flights from the simulator with their
// phases at known times and one event each (a fault, its near miss, or none),
// decoded and told as torvix-report does, set beside their truth.
#include "story_bench.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/story.h"
#include "decoder/in_memory_decoding.h"
#include "report/flight_collector.h"
#include "report/story_section.h"
#include "report/sweep_section.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"
#include "sim/story_events.h"

namespace {

using namespace torvix;

// Keeps each flight's story as the analysis gives it, with its input's times.
class StoryCollector : public report::FlightCollector {
 public:
  // Shares the report data with the base class by reference; the data must live as long as the
  // collector.
  StoryCollector(const report::LimitOverrides& o, report::ReportData& d) : FlightCollector(o, d), data_(d) {}
  std::vector<analysis::FlightStory> stories;
  std::vector<std::vector<double>> seconds;

 protected:
  // Lets the base class finish the flight first, then builds the input, the sweeps and the story
  // in that order, since each needs the one before. The two vectors grow together, so an index
  // names the same flight in both.
  void flightEnded(const report::FlightSeries& series, const FlightDataTroubles&) override {
    const analysis::FlightInput input = report::analysisInputOf(series, data_);
    const report::FlightSweeps sweeps = report::sweepsOfFlight(input, series, data_);
    stories.push_back(analysis::storyOf(input, sweeps.analysis, report::findingLimitsOf(data_, input.engineCelsius)));
    seconds.push_back(input.seconds);
  }

 private:
  report::ReportData& data_;
};

// One flight's truth beside what was told of it. The seconds belong to the story: its spans and
// checks speak in row numbers, and this vector turns them into times.
struct Told {
  sim::StoryTruth truth;
  analysis::FlightStory story;
  std::vector<double> seconds;
};

// Builds one flight, sends it through the file format and the decoder, and brings back the story.
// The hook fills t.truth while realisticDataFile runs, and holds t by reference, so it must not
// outlive this call.
Told tell(sim::RealisticFileOptions file, const sim::StoryPlan& plan) {
  Told t;
  file.flights = 1;
  file.shapeFlight = [&](sim::Flight& f, const sim::PhaseRows& p, std::uint64_t s) { t.truth = sim::applyStory(f, p, s, plan); };
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(sim::realisticDataFile(file));
  report::ReportData data;
  const report::LimitOverrides overrides{};
  StoryCollector collector(overrides, data);
  decodeInMemory("STORY.DAT", std::string(bytes.begin(), bytes.end()), false, collector);
  // If the decoding ends no flight, the story and its seconds stay empty, and the flight is still
  // counted, with its phases and faults as missed.
  if (!collector.stories.empty()) t.story = collector.stories.front(), t.seconds = collector.seconds.front();
  return t;
}

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  std::uint64_t z = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  return z ^ (z >> 31);
}

// Gives the start of the first span of the phase, in seconds. A phase that was not told gets a
// time so far off that it fails the 90 s test, so callers need no separate case, and sayMisses
// prints it as told at -1000000000 s.
double startOf(const Told& t, analysis::Phase phase) {
  for (const analysis::PhaseSpan& s : t.story.phases.spans) {
    if (s.phase == phase) return t.seconds[s.first];
  }
  return -1e9;
}

// A true event without a channel is met by a finding of its kind on any channel; one with a
// channel needs both to agree.
bool found(const Told& t, const sim::TrueEvent& e) {
  for (const analysis::Finding& f : t.story.findings) {
    if (analysis::findingKindName(f.kind) == e.kind && (e.channel.empty() || f.channel == e.channel)) return true;
  }
  return false;
}

// Findings that no fault of the truth explains.
int unexplained(const Told& t) {
  int n = 0;
  for (const analysis::Finding& f : t.story.findings) {
    bool explained = false;
    for (const sim::TrueEvent& e : t.truth.events) {
      // A near miss explains nothing, so a finding of its kind still counts as extra. Two findings
      // that fit the same fault are both explained, as faults are not used up.
      explained = explained || (!e.nearMiss && e.kind == analysis::findingKindName(f.kind) &&
                                (e.channel.empty() || e.channel == f.channel));
    }
    n += !explained;
  }
  return n;
}

// Kept once for each kind of flight and once for all. Singles and twins have their own phase
// counts, and phaseStarts takes singles alone, so its shares are out of phaseFlights.
struct Tally {
  int flights = 0;
  int phaseFlights = 0, phasesRight = 0;  // singles: all five starts within 90 s
  int phaseStarts[5] = {}, phaseFlightsTwin = 0, phasesRightTwin = 0;
  int fuelFlights = 0, fuelRight = 0;
  int checksFlown = 0, checksRight = 0, checksCalledWithout = 0, flightsWithout = 0;
  int nearChecks = 0, nearChecksCalled = 0;
  int faults = 0, faultsFound = 0, nearOrClean = 0, findingsInNearOrClean = 0, extraInFaults = 0;
};

// The misses, each on a line of its own (indented, as the distractors' are).
void sayMisses(const Told& t, const char* kind, int k, int interval, bool twin) {
  const analysis::Phase phases[] = {analysis::Phase::Takeoff, analysis::Phase::Climb, analysis::Phase::Cruise,
                                    analysis::Phase::Descent, analysis::Phase::Landing};
  const char* names[] = {"takeoff", "climb", "cruise", "descent", "landing"};
  for (int p = 0; p < 5; ++p) {
    for (const auto& [name, row] : t.truth.phaseStarts) {
      // The truth is a row and becomes seconds through the interval: row 150 at 6 s is 900 s, so a
      // start told at 980 s passes and one at 995 s is printed.
      const double truth = static_cast<double>(row) * t.truth.interval, told = startOf(t, phases[p]);
      if (name == names[p] && std::fabs(told - truth) > 90) {
        std::printf("    %s %d (%d s%s): %s at %.0f s, told %.0f s\n", kind, k, interval, twin ? ", twin" : "", name.c_str(), truth, told);
      }
    }
  }
  // Checks and findings are printed whether they are right or not, unlike the phases above, so a
  // line here is not in itself a miss.
  for (const analysis::MagnetoCheck& m : t.story.checks) {
    std::printf("    %s %d (%d s%s): check at %.0f s %s %s\n", kind, k, interval, twin ? ", twin" : "", t.seconds[m.first()],
                std::string(analysis::magnetoVerdictName(m.verdict)).c_str(), m.cylinder.c_str());
  }
  for (const analysis::Finding& f : t.story.findings) {
    std::printf("    %s %d (%d s%s): finding %s\n", kind, k, interval, twin ? ", twin" : "", f.words.c_str());
  }
}

// Adds one flight to a tally. The caller runs it twice, on the kind's tally and on the overall
// one, so a new field needs no summing elsewhere.
void count(Tally& y, const Told& t, const sim::StoryPlan& plan, bool twin) {
  ++y.flights;
  const analysis::Phase phases[] = {analysis::Phase::Takeoff, analysis::Phase::Climb, analysis::Phase::Cruise,
                                    analysis::Phase::Descent, analysis::Phase::Landing};
  const char* names[] = {"takeoff", "climb", "cruise", "descent", "landing"};
  int right = 0;
  for (int k = 0; k < 5; ++k) {
    for (const auto& [name, row] : t.truth.phaseStarts) {
      if (name != names[k]) continue;
      const bool near = std::fabs(startOf(t, phases[k]) - static_cast<double>(row) * t.truth.interval) <= 90;
      // The flight is right only when all five names are met within 90 s, so a truth that lacks
      // one of them can never reach 5.
      right += near;
      if (!twin) y.phaseStarts[k] += near;
    }
  }
  (twin ? y.phaseFlightsTwin : y.phaseFlights) += 1;
  (twin ? y.phasesRightTwin : y.phasesRight) += right == 5;
  ++y.fuelFlights;
  // The margin goes with the truth: 20 units used allow 19.4 to 20.6. A story with no integrated
  // fuel counts as wrong, as the flight is already in fuelFlights.
  if (t.story.fuel.integrated && std::fabs(*t.story.fuel.integrated - t.truth.fuelUsed) <= 0.03 * t.truth.fuelUsed) ++y.fuelRight;
  bool magnetoFlown = false;
  for (const sim::TrueEvent& e : t.truth.events) {
    if (e.kind != "magneto") continue;
    magnetoFlown = true;
    // Picks out the magneto near misses, whose rise is too small to call: for them any check told
    // counts against the story, and they stay out of checksFlown. The plan's first event is looked
    // at last because front() needs a list that is not empty, and an event that is no near miss
    // stops the test before it.
    const bool tooSmall = e.nearMiss && e.verdict == "healthy" && plan.events.front() == sim::StoryEvent::Magneto;
    if (tooSmall) {
      ++y.nearChecks;
      y.nearChecksCalled += !t.story.checks.empty();
      continue;
    }
    ++y.checksFlown;
    // Looks for the first check with the right verdict and lets that one decide: checks with
    // another verdict are passed over, but if it names another cylinder the search still ends. So
    // a flown check adds at most 1 to checksRight.
    for (const analysis::MagnetoCheck& m : t.story.checks) {
      const bool verdict = analysis::magnetoVerdictName(m.verdict) == e.verdict;
      if (verdict && m.cylinder == e.channel) ++y.checksRight;
      if (verdict) break;
    }
  }
  if (!magnetoFlown) {
    ++y.flightsWithout;
    y.checksCalledWithout += static_cast<int>(t.story.checks.size());
  }
  bool anyFault = false;
  for (const sim::TrueEvent& e : t.truth.events) {
    // Magneto events are judged as checks above and do not count as faults here. A flight whose
    // only event is a magneto one therefore lands among the clean and near-miss flights, where
    // each finding counts against the story.
    if (e.nearMiss || e.kind == "magneto") continue;
    anyFault = true;
    ++y.faults;
    y.faultsFound += found(t, e);
  }
  if (anyFault) {
    y.extraInFaults += unexplained(t);
  } else {
    ++y.nearOrClean;
    y.findingsInNearOrClean += static_cast<int>(t.story.findings.size());
  }
}

double share(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }

}  // namespace

int runStoryBench(int perKind, std::uint64_t seed) {
  struct Kind {
    const char* name;
    std::vector<sim::StoryEvent> events;
    bool nearMiss;
  };
  // Starts with the clean flights; the loop then adds each of seven events twice, as the fault and
  // as its near miss, which makes 15 kinds.
  std::vector<Kind> kinds{{"clean", {}, false}};
  for (sim::StoryEvent e : {sim::StoryEvent::Magneto, sim::StoryEvent::DeadPlug, sim::StoryEvent::HotClimb,
                            sim::StoryEvent::FastCooling, sim::StoryEvent::ProbeDropout, sim::StoryEvent::LowOil,
                            sim::StoryEvent::FailingCharge}) {
    kinds.push_back({sim::storyEventName(e), {e}, false});
    kinds.push_back({sim::storyEventName(e), {e}, true});
  }
  std::printf("%-14s %-5s %7s %7s %7s %7s %8s %8s\n", "flights", "", "phases", "fuel", "checks", "faults", "findings", "extra");
  Tally all;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const Kind& kind = kinds[i];
    Tally y;
    for (int k = 0; k < perKind; ++k) {
      // The kind's place in the list is part of the seed, so a kind put in the middle changes the
      // flights of those after it. The step of 1000 keeps the kinds apart for up to 1000 flights
      // each.
      sim::Prng rng(mix(seed, i * 1000 + static_cast<std::uint64_t>(k)));
      sim::RealisticFileOptions file;
      file.seed = rng.next();
      file.interval = static_cast<std::uint16_t>(std::array<int, 4>{1, 2, 4, 6}[k % 4]);
      // Flights of 40 to 100 minutes, whatever the interval, but for 4000 rows at
      // most (a flight of 1 s records much longer runs past a flight's length).
      file.rows = std::min<std::size_t>(4000, static_cast<std::size_t>(rng.between(40, 100) * 60 / file.interval));
      const bool lowOil = !kind.events.empty() && kind.events.front() == sim::StoryEvent::LowOil;
      // Every fifth flight is a twin, except in the low oil kinds, which fly singles alone.
      file.twin = k % 5 == 4 && !lowOil;
      sim::StoryPlan plan{true, kind.events, kind.nearMiss};
      const Told t = tell(file, plan);
      count(y, t, plan, file.twin);
      count(all, t, plan, file.twin);
      sayMisses(t, kind.name, k, file.interval, file.twin);
    }
    // The phase share is of singles only, while the fuel share takes in the twins as well. The
    // flights' own lines, from sayMisses, come out above this row.
    std::printf("%-14s %-5s %6.1f%% %6.1f%% %3d/%-3d %3d/%-3d %8d %8d\n", kind.name, kind.nearMiss ? "near" : "",
                share(y.phasesRight, y.phaseFlights), share(y.fuelRight, y.fuelFlights), y.checksRight, y.checksFlown,
                y.faultsFound, y.faults, y.findingsInNearOrClean, y.extraInFaults);
    std::fflush(stdout);
  }
  std::printf("\nall %d flights:\n", all.flights);
  std::printf("  phase starts within 90 s, flights with RPM and MAP: %.1f %% of %d (goal: 90 %%); per phase:", share(all.phasesRight, all.phaseFlights), all.phaseFlights);
  const char* names[] = {"takeoff", "climb", "cruise", "descent", "landing"};
  for (int k = 0; k < 5; ++k) std::printf(" %s %.1f %%", names[k], share(all.phaseStarts[k], all.phaseFlights));
  std::printf("\n  phase starts within 90 s, twins (estimated): %.1f %% of %d\n", share(all.phasesRightTwin, all.phaseFlightsTwin), all.phaseFlightsTwin);
  std::printf("  fuel used within 3 %%: %.1f %% of %d (goal: 95 %%)\n", share(all.fuelRight, all.fuelFlights), all.fuelFlights);
  std::printf("  magneto checks with the right verdict (and cylinder): %.1f %% of %d (goal: 90 %%)\n", share(all.checksRight, all.checksFlown), all.checksFlown);
  std::printf("  checks called in flights that fly none: %d in %d (goal: at most 1 in 100); in flights of rises too small: %d in %d\n",
              all.checksCalledWithout, all.flightsWithout, all.nearChecksCalled, all.nearChecks);
  std::printf("  faults found with the right kind and channel: %.1f %% of %d (goal: 90 %%)\n", share(all.faultsFound, all.faults), all.faults);
  std::printf("  findings in clean or near-miss flights: %d in %d (goal: at most 2 in 100); findings beside the faults: %d\n",
              all.findingsInNearOrClean, all.nearOrClean, all.extraInFaults);
  std::printf("\nphases: all five starts within 90 s (singles); checks: right/flown; faults: found/flown;\n"
              "findings: in flights with no fault; extra: findings no fault explains in flights with one.\n");
  // The goals are printed for comparison and do not affect the result, so a script has to read the
  // figures and not the exit status.
  return 0;
}
