// Each kind of finding in a whole flight, against its near miss and a clean
// flight.
#include "analysis/findings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/screen.h"
#include "whole_flight.h"

namespace torvix::analysis {
namespace {

using testing::WholeFlight;

// Each row of the table turns the default flight into one fault or its near miss, and names the
// finding that must come of it, or none. A test builds a fresh flight per row, lets the row change
// the readings in place, works out the phases from the changed readings and only then asks
// findingsOf, with no sweeps given. The same table is run again with screening off and on, and the
// two results must agree. The helpers choose samples by their seconds, not their index, so a row
// holds at any record interval.
struct Case {
  const char* name;
  std::function<void(FlightInput&, const WholeFlight&)> change;
  // A null kind makes the test demand that nothing at all is found, not merely that one kind is
  // absent.
  const char* kind = nullptr;  // none: no finding
  // Left empty, the finding's channel is not checked, as for fast cooling, where all four heads
  // fall together.
  const char* channel = "";
};

double cruise(const WholeFlight& w) { return w.startOf(Phase::Cruise); }

void setNotAvailable(FlightInput& in, const std::string& name, double from, double to) {
  Channel& c = testing::channelNamed(in, name);
  for (std::size_t i = 0; i < in.samples(); ++i) {
    // Both ends count. A window of 1 s can therefore hold two readings at 1 s a record, but no
    // more than one at 6 s.
    if (in.seconds[i] >= from && in.seconds[i] <= to) c.values[i] = kNotAvailable;
  }
}

// A probe reading alternately `amount` above and below what it should.
void alternate(FlightInput& in, const std::string& name, double from, double to, double amount) {
  Channel& c = testing::channelNamed(in, name);
  for (std::size_t i = 0; i < in.samples(); ++i) {
    // The sign follows the sample's index, so neighbours stand twice the amount further apart: 30
    // makes a swing of 60, the near miss's 5 one of 10. At a shorter interval the probe flips
    // faster in time.
    if (in.seconds[i] >= from && in.seconds[i] <= to) c.values[i] += i % 2 ? amount : -amount;
  }
}

// A probe reading what it read at `from` until `to`.
void holdAt(FlightInput& in, const std::string& name, double from, double to) {
  Channel& c = testing::channelNamed(in, name);
  double held = kNotAvailable;
  for (std::size_t i = 0; i < in.samples(); ++i) {
    if (in.seconds[i] < from || in.seconds[i] > to) continue;
    // The first available reading in the window is the one held. Gaps before it stay gaps, while
    // gaps after it are overwritten with the held value.
    if (!isAvailable(held)) held = c.values[i];
    c.values[i] = held;
  }
}

// A 28-volt system's bus: every reading twice a 14-volt one's.
void twentyEightVolts(FlightInput& in) {
  for (double& v : testing::channelNamed(in, "BAT").values) v *= 2;
}

void addToHeads(FlightInput& in, double from, double to, double amount, double ramp) {
  // All four heads move by the same amount, so no cylinder departs from the others and only the
  // common change is left to find.
  for (const char* c : {"C1", "C2", "C3", "C4"}) testing::addTo(in, c, from, to, amount, ramp);
}

constexpr double kEnd = 1e9;  // to the flight's end

// Rows take their times from the flight's own legs, so they follow it if its legs change. A near
// miss mostly repeats its fault with a smaller amount: C2 is 40 hotter in the climb for high_cht,
// but 12 hotter for nothing. When a limit changes, both rows of a pair should still lie on their
// own side of it.
std::vector<Case> faultsAndNearMisses() {
  return {
      {"clean", [](FlightInput&, const WholeFlight&) {}},
      {"hot climb", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "C2", w.startOf(Phase::Climb), cruise(w), 40, 120); },
       "high_cht", "C2"},
      {"warm climb", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "C2", w.startOf(Phase::Climb), cruise(w), 12, 120); }},
      {"fast cooling", [](FlightInput& in, const WholeFlight& w) { addToHeads(in, w.startOf(Phase::Descent), kEnd, -50, 60); },
       "shock_cooling"},
      {"cooling", [](FlightInput& in, const WholeFlight& w) { addToHeads(in, w.startOf(Phase::Descent), kEnd, -12, 60); }},
      {"preignition",
       [](FlightInput& in, const WholeFlight& w) {
         // The head rises by 40 while the same cylinder's exhaust falls by 25 from the same
         // moment. The single finding must name the head, C3, and neither change may come out as a
         // second finding.
         testing::addTo(in, "C3", cruise(w) + 900, kEnd, 40, 60);
         testing::addTo(in, "E3", cruise(w) + 900, kEnd, -25, 60);
       },
       "preignition", "C3"},
      {"dropout", [](FlightInput& in, const WholeFlight& w) { setNotAvailable(in, "E2", cruise(w) + 600, cruise(w) + 660); },
       "probe", "E2"},
      {"one reading missing", [](FlightInput& in, const WholeFlight& w) { setNotAvailable(in, "E2", cruise(w) + 600, cruise(w) + 601); }},
      {"jump", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "E4", cruise(w) + 600, kEnd, 150); }, "probe", "E4"},
      {"small jump", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "E4", cruise(w) + 600, cruise(w) + 700, 60); }},
      {"erratic", [](FlightInput& in, const WholeFlight& w) { alternate(in, "E3", cruise(w) + 600, cruise(w) + 780, 30); },
       "probe", "E3"},
      {"a little jittery", [](FlightInput& in, const WholeFlight& w) { alternate(in, "E3", cruise(w) + 600, cruise(w) + 780, 5); }},
      {"low oil", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "OILP", cruise(w) + 600, cruise(w) + 720, -55, 20); },
       "oil_pressure", "OILP"},
      {"oil under the cruise's", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "OILP", cruise(w) + 600, cruise(w) + 720, -20, 20); },
       "oil_pressure", "OILP"},
      {"oil a little under", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "OILP", cruise(w) + 600, cruise(w) + 720, -12, 20); }},
      {"not charging", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "BAT", cruise(w) + 600, kEnd, -1.5, 300); },
       "charging", "BAT"},
      {"charge falling", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "BAT", cruise(w) + 600, kEnd, -0.8, 600); },
       "charging", "BAT"},
      {"charge sagging", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "BAT", cruise(w) + 600, kEnd, -0.4, 600); }},
      {"28 volts", [](FlightInput& in, const WholeFlight&) { twentyEightVolts(in); }},
      {"28 volts, not charging",
       [](FlightInput& in, const WholeFlight& w) {
         // Doubling comes first, so the 3 volts are taken off at the 28-volt scale, the like of
         // 1.5 on a 14-volt bus. The other way round the drop would be doubled to 6.
         twentyEightVolts(in);
         testing::addTo(in, "BAT", cruise(w) + 600, kEnd, -3, 300);
       },
       "charging", "BAT"},
      {"out of family", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "E2", cruise(w) + 600, cruise(w) + 1200, 45, 120); },
       "out_of_family", "E2"},
      {"a little out", [](FlightInput& in, const WholeFlight& w) { testing::addTo(in, "E2", cruise(w) + 600, cruise(w) + 1200, 20, 120); }},
      {"stuck", [](FlightInput& in, const WholeFlight& w) { holdAt(in, "E1", w.startOf(Phase::Descent) - 120, w.startOf(Phase::Descent) + 300); },
       "probe", "E1"},
  };
}

TEST(Findings, EachFaultIsFoundAndItsNearMissIsNot) {
  for (const Case& c : faultsAndNearMisses()) {
    const WholeFlight w;
    FlightInput in = testing::flightOf(w);
    c.change(in, w);
    // The phases come from the changed readings, so a fault that upset the phase detection would
    // show here too.
    const FlightPhases phases = phasesOfFlight(in);
    const std::vector<Finding> found = findingsOf(in, phases, SweepAnalysis{}, {}, FindingLimits{});
    if (!c.kind) {
      EXPECT_TRUE(found.empty()) << c.name << ": " << (found.empty() ? "" : found.front().words);
      continue;
    }
    // Exactly one: a fault that also sets off another rule fails. The assertion ends the whole
    // test, so found[0] is never read from an empty list, but later rows are not run either.
    ASSERT_EQ(found.size(), 1u) << c.name << ": " << (found.empty() ? "none" : found.back().words);
    EXPECT_EQ(findingKindName(found[0].kind), c.kind) << c.name;
    if (*c.channel) {
      EXPECT_EQ(found[0].channel, c.channel) << c.name;
    }
    EXPECT_FALSE(found[0].words.empty());
  }
}

// The rules skip the samples where cheap bounds say they cannot hold: what
// they find must be what they find over every sample, with the readings as
// they come (whole numbers: the bounds at work) and with fractions (where a
// sum would round, nothing smoothed is skipped), at 6 and 1 s a record.
TEST(Findings, SkippingWhatTheBoundsRuleOutFindsTheSame) {
  // Two intervals, with and without fractions, make four flights of each row.
  for (double interval : {6.0, 1.0}) {
    for (const Case& c : faultsAndNearMisses()) {
      for (bool fractions : {false, true}) {
        WholeFlight w;
        w.interval = interval;
        FlightInput in = testing::flightOf(w);
        c.change(in, w);
        for (Channel& ch : in.channels) {
          const bool temperature = ch.role == Role::ExhaustTemperature || ch.role == Role::CylinderHead;
          // 0.1 has no exact binary form, so sums of these readings round. Only exhaust and head
          // temperatures get it; a missing reading stays missing.
          for (double& v : ch.values) v += fractions && temperature ? 0.1 : 0.0;
        }
        const FlightPhases phases = phasesOfFlight(in);
        // The switch lies outside the input, so both runs see the same flight and phases. It is
        // left on for whatever runs later in the process.
        setScreening(false);
        const std::vector<Finding> everywhere = findingsOf(in, phases, SweepAnalysis{}, {}, FindingLimits{});
        setScreening(true);
        const std::vector<Finding> screened = findingsOf(in, phases, SweepAnalysis{}, {}, FindingLimits{});
        ASSERT_EQ(screened.size(), everywhere.size()) << c.name << " at " << interval << " s";
        for (std::size_t k = 0; k < screened.size(); ++k) {
          // The words carry figures, so a result that differs only in a printed number fails as
          // well.
          EXPECT_EQ(screened[k].words, everywhere[k].words) << c.name;
          EXPECT_EQ(screened[k].first, everywhere[k].first) << c.name;
          EXPECT_EQ(screened[k].last, everywhere[k].last) << c.name;
        }
      }
    }
  }
}

TEST(Findings, ALimitChangesWhatIsFound) {
  const WholeFlight w;
  FlightInput in = testing::flightOf(w);
  testing::addTo(in, "C2", w.startOf(Phase::Climb), w.startOf(Phase::Cruise), 12, 120);
  FindingLimits limits;
  // The same 12 on C2 is the table's warm climb, which finds nothing under the default limits, so
  // the finding here is due to this limit alone.
  limits.highCht = 385;
  const std::vector<Finding> found = findingsOf(in, phasesOfFlight(in), SweepAnalysis{}, {}, limits);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, FindingKind::HighCht);
  // The two bytes are the degree sign in UTF-8. The literal is split before the F because F is a
  // hex digit and would otherwise be read as part of the escape.
  EXPECT_NE(found[0].words.find("above 385 \xC2\xB0" "F"), std::string::npos) << found[0].words;
  EXPECT_NE(found[0].words.find("in the climb"), std::string::npos) << found[0].words;
}

}  // namespace
}  // namespace torvix::analysis
