// torvix-analysis-bench: a seeded Monte Carlo of mixture sweeps. Each
// flight is made by the simulator with a known truth, written as a data
// file, decoded and analysed as torvix-report does, and the sweeps found
// are set beside the legs flown.
//   torvix-analysis-bench sweeps [FLIGHTS_PER_CELL [SEED]]
//   torvix-analysis-bench distractors [FLIGHTS_PER_KIND [SEED]]
//   torvix-analysis-bench story [FLIGHTS_PER_KIND [SEED]] (story_bench.cpp)
//   torvix-analysis-bench interval [CASES_PER_SIZE [SEED]] (the spread's interval alone)
//   torvix-analysis-bench time FILE
// With BENCH_MISSES set, the sweeps mode prints each leg flown and not
// found beside the legs looked at; with BENCH_SIDES, each spread beside
// the truth and on which side of its interval the truth lies; with
// BENCH_PEAKS, each cylinder's peak beside its truth, error, lag and the
// seconds its fit spans; with
// BENCH_PAIRS, each cylinder's peak from a pair beside its truth.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "analysis/spread.h"
#include "decoder/in_memory_decoding.h"
#include "report/flight_collector.h"
#include "report/report_page.h"
#include "report/report_run.h"
#include "report/story_section.h"
#include "report/sweep_section.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"
#include "sim/sweeps.h"
#include "story_bench.h"

namespace {

using namespace torvix;

// Carries one simulated flight from its making to its judging: the truth the simulator noted, the
// report's run over the encoded file, and a copy of the rows as flown. The truth's legs and the
// sweeps found are both given as row numbers, which is what lets them be set against each other,
// so the rows must keep their numbering through the encoding and decoding.
struct Made {
  std::vector<sim::FlightTruth> truth;
  report::ReportRun run;
  sim::Flight flight;
};

// Takes the options by value because it overwrites the flight count, the row count and the cruise
// hook. The truth is caught in the hook while realisticDataFile builds the flight, then the data
// is turned to bytes and decoded, so the analysis sees what the file format keeps and not the
// simulator's own values.
Made makeAndAnalyse(sim::RealisticFileOptions file, const sim::SweepPlan& plan) {
  Made m;
  file.flights = 1;
  // Sized so that the sweeps fit in the cruise: the seconds the plan needs become rows, which are
  // then 55 % of the flight, with 40 rows to spare. A plan of 3300 s at 6 s a row needs 550 rows,
  // so the flight gets 1000 + 40.
  file.rows = static_cast<std::size_t>(sim::cruiseSecondsFor(plan) / file.interval / 0.55) + 40;
  // The hook holds m by reference, so it may run only while this function does. It must have run
  // by the time the callers read truth.front().
  file.shapeCruise = [&](sim::Flight& f, std::size_t first, std::size_t end, std::uint64_t seed) {
    m.truth.push_back(sim::applySweeps(f, first, end, seed, plan));
  };
  const sim::DataFile data = sim::realisticDataFile(file);
  m.flight = std::get<sim::Flight>(data.flights.front());
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(data);
  m.run = report::decodeForReport("BENCH.DAT", std::string(bytes.begin(), bytes.end()), false, {});
  return m;
}

// Walks back from the row asked for to the last one that names the label, so a row without the
// label takes the earlier value. A label that is there but holds no value ends the walk with NAN
// and does not fall through to an older reading.
double rowValue(const sim::Flight& f, std::size_t row, const std::string& label) {
  for (std::size_t r = row + 1; r-- > 0;) {
    const auto it = f.rows[r].find(label);
    if (it != f.rows[r].end()) return it->second ? *it->second : NAN;
  }
  return NAN;
}

// What the open tools read: over the leg as flown, each cylinder's peak at
// the fuel flow of its hottest sample.
double naiveSpread(const sim::Flight& f, const sim::TrueLeg& leg) {
  // A twin's flow is kept per engine, so the label becomes LFF for engine 0 and RFF otherwise; a
  // single has plain FF.
  const std::string ff = (f.engines == sim::Engines::Twin ? (leg.engine == 0 ? "L" : "R") : std::string()) + "FF";
  double lowest = 1e9, highest = -1e9;
  for (const std::string& channel : leg.channels) {
    double hottest = -1e9, at = 0;
    for (std::size_t r = leg.firstRow; r <= leg.lastRow && r < f.rows.size(); ++r) {
      const double v = rowValue(f, r, channel);
      // The comparison is strict, so of equal readings the first one sets the flow, and a NAN
      // reading never wins because comparing with it is false. The flow is held in tenths here, so
      // 123 gives 12.3 GPH.
      if (v > hottest) hottest = v, at = rowValue(f, r, ff) / 10.0;
    }
    lowest = std::min(lowest, at), highest = std::max(highest, at);
  }
  return highest - lowest;
}

// Gives the first sweep in the same direction that covers at least half of the leg's rows, or
// null. For a leg of rows 100 to 199, a sweep of 150 to 260 shares 50 rows and matches, since 50 *
// 2 >= 100; one from 151 shares 49 and does not. The pointer leads into s, so s must outlive its
// use.
const analysis::Sweep* matchOf(const report::FlightSweeps& s, const sim::TrueLeg& leg) {
  for (const analysis::Sweep& sweep : s.analysis.sweeps) {
    const std::size_t from = std::max(sweep.first, leg.firstRow), to = std::min(sweep.last, leg.lastRow);
    // The from > to test has to come before the subtraction below: the row numbers are unsigned,
    // and ranges that do not meet would wrap round to a huge overlap.
    if (from > to || sweep.leaner != leg.leaner) continue;
    if ((to - from + 1) * 2 >= leg.lastRow - leg.firstRow + 1) return &sweep;
  }
  return nullptr;
}

enum class Category { Balanced, Acceptable, TooWide };
// The limits belong to the tighter category: 0.5 is still balanced and 1.0 still acceptable. The
// distances in count are measured from the same two limits, so they have to change together.
Category categoryOf(double spread) {
  return spread <= 0.5 ? Category::Balanced : spread <= 1.0 ? Category::Acceptable : Category::TooWide;
}
// A borderline verdict agrees with no category, so count has to take it out before it asks here,
// or it would be tallied as wrong.
bool saysCategory(analysis::Verdict v, Category c) {
  return (v == analysis::Verdict::Balanced && c == Category::Balanced) ||
         (v == analysis::Verdict::Acceptable && c == Category::Acceptable) ||
         (v == analysis::Verdict::TooWide && c == Category::TooWide);
}

// The tallies of one row of the sweeps table. They narrow step by step: flown, then found, then
// withSpread, and covered, far and near are counted among those with a spread. The naive errors
// are taken over all legs flown, while errors and halfWidths hold one entry for each leg with a
// spread.
struct Cell {
  int flown = 0, found = 0, withSpread = 0, covered = 0;
  int far = 0, farWrong = 0, farBorderline = 0, near = 0, nearBorderline = 0;
  std::vector<double> errors, naiveErrors, halfWidths;
  double legSeconds = 0;
};

// An empty whole gives 0 rather than a division by zero, so a printed 0.0 % can also mean that
// there was nothing to count.
double share(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }
double within(const std::vector<double>& e, double limit) {
  return share(static_cast<int>(std::count_if(e.begin(), e.end(), [&](double x) { return x <= limit; })), static_cast<int>(e.size()));
}
// Takes its own copy because it sorts, and picks the nearest rank with no interpolation. Of 20
// errors, the 0.95 quantile is at 0.95 * 19 + 0.5 = 18.55, so index 18; of 4, the median is index
// 2, the upper of the middle two. With no values it gives NAN.
double quantile(std::vector<double> e, double q) {
  if (e.empty()) return NAN;
  std::sort(e.begin(), e.end());
  return e[static_cast<std::size_t>(q * static_cast<double>(e.size() - 1) + 0.5)];
}

// Sets each sweep leg of the truth against what the report found and adds the outcome to the cell.
// The printing that the environment variables switch on changes none of the tallies.
void count(Cell& cell, const Made& m) {
  const report::FlightSweeps& found = m.run.data.flights.front().sweeps;
  for (const sim::TrueLeg& leg : m.truth.front().legs) {
    if (leg.kind != "sweep") continue;
    ++cell.flown;
    cell.legSeconds += (leg.lastRow - leg.firstRow) * m.truth.front().interval;
    // Noted before the match is looked for, so the simple reading is judged on all the legs flown,
    // also those the analysis missed.
    cell.naiveErrors.push_back(std::fabs(naiveSpread(m.flight, leg) - leg.spreadGph));
    const analysis::Sweep* s = matchOf(found, leg);
    if (!s && std::getenv("BENCH_MISSES")) {
      std::printf("  missed rows %zu-%zu %s:", leg.firstRow, leg.lastRow, leg.leaner ? "leaner" : "richer");
      for (const analysis::Sweep& w : found.analysis.sweeps) std::printf(" sweep %zu-%zu", w.first, w.last);
      for (const analysis::RefusedLeg& r : found.analysis.refused) std::printf(" %s %zu-%zu", std::string(analysis::refusalName(r.reason)).c_str(), r.first, r.last);
      std::printf("\n");
    }
    if (!s) continue;
    ++cell.found;
    if (std::getenv("BENCH_PEAKS")) {
      const double seconds = (s->last - s->first) * m.truth.front().interval;
      // Pace is in GPH per second here, unlike the plan's GPH per minute. The floor of one second
      // keeps a sweep of a single row from dividing by zero.
      const double pace = std::fabs(s->fuelFlowTo - s->fuelFlowFrom) / std::max(seconds, 1.0);
      for (std::size_t c = 0; c < s->cylinders.size() && c < leg.peakGph.size(); ++c) {
        // The drift figure below turns a slope in time into a shift of the peak: divided by the
        // pace it is a slope per GPH, and a parabola with leading term a moves its top by that
        // slope over 2|a|. A deviation of 0.01 per second at 0.02 GPH per second with a = -50
        // gives 0.01 / (2 * 50 * 0.02) = 0.005 GPH. A fit that does not open downwards has no top
        // to move, hence the test for a < 0.
        const analysis::PeakFit& fit = s->cylinders[c].fit;
        // The drift's part of the standard error, as the analysis allows it.
        const double drift = fit.a < 0 && std::isfinite(s->driftSlopeVariance) ? std::sqrt(s->driftSlopeVariance) / (2 * -fit.a * pace) : 0.0;
        std::printf("  peak %s %s pace %.4f lag %.1f truth %.3f found %.3f se %.3f n %zu bracketed %d spread %.3f drift %.3f span %.0f\n",
                    leg.leaner ? "leaner" : "richer", s->pair ? "pair" : "single", pace, leg.lagSeconds[c], leg.peakGph[c],
                    fit.fuelFlow, fit.standardError, fit.samples, fit.bracketed ? 1 : 0, leg.spreadGph, drift, (fit.to - fit.from) / std::max(pace, 1e-9));
      }
    }
    // Entered from the richer half alone, so a pair is printed once; its pair index leads to the
    // leaner half in the same list of sweeps.
    if (std::getenv("BENCH_PAIRS") && s->pair && !s->leaner) {
      const analysis::Sweep& lean = found.analysis.sweeps[*s->pair];
      for (std::size_t c = 0; c < s->cylinders.size() && c < lean.cylinders.size() && c < leg.peakGph.size(); ++c) {
        const analysis::PeakFit& a = lean.cylinders[c].fit;
        const analysis::PeakFit& b = s->cylinders[c].fit;
        // The lag moves the peak to a lower flow while leaning and to a higher one while
        // richening, so the mean cancels what the two share, and half the difference shows it.
        // Peaks of 11.8 leaner and 12.2 richer give a mean of 12.0 and a shift of 0.2.
        std::printf("  pairpeak lag %.1f truth %.3f mean %.3f shift %.3f se %.3f %.3f n %zu %zu spread %.3f\n", leg.lagSeconds[c],
                    leg.peakGph[c], (a.fuelFlow + b.fuelFlow) / 2, (b.fuelFlow - a.fuelFlow) / 2, a.standardError, b.standardError,
                    a.samples, b.samples, leg.spreadGph);
      }
    }
    // A sweep without a spread still counts as found, but leaves the error, cover and verdict
    // columns alone, so those speak of the stated spreads and not of all legs.
    if (!s->spread) continue;
    ++cell.withSpread;
    const analysis::Spread& sp = *s->spread;
    cell.errors.push_back(std::fabs(sp.value - leg.spreadGph));
    cell.halfWidths.push_back((sp.high - sp.low) / 2);
    if (sp.low <= leg.spreadGph && leg.spreadGph <= sp.high) ++cell.covered;
    if (std::getenv("BENCH_SIDES")) std::printf("  side %s %.3f %.3f %.3f %.3f\n", leg.spreadGph < sp.low ? "below" : leg.spreadGph > sp.high ? "above" : "in", leg.spreadGph, sp.value, sp.low, sp.high);
    // The distance to the nearer category limit decides how the verdict is judged. A truth of 0.7
    // is 0.2 from 0.5 and counts as far, where a definite verdict is expected; 0.6 is 0.1 away and
    // counts as near, where only the borderline answers are tallied.
    const double distance = std::min(std::fabs(leg.spreadGph - 0.5), std::fabs(leg.spreadGph - 1.0));
    if (distance >= 0.15) {
      ++cell.far;
      if (sp.verdict == analysis::Verdict::Borderline) ++cell.farBorderline;
      else if (!saysCategory(sp.verdict, categoryOf(leg.spreadGph))) ++cell.farWrong;
    } else {
      ++cell.near;
      if (sp.verdict == analysis::Verdict::Borderline) ++cell.nearBorderline;
    }
  }
}

// Turns the user's seed and a case number into the seed of one flight. The same pair gives the
// same flight on each run, and the shifts and multiplications spread a small step in the case
// number over the whole word. The arithmetic is unsigned, so its overflow wraps by definition. A
// changed constant gives other flights, and results from before and after no longer compare.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  std::uint64_t z = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  return z ^ (z >> 31);
}

struct Noise {
  const char* name;
  double noiseF, driftF, lagLow, lagHigh;
  int lagSpread;
};

// Runs perCell flights for each mix of noise, direction, pace and interval, and prints a line as
// each cell ends. The goals are printed beside the results for the reader and are not enforced:
// the return is 0 whatever the rates.
int runSweeps(int perCell, std::uint64_t seed) {
  const int intervals[] = {1, 2, 4, 6};
  const double paces[] = {0.5, 1.0, 2.0};
  const Noise noises[] = {{"usual", 2, 0, 4, 8, 20}, {"noisy", 5, 5, 10, 18, 40}};
  std::printf("%-3s %-4s %-5s %-4s %5s %4s %6s %6s %6s %5s | %6s %6s %6s | %5s %5s | %5s %5s %5s | %6s %6s\n", "s", "gpm",
              "noise", "back", "legs", "min", "found", "spread", "cover", "half", "<=.15", "<=.2", "<=.3", "med", "p95", "wrong",
              "bordr", "nearB", "naive.2", "nmed");
  std::printf("%s\n", std::string(128, '-').c_str());
  Cell all;  // every cell's legs together: the goals that are not per cell
  for (const Noise& noise : noises) {
    for (int back = 0; back < 2; ++back) {
      for (double pace : paces) {
        for (int interval : intervals) {
          Cell cell;
          for (int k = 0; k < perCell; ++k) {
            sim::Prng rng(mix(seed, static_cast<std::uint64_t>(interval * 1000 + pace * 100 + back * 10 + k) ^
                                        (noise.noiseF > 3 ? 0xABCDull : 0)));
            sim::RealisticFileOptions file;
            // The order of the draws is part of the case: the flight's seed first, then the step
            // for odd k, the spread and the lag. A draw added or moved in between changes the
            // flights that a given seed stands for.
            file.seed = rng.next();
            file.interval = static_cast<std::uint16_t>(interval);
            file.turbo = false;
            sim::SweepPlan plan;
            plan.sweeps = 2;
            plan.gphPerMinute = pace;
            plan.richenBack = back == 1;
            // Odd flights get a stepped fuel flow and even ones a step of 0, so both kinds share
            // each cell. The ?: also means that even flights make one draw fewer.
            plan.stepGph = k % 2 ? 0.1 + 0.1 * rng.between(0, 2) : 0;
            // Reaches over both category limits, so that each verdict has truths to meet: a unit
            // draw of 0.2 gives 0.4, balanced, 0.4 gives 0.7, acceptable, and 0.8 gives 1.3, too
            // wide.
            plan.spreadGph = 0.1 + 1.5 * rng.unit();
            plan.noiseF = noise.noiseF;
            plan.driftF = noise.driftF;
            plan.lagSeconds = noise.lagLow + (noise.lagHigh - noise.lagLow) * rng.unit();
            plan.lagSpreadPercent = noise.lagSpread;
            count(cell, makeAndAnalyse(file, plan));
          }
          std::printf("%-3d %-4.1f %-5s %-4s %5d %4.1f %5.1f%% %5.1f%% %5.1f%% %5.3f | %5.1f%% %5.1f%% %5.1f%% | %5.3f %5.3f | %4.1f%% %4.1f%% %4.1f%% | %5.1f%% %6.3f\n",
                      interval, pace, noise.name, back ? "yes" : "no", cell.flown, cell.legSeconds / cell.flown / 60,
                      share(cell.found, cell.flown), share(cell.withSpread, cell.flown), share(cell.covered, cell.withSpread), quantile(cell.halfWidths, 0.5),
                      within(cell.errors, 0.15), within(cell.errors, 0.2), within(cell.errors, 0.3), quantile(cell.errors, 0.5), quantile(cell.errors, 0.95),
                      share(cell.farWrong, cell.far), share(cell.farBorderline, cell.far), share(cell.nearBorderline, cell.near),
                      within(cell.naiveErrors, 0.2), quantile(cell.naiveErrors, 0.5));
          // A long run into a pipe or file would otherwise hold the finished lines back in the
          // buffer.
          std::fflush(stdout);
          // Only the counts that the closing line needs are carried over; the lists of errors stay
          // with their cell, so a new overall quantile would need them added here.
          all.flown += cell.flown, all.found += cell.found, all.withSpread += cell.withSpread, all.covered += cell.covered;
          all.far += cell.far, all.farWrong += cell.farWrong, all.farBorderline += cell.farBorderline;
        }
      }
    }
  }
  std::printf("\nall cells: %d sweeps flown, %.1f %% found, %.1f %% covered; of the %d truths at least 0.15 from 0.5 and 1.0, "
              "%.1f %% wrong and %.1f %% borderline\n",
              all.flown, share(all.found, all.flown), share(all.covered, all.withSpread), all.far, share(all.farWrong, all.far),
              share(all.farBorderline, all.far));
  std::printf("\nlegs: sweeps flown; min: their mean length; found: matched by a sweep; spread: found with a spread;\n"
              "cover: truth inside the 90 %% interval; half: its median half-width; <=x: spread within x GPH of the truth; med, p95: the error's median\n"
              "and 95th percentile; wrong/bordr: verdicts of truths at least 0.15 from 0.5 and 1.0;\n"
              "nearB: borderline said of truths nearer; naive.2: the hottest sample's reading within 0.2; nmed: its median error.\n");
  return 0;
}

// Flies manoeuvres that could be taken for a sweep and counts every sweep the analysis reports as
// a false call, with no look at the truth. The legs flown are printed beside a call so that its
// cause can be seen.
int runDistractors(int perKind, std::uint64_t seed) {
  const sim::Distractor kinds[] = {sim::Distractor::Power, sim::Distractor::RichOfPeak, sim::Distractor::Climb,
                                   sim::Distractor::Descent, sim::Distractor::Magneto, sim::Distractor::Fast};
  int flights = 0, called = 0;
  std::map<std::string, int> reasons;
  for (sim::Distractor kind : kinds) {
    int calledOfKind = 0;
    for (int k = 0; k < perKind; ++k) {
      sim::Prng rng(mix(seed, static_cast<std::uint64_t>(kind) * 100 + k));
      sim::RealisticFileOptions file;
      file.seed = rng.next();
      // Interval, noise and engine count all follow from k, and the pattern repeats after 20
      // flights. Twins come at k = 4, 9, 14 and 19, with 1, 2, 4 and 6 s, so the default of 20
      // flights tries a twin once at each interval. Odd k, the noisier flights, are those at 2 and
      // 6 s.
      file.interval = static_cast<std::uint16_t>(std::array<int, 4>{1, 2, 4, 6}[k % 4]);
      file.twin = k % 5 == 4;
      sim::SweepPlan plan;
      plan.distractors = {kind};
      plan.noiseF = k % 2 ? 5 : 2;
      plan.driftF = k % 2 ? 5 : 0;
      const Made m = makeAndAnalyse(file, plan);
      const report::FlightSweeps& s = m.run.data.flights.front().sweeps;
      calledOfKind += static_cast<int>(s.analysis.sweeps.size());
      // Walks by index because sweepTimes runs parallel to the analysed sweeps: entry i holds the
      // printed times of sweep i.
      for (std::size_t i = 0; i < s.analysis.sweeps.size(); ++i) {
        const analysis::Sweep& w = s.analysis.sweeps[i];
        std::printf("  called: %s flight %d (%d s%s): %s to %s, %.1f to %.1f, grade %c\n", sim::distractorName(kind), k,
                    file.interval, file.twin ? ", twin" : "", s.sweepTimes[i].start.c_str(), s.sweepTimes[i].end.c_str(),
                    w.fuelFlowFrom, w.fuelFlowTo, w.grade);
        for (const sim::TrueLeg& leg : m.truth.front().legs) {
          std::printf("    flown: %s rows %zu to %zu (%s)\n", leg.kind.c_str(), leg.firstRow, leg.lastRow, leg.leaner ? "leaner" : "richer");
        }
        std::printf("    called rows %zu to %zu, rows %zu\n", w.first, w.last, m.flight.rows.size());
      }
      // Refusals are gathered over all kinds by name, so the closing line shows which rule turned
      // legs away, in the map's alphabetical order.
      for (const analysis::RefusedLeg& r : s.analysis.refused) ++reasons[std::string(analysis::refusalName(r.reason))];
      ++flights;
    }
    std::printf("%-8s %3d flights, %d legs called sweeps\n", sim::distractorName(kind), perKind, calledOfKind);
    called += calledOfKind;
  }
  std::printf("all      %3d flights, %d legs called sweeps (goal: at most 1 in 50 flights)\nrefusals:", flights, called);
  for (const auto& [reason, n] : reasons) std::printf(" %s %d", reason.c_str(), n);
  std::printf("\n");
  return 0;
}

// The report's own work on a file, and the part of it the analysis takes
// (the sweeps and the story).
class TimingCollector : public report::FlightCollector {
 public:
  // Keeps its own reference to the report data that the base class fills, so that data must
  // outlive the collector.
  TimingCollector(const report::LimitOverrides& o, report::ReportData& d) : FlightCollector(o, d), data_(d) {}
  double analysisSeconds = 0, storySeconds = 0;  // both analyses; the story's part

 protected:
  // The base class does the report's own work first, outside the timed stretch; the same analysis
  // is then run again on the same series under the clock. Several flights in a file add up.
  void flightEnded(const report::FlightSeries& series, const FlightDataTroubles& troubles) override {
    FlightCollector::flightEnded(series, troubles);
    const auto start = std::chrono::steady_clock::now();
    const analysis::FlightInput input = report::analysisInputOf(series, data_);
    const report::FlightSweeps again = report::sweepsOfFlight(input, series, data_);
    // Splits the timed stretch: the story needs the sweeps, so it comes second, and its seconds
    // are a part of analysisSeconds and not an addition to it.
    const auto between = std::chrono::steady_clock::now();
    const report::FlightStoryReport story = report::storyOfFlight(input, series, data_, again);
    const auto end = std::chrono::steady_clock::now();
    analysisSeconds += std::chrono::duration<double>(end - start).count();
    storySeconds += std::chrono::duration<double>(end - between).count();
  }

 private:
  report::ReportData& data_;
};

// The file is read before the clock starts, so the figure leaves out the disk but takes in
// decoding, analysis and the writing of both the page and the JSON.
int runTime(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto start = std::chrono::steady_clock::now();
  report::ReportData data;
  report::LimitOverrides overrides;
  TimingCollector collector(overrides, data);
  decodeInMemory(path, std::move(bytes), false, collector);
  const std::string html = report::reportHtml(data), json = report::reportJson(data);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The analysis ran twice: once in the report, once timed alone.
  const double report = wall - collector.analysisSeconds, without = report - collector.analysisSeconds;
  std::printf("%s: report %.2f s, of which the analysis %.3f s (the story %.3f s): %.1f %% on top of the rest (goal: at most 25 %%)\n",
              path.c_str(), report, collector.analysisSeconds, collector.storySeconds,
              100.0 * collector.analysisSeconds / without);
  // Becomes the exit status: 1 if either output came out empty, else 0. The goal printed above
  // plays no part in it.
  return html.empty() || json.empty();
}

// The interval method alone, with errors of known size: k true peaks of a
// chosen spread, each read with a near-normal error of its stated standard
// error, and how often the 90 % interval holds the true spread.
int runInterval(int perCase, std::uint64_t seed) {
  using torvix::analysis::NormalDraws;
  using torvix::analysis::PeakEstimate;
  // One generator serves all the cases in turn, so a changed list of spreads, errors or sizes also
  // changes the draws of the cases after it.
  NormalDraws draws(seed);
  int all = 0, allHeld = 0;
  for (const double spread : {0.1, 0.3, 0.6, 1.0, 1.6}) {
    for (const double error : {0.01, 0.03, 0.08}) {
      for (const bool unequal : {false, true}) {
        int held = 0, cases = 0;
        double width = 0;
        for (std::size_t peaks = 4; peaks <= 6; ++peaks) {
          for (int c = 0; c < perCase; ++c) {
            std::vector<PeakEstimate> read(peaks);
            for (std::size_t i = 0; i < peaks; ++i) {
              // The ends of the spread, the rest evenly between.
              const double truth = spread * static_cast<double>(i) / static_cast<double>(peaks - 1);
              // Unequal errors cycle through 0.4, 1.0 and 1.6 times the stated one: an error of
              // 0.03 gives 0.012, 0.030 and 0.048, then 0.012 again for the fourth peak.
              const double se = error * (unequal ? 0.4 + 1.2 * static_cast<double>(i % 3) / 2.0 : 1.0);
              // The peak is given the very standard error its reading was drawn with, so a miss
              // here speaks of the interval method and not of a badly judged error.
              read[i] = {truth + se * draws.next(), se};
            }
            const torvix::analysis::Spread s =
                torvix::analysis::spreadOf(read, torvix::analysis::FuelUnit::Gph, seed * 1000003 + static_cast<std::uint64_t>(c));
            // The comparison adds 1 or 0. Both ends belong to the interval, as in the sweeps mode.
            held += s.low <= spread && spread <= s.high;
            width += s.high - s.low;
            ++cases;
          }
        }
        all += cases, allHeld += held;
        std::printf("spread %.1f error %.2f %s: %.1f %% held, mean width %.3f\n", spread, error,
                    unequal ? "unequal" : "equal  ", 100.0 * held / cases, width / cases);
      }
    }
  }
  std::printf("all: %.1f %% held\n", 100.0 * allHeld / all);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // Read before the mode is known, so in time mode this turns the file's name into a number that
  // goes unused. Text that is no number gives 0, which leaves the loops over flights with nothing
  // to do.
  const int n = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (mode == "sweeps") return runSweeps(n, seed);
  if (mode == "interval") return runInterval(n, seed);
  if (mode == "distractors") return runDistractors(n, seed);
  if (mode == "story") return runStoryBench(n, seed);
  // Without a file name the time mode falls through to the usage line and the exit status 2, as an
  // unknown mode does.
  if (mode == "time" && argc > 2) return runTime(argv[2]);
  std::fprintf(stderr, "usage: torvix-analysis-bench sweeps|distractors|story|interval [N [SEED]] | time FILE\n");
  return 2;
}
