// The flight's story: its sentences from start to shut-down.
#include "analysis/story.h"

#include <gtest/gtest.h>

#include "whole_flight.h"

namespace torvix::analysis {
namespace {

using testing::WholeFlight;

TEST(Story, TellsTheFlightFromStartToShutDown) {
  const WholeFlight w;
  FlightInput in = testing::flightOf(w);
  // Clock times in the words count from here: the first sample is 10:00:00, and the 240, 60 and 60
  // s legs before take-off bring it to 10:06.
  in.dayClock = 10 * 3600;
  const FlightStory s = storyOf(in, SweepAnalysis{}, FindingLimits{});
  const std::string expected[] = {
      "The engine ran from 10:00:00 to ",
      "Take-off at 10:06:",  // six minutes of taxi and run-up
      "2700 RPM",
      "Climb of 1",
      "the highest CHT ",
      "Cruise for 3",
      "2400 RPM, 23.0 inHg and 11.0 GPH",
      "Descent from 10:",
      "Landing at 10:",
      "Fuel used ",
      " gal by the fuel flow; the instrument counted ",
      "No findings.",
  };
  std::size_t at = 0;
  for (const std::string& part : expected) {
    // Searching on from the previous match checks the order as well as the presence. Parts that
    // end in mid-figure, such as "Cruise for 3", leave open the digits that depend on where a
    // phase is found to begin.
    const std::size_t found = s.words.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " in: " << s.words;
    at = found;
  }
}

TEST(Story, SaysTheFindingsTheMagnetoCheckAndAFuelCountThatDiffers) {
  const WholeFlight w;
  FlightInput in = testing::flightOf(w);
  // C2 heads for 385 F in the climb, so 40 more takes it past 400 and the ramps keep the change
  // gradual.
  testing::addTo(in, "C2", w.startOf(Phase::Climb), w.startOf(Phase::Cruise), 40, 120);
  const double at = w.startOf(Phase::Cruise) + 600;
  for (const char* e : {"E1", "E2", "E3", "E4"}) {
    testing::addTo(in, e, at, at + 30, 60);
    // Every exhaust rises in the first period, as on one magneto; in the second E3 falls by 90
    // while the others rise, which is the misfire.
    testing::addTo(in, e, at + 90, at + 120, std::string(e) == "E3" ? -90 : 60);
  }
  Channel& used = testing::channelNamed(in, "USD");
  for (double& v : used.values) v *= 1.1;
  const FlightStory s = storyOf(in, SweepAnalysis{}, FindingLimits{});
  EXPECT_NE(s.words.find("The magneto check at 00:27:00 shows a misfire on E3 in its second period."), std::string::npos) << s.words;
  EXPECT_NE(s.words.find(", 10 % more."), std::string::npos) << s.words;
  // The literal is split before the F because a hex escape takes in every hex digit that follows,
  // and F is one.
  EXPECT_NE(s.words.find("C2 was above 400 \xC2\xB0" "F for "), std::string::npos) << s.words;
  EXPECT_EQ(s.words.find("No findings."), std::string::npos) << s.words;
  // Three irregularities went in, yet the list of findings holds one entry.
  ASSERT_EQ(s.findings.size(), 1u);
}

TEST(Story, APhaseUnderHalfAMinuteIsNotZeroMinutes) {
  WholeFlight w;
  for (testing::Leg& leg : w.legs) {
    // 24 s is 0.4 minutes, which would round to 0.
    if (leg.phase == Phase::Descent) leg.seconds = 24;
  }
  const FlightStory s = storyOf(testing::flightOf(w), SweepAnalysis{}, FindingLimits{});
  EXPECT_EQ(s.words.find("0 min."), std::string::npos) << s.words;
  EXPECT_NE(s.words.find(" for less than a minute."), std::string::npos) << s.words;
}

TEST(Story, AFlightWithoutPowerSaysSo) {
  FlightInput in;
  in.seconds = {0, 6, 12};
  const FlightStory s = storyOf(in, SweepAnalysis{}, FindingLimits{});
  EXPECT_EQ(s.words, "The flight's channels do not tell its phases. No findings.");
}

}  // namespace
}  // namespace torvix::analysis
