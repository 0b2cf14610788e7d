// Climbs and descents told from the outside air.
#include "analysis/phases.h"

#include <gtest/gtest.h>

namespace torvix::analysis {
namespace {

// Ten minutes level, five changing the outside air at `perMinute`, ten level.
FlightInput airChanging(double perMinute, bool celsius) {
  FlightInput in;
  in.outsideCelsius = celsius;
  Channel oat{"OAT", Role::OutsideAir, 0, Engine::None, {}};
  double air = celsius ? 10 : 50;
  for (int i = 0; i <= 25 * 10; ++i) {
    const double minute = i / 10.0;
    // Ten samples make a minute, so each takes a tenth of the rate. Celsius scales it by 5/9
    // without the 32, since this is a change and not a reading. At -2.5 the fifty samples after
    // minute 10 bring 50 F down to 37.5.
    if (minute > 10 && minute <= 15) air += perMinute / 10 * (celsius ? 5.0 / 9.0 : 1.0);
    in.seconds.push_back(i * 6.0);
    oat.values.push_back(std::round(air));
  }
  in.channels.push_back(oat);
  return in;
}

TEST(Phases, TheOutsideAirCoolingIsAClimbAndWarmingADescent) {
  struct Case {
    double perMinute;
    Phase middle;
  };
  for (bool celsius : {false, true}) {
    // A rate of 0.4 F a minute adds just 2 degrees in the five minutes, a drift that has to stay
    // Other.
    for (const Case& c : {Case{-2.5, Phase::Climb}, Case{+2.5, Phase::Descent}, Case{0.4, Phase::Other}}) {
      const FlightInput in = airChanging(c.perMinute, celsius);
      const std::vector<PhaseSpan> phases = flightPhases(in);
      ASSERT_FALSE(phases.empty());
      EXPECT_EQ(phases.front().first, 0u);
      EXPECT_EQ(phases.back().last, in.samples() - 1);
      EXPECT_EQ(phases.front().phase, Phase::Other);
      const std::size_t middle = in.samples() / 2;  // minute 12.5
      // Samples 115 to 135 are minutes 11.5 to 13.5, well inside the change, so a phase edge found
      // a little early or late does not matter.
      EXPECT_EQ(PhaseReader(in).phaseOfSpan(middle - 10, middle + 10), c.middle) << c.perMinute << (celsius ? " C" : " F");
      EXPECT_EQ(PhaseReader(in).phaseOfSpan(0, 80), Phase::Other);
    }
  }
}

TEST(Phases, WithoutOutsideAirEverythingIsOther) {
  FlightInput in;
  in.seconds = {0, 6, 12};
  const std::vector<PhaseSpan> phases = flightPhases(in);
  ASSERT_EQ(phases.size(), 1u);
  EXPECT_EQ(phases.front().phase, Phase::Other);
  EXPECT_EQ(phaseName(phases.front().phase), "other");
}

}  // namespace
}  // namespace torvix::analysis
