// A few of the analysis bench's story cases as tests: simulated flights with
// their phases at known times and one event each, told as torvix-report
// does, against what the simulator says they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/story.h"
#include "decoder/in_memory_decoding.h"
#include "report/flight_collector.h"
#include "report/story_section.h"
#include "report/sweep_section.h"
#include "sim/data_file_builder.h"
#include "sim/story_events.h"

namespace torvix::report {
namespace {

// Runs the story analysis on the decoded series as soon as a flight ends and keeps the result for
// the test to read. A later flight would overwrite it, so the files here hold one flight each. The
// ReportData is held by reference and must outlive the collector.
class StoryCollector : public FlightCollector {
 public:
  StoryCollector(const LimitOverrides& o, ReportData& d) : FlightCollector(o, d), data_(d) {}
  analysis::FlightStory story;
  // The time of each input row, copied out because the input itself is gone when flightEnded
  // returns. A phase span's row number indexes it.
  std::vector<double> seconds;

 protected:
  void flightEnded(const FlightSeries& series, const FlightDataTroubles&) override {
    const analysis::FlightInput input = analysisInputOf(series, data_);
    // The sweeps are worked out first, since the story takes their analysis as an input. The
    // thresholds need to know whether the engine reads in Celsius, which only the input tells.
    story = analysis::storyOf(input, sweepsOfFlight(input, series, data_).analysis, findingLimitsOf(data_, input.engineCelsius));
    seconds = input.seconds;
  }

 private:
  ReportData& data_;
};

// The table names its fields, and designated initializers must follow the order of declaration, so
// moving a field here means reordering the cases too.
struct Case {
  const char* name;
  std::vector<sim::StoryEvent> events;
  // The event is flown too weakly to count, so such a case expects neither a finding nor a magneto
  // check.
  bool nearMiss = false;
  std::uint16_t interval = 6;
  bool twin = false;
  const char* finding = nullptr;   // the one finding expected; none: no finding
  const char* verdict = nullptr;   // the one magneto check's; none: no check
};

// Each case builds a flight with a planned event, decodes it and compares the story with the truth
// the simulator handed back: phases, fuel, magneto checks, then findings.
TEST(StoryTruth, SimulatedFlightsAreToldAsTheyWereFlown) {
  using E = sim::StoryEvent;
  const Case cases[] = {
      {.name = "clean", .events = {}},
      {.name = "clean twin", .events = {}, .interval = 2, .twin = true},
      {.name = "healthy magneto", .events = {E::Magneto}, .interval = 2, .verdict = "healthy"},
      {.name = "dead plug", .events = {E::DeadPlug}, .verdict = "misfire"},
      {.name = "rises too small", .events = {E::Magneto}, .nearMiss = true},
      {.name = "hot climb", .events = {E::HotClimb}, .interval = 4, .finding = "high_cht"},
      {.name = "warm climb", .events = {E::HotClimb}, .nearMiss = true},
      {.name = "fast cooling", .events = {E::FastCooling}, .finding = "shock_cooling"},
      {.name = "probe out", .events = {E::ProbeDropout}, .interval = 1, .finding = "probe"},
      {.name = "low oil", .events = {E::LowOil}, .finding = "oil_pressure"},
      {.name = "oil a little low", .events = {E::LowOil}, .nearMiss = true},
      {.name = "failing charge", .events = {E::FailingCharge}, .interval = 2, .twin = true, .finding = "charging"},
      {.name = "sagging charge", .events = {E::FailingCharge}, .nearMiss = true},
  };
  std::uint64_t seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::RealisticFileOptions file;
    // Counted up before use, so the first case flies with seed 101. A case put in the middle
    // changes the seeds, and so the flights, of those after it.
    file.seed = ++seed;
    file.flights = 1;
    file.interval = c.interval;
    file.twin = c.twin;
    // At an interval of 6 seconds this is 600 rows, at 2 seconds 1800, so that the flight lasts
    // the same in each case.
    file.rows = 3600u / c.interval;  // an hour
    sim::StoryTruth truth;
    const sim::StoryPlan plan{true, c.events, c.nearMiss};
    // The truth is filled through this reference while the file is being made, so it may be read
    // only after the build below.
    file.shapeFlight = [&](sim::Flight& f, const sim::PhaseRows& p, std::uint64_t s) { truth = sim::applyStory(f, p, s, plan); };
    const std::vector<std::uint8_t> bytes = sim::buildDataFile(sim::realisticDataFile(file));
    ReportData data;
    const LimitOverrides overrides{};
    StoryCollector collector(overrides, data);
    decodeInMemory("STORY.DAT", std::string(bytes.begin(), bytes.end()), false, collector);
    const analysis::FlightStory& s = collector.story;

    EXPECT_EQ(s.phases.estimated, c.twin);
    for (const auto& [name, row] : truth.phaseStarts) {
      if (name == "taxi" || name == "runup") continue;
      // A time no flight can have: a phase missing from the story then fails the comparison below
      // instead of passing as time 0.
      double told = -1e9;
      for (const analysis::PhaseSpan& p : s.phases.spans) {
        if (analysis::phaseName(p.phase) == name) {
          // Only the first span of a phase counts, as the truth holds where the phase starts.
          told = collector.seconds[p.first];
          break;
        }
      }
      // The truth gives a row, the story a time. Row 100 at 6 seconds is 600 s, and 510 to 690 s
      // would be accepted.
      EXPECT_NEAR(told, static_cast<double>(row) * c.interval, 90) << name;
    }
    ASSERT_TRUE(s.fuel.integrated);
    // Three per cent either way: for 10 used, 9.7 to 10.3 passes.
    EXPECT_NEAR(*s.fuel.integrated, truth.fuelUsed, 0.03 * truth.fuelUsed);

    if (c.verdict) {
      ASSERT_EQ(s.checks.size(), 1u);
      EXPECT_EQ(analysis::magnetoVerdictName(s.checks[0].verdict), c.verdict);
      EXPECT_EQ(s.checks[0].cylinder, truth.events.at(0).channel);
    } else {
      EXPECT_TRUE(s.checks.empty());
    }
    // One finding for each fault the flight holds: the planned one, and a
    // drop-out of the realistic flight's own, which some seeds have.
    std::vector<const sim::TrueEvent*> faults;
    // Near misses and magneto checks are in the truth as well, but must not lead to a finding, so
    // they are left out of the count.
    for (const sim::TrueEvent& e : truth.events) {
      if (!e.nearMiss && e.kind != "magneto") faults.push_back(&e);
    }
    const auto planned = std::count_if(faults.begin(), faults.end(), [](const sim::TrueEvent* e) { return e->planned; });
    // Checks the table against the simulator: a case naming a finding must really have one planned
    // fault, and the others none.
    EXPECT_EQ(planned, c.finding ? 1 : 0);
    for (const sim::TrueEvent* e : faults) {
      if (e->planned) {
        EXPECT_EQ(e->kind, c.finding);
      }
    }
    // Equal counts keep out findings the flight gives no cause for, and the loop below then looks
    // for each fault by kind and channel.
    ASSERT_EQ(s.findings.size(), faults.size()) << s.words;
    for (const sim::TrueEvent* e : faults) {
      const bool found = std::any_of(s.findings.begin(), s.findings.end(), [&](const analysis::Finding& f) {
        // A fault without a channel is matched by its kind alone.
        return analysis::findingKindName(f.kind) == e->kind && (e->channel.empty() || f.channel == e->channel);
      });
      EXPECT_TRUE(found) << e->kind << " " << e->channel << ": " << s.words;
    }
    EXPECT_FALSE(s.words.empty());
  }
}

// The bytes are made once and decoded twice, each time with a new ReportData and collector, so
// nothing can carry over from the first telling.
TEST(StoryTruth, TheSameFileGivesTheSameStory) {
  sim::RealisticFileOptions file;
  file.seed = 7;
  file.flights = 1;
  file.rows = 600;
  const sim::StoryPlan plan{true, {sim::StoryEvent::DeadPlug, sim::StoryEvent::HotClimb}, false};
  file.shapeFlight = [&](sim::Flight& f, const sim::PhaseRows& p, std::uint64_t s) { sim::applyStory(f, p, s, plan); };
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(sim::realisticDataFile(file));
  std::string told[2];
  for (std::string& t : told) {
    ReportData data;
    const LimitOverrides overrides{};
    StoryCollector collector(overrides, data);
    decodeInMemory("STORY.DAT", std::string(bytes.begin(), bytes.end()), false, collector);
    t = collector.story.words;
  }
  EXPECT_EQ(told[0], told[1]);
  // Two empty stories would be equal too. The dead plug's misfire shows that there was something
  // to compare.
  EXPECT_NE(told[0].find("misfire"), std::string::npos) << told[0];
}

}  // namespace
}  // namespace torvix::report
