// The charts' axes: round value ticks, calendar ticks, and labels moved
// apart; then the trends of a file whose flights are not in calendar order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "report/chart_axes.h"
#include "report/report_fixture.h"
#include "report/report_page.h"

namespace torvix::report {
namespace {

// Strips trailing zeros and looks at what is left: 500 becomes 5 and passes, 25 stays 25 and
// fails. The step must not be 0, for which the loop would not end.
bool isRoundStep(std::int64_t step) {
  while (step % 10 == 0) step /= 10;
  return step == 1 || step == 2 || step == 5;
}

// The rules any tick set must keep: a round step, at least four ticks but no more than maxTicks, a
// first tick on a multiple of the step, and a range that covers both low and high.
void expectSoundTicks(const ValueTicks& t, std::int64_t low, std::int64_t high, int maxTicks) {
  EXPECT_TRUE(isRoundStep(t.step)) << t.step;
  EXPECT_GE(t.count, 4);
  EXPECT_LE(t.count, maxTicks);
  EXPECT_LE(t.first, low);
  EXPECT_GE(t.last(), high);
  EXPECT_EQ(t.first % t.step, 0);
}

TEST(ValueTicks, RoundStepsOverRanges) {
  struct Case {
    const char* legend;
    std::int64_t low, high;
    int maxTicks;
    std::int64_t first, step;
    int count;
  } cases[] = {
      {"exhaust from a cold start", 38, 1561, 8, 0, 500, 5},
      {"battery in tenths", 121, 144, 8, 120, 5, 6},
      {"tiny: three tenths, grown upwards", 141, 143, 8, 141, 1, 4},
      {"flat series", 300, 300, 8, 299, 1, 4},
      {"flat at zero stays at zero and above", 0, 0, 8, 0, 1, 4},
      {"negative to positive", -43, 5, 8, -50, 10, 7},
      {"negative only, grown below", -6, -5, 8, -7, 1, 4},
      {"a short panel's four ticks", 138, 144, 4, 138, 2, 4},
      {"thousands in a short panel", 0, 2900, 4, 0, 1000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The smallest round step that fits the tick limit is expected: 38 to 1561 in steps of 200
    // would take 9 ticks, 0 to 1600, so 500 is used. Ranges too small for four ticks are widened:
    // 141 to 143 gains 144, and a flat 300 becomes 299 to 302.
    const ValueTicks t = valueTicks(c.low, c.high, c.maxTicks);
    EXPECT_EQ(t.first, c.first);
    EXPECT_EQ(t.step, c.step);
    EXPECT_EQ(t.count, c.count);
    expectSoundTicks(t, c.low, c.high, c.maxTicks);
  }
}

TEST(ValueTicks, EveryRangeGetsFourToEightRoundTicks) {
  for (std::int64_t low = -2000; low <= 2000; low += 37) {
    // Spans grow by about half each time, 0, 1, 2, 4, 7, 11 and so on; the + 1 gets the series
    // away from 0.
    for (std::int64_t span = 0; span <= 70000; span = span * 3 / 2 + 1) {
      SCOPED_TRACE(std::to_string(low) + " + " + std::to_string(span));
      // With a maximum of 4 the count has to be exactly four, the tightest demand on the choice of
      // step.
      for (int maxTicks : {4, 8}) expectSoundTicks(valueTicks(low, low + span, maxTicks), low, low + span, maxTicks);
    }
  }
}

TEST(ValueTicks, LabelsInTheCsvsPrecision) {
  struct Case {
    std::int64_t raw;
    int divisor;
    const char* text;
  } cases[] = {{140, 10, "14.0"}, {-5, 10, "-0.5"}, {0, 10, "0.0"}, {1500, 1, "1500"}, {-40, 1, "-40"}};
  // The sign must survive a whole part of zero: -5 tenths is -0.5.
  for (const Case& c : cases) EXPECT_EQ(tickText(c.raw, c.divisor), c.text) << c.raw << "/" << c.divisor;
}

TEST(SpreadLabels, CrowdedLabelsMoveApartAroundWhereTheyWanted) {
  struct Case {
    const char* legend;
    std::vector<double> wanted;
    std::vector<double> centres;  // empty: they do not fit
  } cases[] = {
      {"far enough apart already", {10, 50}, {10, 50}},
      {"two close ones share the move", {50, 52}, {45, 57}},
      {"given out of order", {52, 50}, {57, 45}},
      {"a crowd at the bottom stays inside", {99, 100, 100}, {76, 88, 100}},
      {"a chain of neighbours becomes one run", {10, 20, 30}, {8, 20, 32}},
      {"too many for the height", std::vector<double>(10, 50), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Labels need 12 between centres inside 0 to 100, and come back in the order given. A crowded
    // run is centred on the mean of its wishes: 50 and 52 give 51, so 45 and 57. A run that would
    // leave the range is shifted back, as 99, 100, 100 ends at 100. Ten labels need 9 x 12 = 108
    // and do not fit.
    const std::vector<double> centres = spreadLabels(c.wanted, 12, 0, 100);
    ASSERT_EQ(centres.size(), c.centres.size());
    for (std::size_t i = 0; i < centres.size(); ++i) EXPECT_NEAR(centres[i], c.centres[i], 1e-9) << i;
  }
}

TEST(Calendar, DaysAndDatesBothWays) {
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);
  // The range reaches about 2190 years to each side of 1970, so negative day numbers are covered
  // too.
  for (std::int64_t day = -800000; day <= 800000; day += 997) {
    const CivilDate d = civilFromDays(day);
    ASSERT_EQ(daysFromCivil(d.year, d.month, d.day), day) << d.year << "-" << d.month << "-" << d.day;
  }
}

TEST(Calendar, TicksOfDaysMonthsOrYearsByTheSpan) {
  struct Case {
    const char* legend;
    CivilDate first, end;
    std::vector<std::string> labels;
  } cases[] = {
      {"one day", {2018, 10, 27}, {2018, 10, 28}, {"Oct 27", "Oct 28"}},
      {"ten days", {2018, 10, 1}, {2018, 10, 11}, {"Oct 1", "Oct 3", "Oct 5", "Oct 7", "Oct 9", "Oct 11"}},
      {"five months", {2019, 3, 10}, {2019, 8, 5}, {"Apr 2019", "May", "Jun", "Jul", "Aug"}},
      {"into 2000", {1999, 11, 15}, {2000, 3, 20}, {"Dec 1999", "Jan 2000", "Feb", "Mar"}},
      {"six years", {2015, 5, 1}, {2021, 2, 1}, {"2016", "2017", "2018", "2019", "2020", "2021"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::int64_t first = daysFromCivil(c.first.year, c.first.month, c.first.day);
    const std::int64_t end = daysFromCivil(c.end.year, c.end.month, c.end.day);
    std::vector<std::string> labels;
    // One day before the range, so the first tick may fall on its first day but not earlier.
    std::int64_t previous = first - 1;
    // At most 6 ticks: ten days take every second day, longer spans take the firsts of months or
    // years. A month label carries the year on the first tick and in January.
    for (const DateTick& tick : calendarTicks(first, end, 6)) {
      labels.push_back(tick.label);
      EXPECT_GT(tick.day, previous);
      EXPECT_LE(tick.day, end);
      previous = tick.day;
    }
    EXPECT_EQ(labels, c.labels);
  }
}

// The x of each flight's point in the trend of the highest CHT.
std::map<int, double> trendPoints(const std::string& html) {
  std::map<int, double> x;
  const std::size_t trend = html.find("<svg class=\"trend\"");
  const std::size_t end = html.find("</svg>", trend);
  // Stays within the first trend chart. When no circle is left, find returns npos, which is above
  // end and stops the loop.
  for (std::size_t at = html.find("<circle cx=\"", trend); at < end; at = html.find("<circle cx=\"", at + 1)) {
    // 12 is the length of the searched circle text and 14 below that of the title text; each must
    // change with its string.
    const double cx = std::strtod(html.c_str() + at + 12, nullptr);
    const std::size_t flight = html.find("<title>Flight ", at) + 14;
    x[std::atoi(html.c_str() + flight)] = cx;
  }
  return x;
}

TEST(Trends, FlightsSitByTheirDateNotTheFilesOrder) {
  // File order: 7 on 03/05/19, 8 on 01/10/19 at 14:00, 9 on 01/10/19 at 09:00.
  struct Dated {
    std::uint16_t number;
    std::uint8_t month, day, hour;
  } flights[] = {{7, 3, 5, 10}, {8, 1, 10, 14}, {9, 1, 10, 9}};
  sim::DataFile file;
  for (const Dated& d : flights) {
    sim::RealisticOptions o;
    o.seed = d.number;
    o.rows = 40;
    o.flightNumber = d.number;
    o.month = d.month;
    o.day = d.day;
    o.year = 19;
    o.hour = d.hour;
    file.flights.push_back(sim::realisticFlight(o));
  }
  const ReportRun run = testing::decode(file);
  ASSERT_TRUE(run.decoded) << run.failure;
  const std::string html = reportHtml(run.data);
  const std::map<int, double> x = trendPoints(html);
  ASSERT_EQ(x.size(), 3u) << html.substr(html.find("<svg class=\"trend\""), 3000);
  // 55 days from January 10 to the end of March 5 over the plot's 432 px
  // from x = 44: the two flights of January 10 side by side in that day's
  // slot, earlier first, and March 5 in the last day's slot.
  const double day = 432.0 / 55;
  EXPECT_LT(x.at(9), x.at(8));
  EXPECT_GE(x.at(9), 44);
  EXPECT_LE(x.at(8), 44 + day);
  // January 10 to March 5 is 22 + 28 + 5 = 55 days, so March 5 is slot 54 counted from 0.
  EXPECT_GE(x.at(7), 44 + 54 * day);
  // The literal is split after the degree sign because F is a hex digit and would otherwise be
  // read as part of the escape.
  EXPECT_NE(html.find("class=\"title\">Highest CHT \xC2\xB0" "F</text>"), std::string::npos);
  EXPECT_NE(html.find(">Jan 10</text>"), std::string::npos);
}

}  // namespace
}  // namespace torvix::report
