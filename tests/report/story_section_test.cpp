// The report's part of the flight's story: the thresholds from the limits,
// the paragraph on the page, the JSON keys and the --text block.
#include "report/story_section.h"

#include <gtest/gtest.h>

#include "report/alarm_limits.h"
#include "report/report_page.h"
#include "report/report_text.h"
#include "report_fixture.h"

namespace torvix::report {
namespace {

using testing::decode;

// Each text goes through parseLimitsText under the name L.TXT, so an error has to open with that
// name and the line number. The first text is taken whole, 25.75 included, while 38.125, a
// negative value, a word and a name in the wrong case are refused.
TEST(StoryLimits, TheLimitsFileSetsTheFindingsThresholds) {
  struct Case {
    const char* text;
    const char* error;  // the start of the error; "" for none
  } cases[] = {
      {"high_cht = 380\nvolts_low = 12.5\nout_of_family = 25.75\nChi = 420\n", ""},
      {"high_cht = 38.125\n", "L.TXT:1: high_cht = 38.125: a number"},
      {"volts_low = -1\n", "L.TXT:1: "},
      {"probe_jump = lots\n", "L.TXT:1: "},
      {"high_CHT = 380\n", "L.TXT:1: not \"name = value\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LimitsFileResult r = parseLimitsText(c.text, "L.TXT");
    // An empty expected start matches whatever error came back, so the next check is the one that
    // proves an accepted text gave none.
    EXPECT_EQ(r.error.substr(0, std::string(c.error).size()), c.error);
    EXPECT_EQ(r.error.empty(), *c.error == '\0') << r.error;
  }
  const LimitsFileResult r = parseLimitsText(cases[0].text, "L.TXT");
  // The findings are reached by position: 0 is high_cht, 6 volts_low and 9 out_of_family.
  // Reordering them means changing these indexes and the one in the next test. A threshold the
  // text doesn't name, such as 1, stays unset.
  EXPECT_EQ(r.overrides.findings[0], 380.0);
  EXPECT_EQ(r.overrides.findings[6], 12.5);
  EXPECT_EQ(r.overrides.findings[9], 25.75);
  EXPECT_FALSE(r.overrides.findings[1]);
  EXPECT_EQ(r.overrides[Chi], 420u);
}

TEST(StoryLimits, ChiUnder400AndCldSetTheirThresholdsAndTheLimitsFileHasTheLastWord) {
  struct Case {
    const char* legend;
    // Zero leaves the default standing, 400 for Chi and 50 for Cld, even though its source is
    // given as File. A Chi of 450 leaves the 400 as well: Chi can only lower it.
    std::uint32_t chi, cld;
    bool celsius;
    // Given in the engine's own degrees, so 200 in a Celsius file is expected as 392. It wins over
    // Chi in both directions: 410 stands although Chi is 380.
    std::optional<double> highCht;  // the limits file's
    double expectedHighCht, expectedShockCooling;
  } cases[] = {
      {"defaults", 0, 0, false, std::nullopt, 400, 50},
      {"Chi under 400", 380, 60, false, std::nullopt, 380, 60},
      {"Chi over 400", 450, 0, false, std::nullopt, 400, 50},
      {"in Celsius", 190, 30, true, std::nullopt, 374, 54},
      {"the limits file's", 380, 0, false, 410.0, 410, 50},
      {"the limits file's in Celsius", 0, 0, true, 200.0, 392, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ReportData data;
    data.limits[Chi] = {c.chi, LimitSource::File};
    data.limits[Cld] = {c.cld, LimitSource::File};
    data.findingOverrides[0] = c.highCht;
    const analysis::FindingLimits l = findingLimitsOf(data, c.celsius);
    EXPECT_DOUBLE_EQ(l.highCht, c.expectedHighCht);
    EXPECT_DOUBLE_EQ(l.shockCooling, c.expectedShockCooling);
  }
}

TEST(StorySection, ThePageTheJsonAndTheTextTellTheSameStory) {
  sim::DataFile file;
  file.flights.push_back(testing::realisticFlight600());
  const ReportRun run = decode(file);
  ASSERT_TRUE(run.decoded);
  ASSERT_EQ(run.data.flights.size(), 1u);
  const FlightReport& f = run.data.flights[0];
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(f.story.words.rfind("The engine ran from ", 0), 0u) << f.story.words;
  EXPECT_NE(f.story.words.find(" Take-off at "), std::string::npos) << f.story.words;
  const std::string html = reportHtml(run.data);
  const std::size_t heading = html.find("<section class=\"flight\" id=\"flight-");
  const std::size_t story = html.find("<p class=\"story\">The engine ran from ");
  // This has to stop the test, because npos is the largest value and would pass the "heading
  // before story" check below.
  ASSERT_NE(story, std::string::npos);
  EXPECT_LT(heading, story);
  EXPECT_LT(story, html.find("<div class=\"charts\">"));
  const std::string json = reportJson(run.data);
  // The closing brackets pin the place of the key: the story is the last key of the last flight,
  // and the flights end the document.
  EXPECT_NE(json.find("\"story\": " + jsonString(f.story.words) + "}]}"), std::string::npos);
  EXPECT_NE(json.find("\"phases\": [{\"phase\": \"taxi\", "), std::string::npos);
  const std::string text = storyText(run.data, f);
  EXPECT_EQ(text.rfind("TEST.DAT flight ", 0), 0u) << text;
  EXPECT_NE(text.find("\n" + f.story.words + "\n"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace torvix::report
