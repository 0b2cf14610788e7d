// The word a long build gives on standard error: none within a second, then
// at most a line a second, and a last line only after others.
#include "sim/progress_note.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace torvix::sim {
namespace {

using namespace std::chrono_literals;

TEST(ProgressNote, SaysNothingWithinASecondThenAtMostOnceASecond) {
  struct Step {
    std::chrono::milliseconds after;  // since the step before
    std::size_t made;
    std::string said;
  };
  struct Case {
    const char* legend;
    std::vector<Step> steps;
    std::string last;
  };
  const std::vector<Case> cases = {
      {"a quick file", {{300ms, 1, ""}, {300ms, 2, ""}, {300ms, 3, ""}}, ""},
      {"a slow file",
       {{900ms, 1, ""}, {200ms, 2, "torvix-sim: 2 of 4 flights made\n"}, {500ms, 3, ""},
        {600ms, 3, "torvix-sim: 3 of 4 flights made\n"}, {2s, 4, ""}},
       "torvix-sim: all 4 flights made\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::chrono::steady_clock::time_point now{};
    std::ostringstream out;
    ProgressNote note(out, c.steps.back().made, [&] { return now; });
    for (const Step& step : c.steps) {
      out.str("");
      now += step.after;
      note.flightMade(step.made);
      EXPECT_EQ(out.str(), step.said) << step.made;
    }
    out.str("");
    note.done();
    EXPECT_EQ(out.str(), c.last);
  }
}

}  // namespace
}  // namespace torvix::sim
