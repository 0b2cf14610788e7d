// A flight's story as the logbook shows it: the list's last field (the
// findings' kinds), the trend page's table (the kinds, the story behind a
// details element, escaped) and each flight's findings in the trend JSON,
// apart from the trends' own findings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logbook/logbook_list.h"
#include "logbook/trend_page.h"

namespace torvix::logbook {
namespace {

const report::StoryFinding kHot{"high_cht", "C2", "10:49:02", "10:53:44", "C2 was above 400 \xC2\xB0" "F."};
const report::StoryFinding kProbe{"probe", "E1", "11:17:08", "11:18:14", "E1 gave no reading."};
const report::StoryFinding kCharging{"charging", "", "11:20:00", "11:30:00", "The volts <fell> & stayed low."};

TrendFlight flightWith(std::uint16_t number, std::vector<report::StoryFinding> findings, std::string story) {
  TrendFlight flight;
  flight.listed.aircraft = "N5";
  flight.listed.facts = FlightFacts{number, 19, 3, 13, 10, 32, 38, 30, 174};
  flight.listed.sourceFile = "EV.DAT";
  flight.listed.findings = std::move(findings);
  flight.story = std::move(story);
  return flight;
}

TEST(FlightFindings, TheListEndsWithTheFindingsKindsEachOnce) {
  struct Case {
    std::vector<report::StoryFinding> findings;
    const char* lastField;
  };
  const Case cases[] = {
      {{}, ""},
      {{kHot}, "high_cht"},
      {{kProbe, kHot, kProbe, kCharging}, "probe,high_cht,charging"},
      {{{"odd\tkind", "", "", "", ""}}, "odd\\tkind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastField);
    const std::string line = listLine(flightWith(368, c.findings, "").listed);
    EXPECT_EQ(line, std::string("N5\t368\t2019-03-13\t10:32:38\t0:02:54\t30\tEV.DAT\t") + c.lastField);
  }
}

TEST(FlightFindings, ThePageShowsTheKindsWithTheStoryBehindADetailsElement) {
  const std::vector<TrendFlight> flights = {
      flightWith(1, {}, "A quiet flight."),
      flightWith(2, {kProbe, kCharging, kProbe}, "The story <b>of</b> flight 2 & its probe."),
  };
  const std::string html = trendsHtml("N5", flights, {});
  EXPECT_NE(html.find("<th>Data file</th><th>Findings</th></tr>"), std::string::npos);
  const std::size_t first = html.find("<tr><td>2019-03-13 10:32:38</td><td>1</td>");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(html.find("<td>EV.DAT</td><td></td></tr>", first), std::string::npos);
  EXPECT_NE(html.find("<td class=\"found\"><details><summary>probe, charging</summary>"
                      "<p>The story &lt;b&gt;of&lt;/b&gt; flight 2 &amp; its probe.</p></details></td></tr>"),
            std::string::npos)
      << html.substr(html.find("<h2>Flights</h2>"));
  // One details element, for the flight with findings; the story of the
  // other is not on the page, and the page needs no script.
  EXPECT_EQ(html.find("<details>"), html.rfind("<details>"));
  EXPECT_EQ(html.find("A quiet flight."), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find(".found{text-align:left}"), std::string::npos);
}

// Past the page's room for stories, the newest flights keep theirs and
// the page says where the others are.
TEST(FlightFindings, OlderStoriesPastThePagesRoomAreLeftToTheLogbook) {
  const std::vector<TrendFlight> flights = {
      flightWith(1, {kProbe}, "The oldest story."),
      flightWith(2, {}, "A quiet flight."),
      flightWith(3, {kCharging}, "The middle story."),
      flightWith(4, {kHot}, "The newest story."),
  };
  const std::string html = trendsHtml("N5", flights, {}, 40);
  EXPECT_EQ(html.find("The oldest story."), std::string::npos);
  EXPECT_NE(html.find("<td class=\"found\">probe</td>"), std::string::npos);
  EXPECT_NE(html.find("<p>The middle story.</p>"), std::string::npos);
  EXPECT_NE(html.find("<p>The newest story.</p>"), std::string::npos);
  EXPECT_NE(html.find("<p>The stories of the newest 2 flights with findings are on this page; the older one's is "
                      "kept in the logbook"),
            std::string::npos);
  EXPECT_EQ(trendsHtml("N5", flights, {}).find("kept in the logbook"), std::string::npos);
}

TEST(FlightFindings, TheJsonGivesEachFlightsFindingsUnderIt) {
  const std::vector<TrendFlight> flights = {flightWith(1, {}, ""), flightWith(2, {kHot, kCharging}, "")};
  const std::string json = trendsJson("N5", flights, {});
  EXPECT_EQ(json.rfind("{\"format\": 2, ", 0), 0u);
  EXPECT_NE(json.find("\"cut_short\": false, \"figures\": {}, \"findings\": []}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"figures\": {}, \"findings\": [{\"kind\": \"high_cht\", \"channel\": \"C2\", \"start\": "
                      "\"10:49:02\", \"end\": \"10:53:44\", \"words\": \"C2 was above 400 \xC2\xB0" "F.\"}, "
                      "{\"kind\": \"charging\", \"channel\": null, \"start\": \"11:20:00\", \"end\": \"11:30:00\", "
                      "\"words\": \"The volts \\u003cfell\\u003e \\u0026 stayed low.\"}]}"),
            std::string::npos)
      << json;
  // The trends' findings stay where they were, apart from the flights'.
  EXPECT_NE(json.find("],\n\"findings\": []}\n"), std::string::npos) << json;
}

}  // namespace
}  // namespace torvix::logbook
