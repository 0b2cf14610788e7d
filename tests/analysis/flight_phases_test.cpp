// A whole flight's phases, from taxi to landing, against the times it was
// built with.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/fuel_used.h"
#include "analysis/phases.h"
#include "whole_flight.h"

namespace torvix::analysis {
namespace {

using testing::WholeFlight;

// Flights built from known legs are put through phasesOfFlight, and the spans that come back are
// held against the times the legs began. The variants cover a shorter interval, a twin and a
// second cruise; further tests cover a flight that stays on the ground and one without power
// readings. The last test sets the integrated fuel flow beside the instrument's own count.
double startSeconds(const FlightInput& in, const FlightPhases& phases, Phase phase) {
  for (const PhaseSpan& s : phases.spans) {
    if (s.phase == phase) return in.seconds[s.first];
  }
  // A missing phase gives a time far before any flight's start, so the nearness checks fail
  // instead of passing by chance.
  return -1000;
}

TEST(FlightPhases, EachPhaseStartsWhereTheFlightChangedIt) {
  struct Case {
    const char* name;
    WholeFlight flight;
  };
  WholeFlight twoSeconds;
  twoSeconds.interval = 2;
  WholeFlight twin;
  twin.twin = true;
  WholeFlight twoCruises;
  // The added climb keeps the two cruises apart: neighbouring spans must differ in phase, so
  // cruises in direct succession would count as one.
  twoCruises.legs.insert(twoCruises.legs.begin() + 6, {{Phase::Climb, 240, 2500, 25, 14, -3.0, 1350, 370},
                                                       {Phase::Cruise, 900, 2450, 22, 10.5, 0, 1460, 355}});
  for (const Case& c : {Case{"six seconds", WholeFlight{}}, Case{"two seconds", twoSeconds}, Case{"twin", twin},
                        Case{"two cruises", twoCruises}}) {
    const FlightInput in = testing::flightOf(c.flight);
    const FlightPhases phases = phasesOfFlight(in);
    EXPECT_EQ(phases.estimated, c.flight.twin) << c.name;
    ASSERT_FALSE(phases.spans.empty()) << c.name;
    for (std::size_t k = 1; k < phases.spans.size(); ++k) {
      // A span's last sample belongs to it, so one ending at 99 is followed by one starting at
      // 100, with no gap or overlap.
      EXPECT_EQ(phases.spans[k].first, phases.spans[k - 1].last + 1) << c.name;
      EXPECT_NE(phases.spans[k].phase, phases.spans[k - 1].phase) << c.name;
    }
    for (Phase p : {Phase::Takeoff, Phase::Climb, Phase::Cruise, Phase::Descent, Phase::Landing}) {
      // 90 s is 15 records at 6 s a record, but 45 at 2 s.
      EXPECT_NEAR(startSeconds(in, phases, p), c.flight.startOf(p), 90) << c.name << " " << phaseName(p);
    }
    if (!c.flight.twin) {
      EXPECT_NEAR(startSeconds(in, phases, Phase::Runup), c.flight.startOf(Phase::Runup), 20) << c.name;
    }
    std::size_t cruises = 0;
    for (const PhaseSpan& s : phases.spans) cruises += s.phase == Phase::Cruise;
    // The std::string makes this compare the text; two plain literals would compare as pointers.
    EXPECT_EQ(cruises, c.name == std::string("two cruises") ? 2u : 1u) << c.name;
  }
}

TEST(FlightPhases, AFlightThatNeverTakesOffIsTaxiAndRunup) {
  WholeFlight w;
  // Only the first three legs stay, and the taxi after the run-up must be a span of its own.
  w.legs.resize(3);
  const FlightPhases phases = phasesOfFlight(testing::flightOf(w));
  ASSERT_EQ(phases.spans.size(), 3u);
  EXPECT_EQ(phases.spans[0].phase, Phase::Taxi);
  EXPECT_EQ(phases.spans[1].phase, Phase::Runup);
  EXPECT_EQ(phases.spans[2].phase, Phase::Taxi);
}

TEST(FlightPhases, WithoutPowerThereAreNone) {
  FlightInput in;
  in.seconds = {0, 6, 12};
  in.channels.push_back({"OAT", Role::OutsideAir, 0, Engine::None, {50, 50, 50}});
  EXPECT_TRUE(phasesOfFlight(in).spans.empty());
}

TEST(FuelUsed, TheFlowIntegratedBesideTheInstrumentsCount) {
  const FlightInput in = testing::flightOf(WholeFlight{});
  FuelUsed used = fuelUsedOf(in);
  // Both are optional, so they must be present before the lines below read them.
  ASSERT_TRUE(used.integrated && used.instrument);
  EXPECT_NEAR(*used.integrated, *used.instrument, 0.01 * *used.instrument);
  EXPECT_FALSE(used.differs());
  // The count is set 6 % and then 4 % above the integrated flow: the first must be reported as
  // differing, the second not.
  used.instrument = *used.integrated * 1.06;
  EXPECT_TRUE(used.differs());
  used.instrument = *used.integrated * 1.04;
  EXPECT_FALSE(used.differs());
  FlightInput flowOnly;
  flowOnly.seconds = {0, 1800, 3600};
  // Ten an hour over one hour gives 10.0 only if the half hour after 1800 s counts at its opening
  // reading, although the closing one is missing.
  flowOnly.channels.push_back({"FF", Role::FuelFlow, 0, Engine::None, {10, 10, kNotAvailable}});
  used = fuelUsedOf(flowOnly);
  EXPECT_DOUBLE_EQ(*used.integrated, 10.0);
  EXPECT_FALSE(used.instrument);
}

}  // namespace
}  // namespace torvix::analysis
