// The flight table's figures, the page's escaping and the JSON texts, on
// small files whose values are known.
#include <gtest/gtest.h>

#include <string>

#include "report/alarm_limits.h"
#include "report/flight_charts.h"
#include "report/report_fixture.h"
#include "report/report_page.h"
#include "report/report_text.h"

namespace torvix::report {
namespace {

using testing::decode;

// Five rows, 6 s apart, every value chosen so the figures can be worked out
// by hand. Fuel flow and fuel used in tenths (the "F" line's default).
sim::Flight smallFlight() {
  sim::Flight f;
  f.header = sim::makeHeader(12, sim::channelFlagsFor({"E1", "E2", "C1", "C2", "CLD", "OIL", "OILP", "BAT", "FF"},
                                                      sim::Engines::Single));
  f.header.month = 7;
  f.header.day = 2;
  f.header.year = 3;
  f.header.hour = 10;
  f.header.minute = 20;
  f.header.second = 50;
  // A row names only what it changes: a channel left out keeps its last reading. Row 4 has no E1
  // or E2, so they stay at 1390 and 1460; row 5 has no C2, so C2 is still not available there. A
  // new label in one row therefore changes the later rows too.
  f.rows = {
      {{"E1", 1300}, {"E2", 1340}, {"C1", 300}, {"C2", 310}, {"CLD", 0}, {"OIL", 150}, {"OILP", 60},
       {"BAT", 124}, {"FF", 100}, {"USD", 10}},
      {{"E1", 1420}, {"E2", 1350}, {"C1", 380}, {"C2", 360}, {"CLD", -12}, {"OIL", 170}, {"OILP", 75},
       {"BAT", 141}, {"FF", 120}, {"USD", 12}},
      {{"E1", 1390}, {"E2", 1460}, {"C1", 390}, {"C2", 395}, {"CLD", -30}, {"OIL", 190}, {"OILP", 72},
       {"BAT", 140}, {"FF", 95}, {"USD", 15}},
      {{"C1", 395}, {"C2", sim::kNotAvailable}, {"CLD", -5}, {"OILP", 55}, {"USD", 18}},
      {{"E1", 1200}, {"E2", 1210}, {"OIL", 185}, {"BAT", 5}, {"USD", 21}},
  };
  return f;
}

TEST(FlightTable, FiguresOfASmallFlightMatchTheHandWorkedValues) {
  sim::DataFile file;
  file.flights.push_back(smallFlight());
  const ReportRun run = decode(file);
  ASSERT_TRUE(run.decoded) << run.failure;
  ASSERT_EQ(run.data.flights.size(), 1u);
  const FlightReport& r = run.data.flights[0];
  const FlightFigures& g = r.figures;
  EXPECT_EQ(r.seconds, 24);  // 6 s x (5 rows - 1)
  EXPECT_EQ(g.highestCht.value, 395);
  EXPECT_EQ(g.highestCht.channel, "C1");  // row 4; C2 reached 395 in row 3 but C1 comes first
  EXPECT_EQ(g.highestEgt.value, 1460);
  EXPECT_EQ(g.highestEgt.channel, "E2");
  // A flight without the channel gives a figure that has no value, not a zero; the JSON writes it
  // as null.
  EXPECT_FALSE(g.highestTit.value);
  // A row's spread is its highest EGT less its lowest: 1340 - 1300 = 40 in row 1, 1460 - 1390 = 70
  // in row 3. Row 4 repeats 70 because both readings carry over.
  EXPECT_EQ(g.largestDif.value, 70);  // spreads 40, 70, 70, 70, 10
  EXPECT_EQ(g.fastestCooling.value, -30);
  EXPECT_EQ(g.oilLow.value, 150);
  EXPECT_EQ(g.oilHigh.value, 190);
  EXPECT_EQ(g.lowestRunningOilPressure.value, 55);  // no RPM: every row counts
  EXPECT_EQ(g.batteryLow.value, 5);
  EXPECT_EQ(g.batteryHigh.value, 141);
  EXPECT_EQ(g.batteryHigh.divisor, 10);
  ASSERT_TRUE(g.fuelUsed);
  // The counter already stands at 1.0 in the first row, so the fuel used is last less first, (21 -
  // 10) / 10, and not the 2.1 it ends at.
  EXPECT_DOUBLE_EQ(*g.fuelUsed, 1.1);  // USD 1.0 to 2.1
}

// Oil pressure counts only with the engine running: RPM above 500 (500
// itself is not), a row without an RPM reading left out too.
TEST(FlightTable, LowestOilPressureWithTheEngineRunning) {
  sim::Flight f;
  f.header = sim::makeHeader(14, sim::channelFlagsFor({"C1", "OILP", "RPM"}, sim::Engines::Single));
  // Four pressures are lower than the answer, and each has its own reason to be left out: 0 at RPM
  // 0, 20 at exactly 500, 5 without an RPM reading, 3 at 300. That leaves 62 at 2400 and 41 at
  // 501, just above the limit.
  f.rows = {
      {{"OILP", 0}, {"RPM", 0}},      {{"OILP", 20}, {"RPM", 500}},
      {{"OILP", 62}, {"RPM", 2400}},  {{"OILP", 41}, {"RPM", 501}},
      {{"OILP", 5}, {"RPM", sim::kNotAvailable}}, {{"OILP", 3}, {"RPM", 300}},
  };
  sim::DataFile file;
  file.flights.push_back(f);
  const ReportRun run = decode(file);
  ASSERT_EQ(run.data.flights.size(), 1u) << run.failure;
  const Figure& lowest = run.data.flights[0].figures.lowestRunningOilPressure;
  EXPECT_EQ(lowest.value, 41);
  EXPECT_EQ(lowest.channel, "OILP");
  const std::string html = reportHtml(run.data);
  EXPECT_NE(html.find("<td>41 psi</td>"), std::string::npos);
  EXPECT_NE(html.find("Lowest oil pressure, engine running"), std::string::npos);
}

TEST(FlightTable, JsonHoldsTheFlightAsTheCsvShowsIt) {
  sim::DataFile file;
  file.flights.push_back(smallFlight());
  const ReportRun run = decode(file);
  ASSERT_TRUE(run.decoded);
  const std::string json = reportJson(run.data);
  // rfind with position 0 can match only at the very start, so a new format number has to be
  // entered here as well.
  EXPECT_EQ(json.rfind("{\"format\": 3, \"aircraft\": ", 0), 0u) << json.substr(0, 100);
  // Each part must appear word for word, line breaks included, so a part with several keys also
  // fixes their order. One row stands for 6 s: BAT is low in the last row only, a 6 s alarm, and
  // C2 is missing in rows 4 and 5, a 12 s drop-out. Fuel by the flow is (10.0 + 12.0 + 9.5 + 9.5 +
  // 9.5) x 6 / 3600 = 0.0842 lb, shown as 0.1. The 1207 % comes from the unrounded figure: 1.1 /
  // 0.0842 is about 13.07, less 1.
  for (const char* part : {
           "\"number\": 12, \"date\": \"07/02/03\", \"start\": \"10:20:50\", \"interval\": 6, \"seconds\": 24",
           "\"BAT\": {\"min\": 0.5, \"min_at\": \"10:21:14\", \"max\": 14.1, \"max_at\": \"10:20:56\"}",
           "\"C2\": {\"min\": 310, \"min_at\": \"10:20:50\", \"max\": 395, \"max_at\": \"10:21:02\"}",
           "\"Vhi\": {\"value\": 15.5, \"source\": \"file\"}",
           "\"alarms\": [{\"channel\": \"BAT\", \"limit\": \"Vlo\", \"start\": \"10:21:14\", \"seconds\": 6, \"extreme\": 0.5, "
           "\"at\": \"10:21:14\"}],\n   \"dropouts\": [{\"channel\": \"C2\", \"start\": \"10:21:08\", \"seconds\": 12}]",
           "\"data\": {\"bad_records\": 0, \"cut_short\": false, \"overran\": false, \"rows_over_cap\": 0}",
           "\"figures\": {\"highest_cht\": {\"value\": 395, \"channel\": \"C1\"}, \"highest_egt\": {\"value\": 1460, "
           "\"channel\": \"E2\"}, \"highest_tit\": null, \"largest_dif\": {\"value\": 70, \"channel\": \"DIF\"}, "
           "\"fastest_cooling\": {\"value\": -30, \"channel\": \"CLD\"}, \"lowest_oil_temperature\": {\"value\": 150, "
           "\"channel\": \"OIL\"}, \"highest_oil_temperature\": {\"value\": 190, \"channel\": \"OIL\"}, "
           "\"lowest_running_oil_pressure\": {\"value\": 55, \"channel\": \"OILP\"}, \"lowest_battery\": {\"value\": "
           "0.5, \"channel\": \"BAT\"}, \"highest_battery\": {\"value\": 14.1, \"channel\": \"BAT\"}, \"fuel_used\": 1.1}",
           "\"units\": {\"channels\": {\"E1\": \"\xC2\xB0" "F\"",
           "\"OILP\": \"psi\"}, \"limits\": {\"Vhi\": \"V\", \"Vlo\": \"V\", \"DIF\": \"\xC2\xB0" "F\"",
           // A flight without sweeps has the sweeps' keys, empty, after the ones before them.
           "\"fuel_used\": 1.1},\n   \"sweeps\": [],\n   \"fuel_flow_spread\": null,\n   \"refused_legs\": [],",
           // Then the story's: a flight without RPM that never reaches take-off power.
           "\"refused_legs\": [],\n   \"phases\": [{\"phase\": \"taxi\", \"start\": \"10:20:50\", \"end\": \"10:21:14\"}],\n"
           "   \"phases_estimated\": true,\n   \"fuel_used\": 0.1,\n   \"fuel_used_instrument\": 1.1,\n"
           "   \"magneto_checks\": [],\n   \"findings\": [{\"kind\": \"probe\", \"channel\": \"E1\", ",
           "{\"kind\": \"probe\", \"channel\": \"C2\", \"start\": \"10:21:08\", \"end\": \"10:21:14\", \"words\": \"C2 gave "
           "no reading for 12 s in the taxi: check the probe and its connection (not an engine fault).\"}],\n   \"story\": "
           "\"The engine ran from 10:20:50 to 10:21:14. Without RPM or manifold pressure the phases are estimated from the "
           "fuel flow. It did not take off. Fuel used 0.1 lb by the fuel flow; the instrument counted 1.1 lb, 1207 % more. ",
       }) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
  EXPECT_EQ(json.find("\"MARK\""), std::string::npos);
}

TEST(ReportPage, TextFromTheFileIsConvertedAndEscaped) {
  sim::DataFile file;
  // Tags, quotes and a byte above 0x7F in one string. The backslash after \x81 ends the hex
  // escape; a hex digit in that place would be read as part of it.
  file.unitId = "<script>alert(\"\x81\")</script>";  // 0x81 is u with diaeresis in code page 437
  file.flights.push_back(smallFlight());
  const ReportRun run = decode(file);
  ASSERT_TRUE(run.decoded);
  const std::string html = reportHtml(run.data);
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(&quot;\xC3\xBC&quot;)&lt;/script&gt;"), std::string::npos);
  // With this policy the browser loads nothing from outside the page, so its styles and scripts
  // have to be written inline to work.
  EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\""),
            std::string::npos);
  const std::string json = reportJson(run.data);
  EXPECT_NE(json.find("\"aircraft\": \"\\u003cscript\\u003ealert(\\\"\xC3\xBC\\\")\\u003c/script\\u003e\""),
            std::string::npos)
      << json.substr(0, 200);
}

TEST(ReportText, ValuesAsJsonNumbers) {
  // The case to watch is -3 over 10: integer division gives 0 and loses the sign, yet the text
  // must be -0.3. A divisor of 10 keeps its decimal even when that is zero (12.0), and a divisor
  // of 1 gives no point.
  struct Case {
    std::int64_t raw;
    int divisor;
    const char* text;
  } cases[] = {{5, 10, "0.5"}, {-3, 10, "-0.3"}, {126, 10, "12.6"}, {120, 10, "12.0"}, {0, 10, "0.0"},
               {-12, 1, "-12"}, {240, 1, "240"}};
  for (const Case& c : cases) EXPECT_EQ(valueText(c.raw, c.divisor), c.text) << c.raw << "/" << c.divisor;
}

TEST(LimitsFile, LinesOfNameAndValue) {
  struct Case {
    const char* legend;
    const char* text;
    std::string error;  // empty: accepted
  } cases[] = {
      {"spaces, comments and blank lines", "# mine\nChi = 400\n\n  Olo=0\r\n", ""},
      {"unknown name", "Chi = 400\nHot = 1\n", "L.TXT:2: "},
      {"negative", "CLD = -5\n", "L.TXT:1: "},
      {"too large", "Thi = 65536\n", "L.TXT:1: "},
      {"no value", "Vhi =\n", "L.TXT:1: "},
      {"no equals sign", "Vhi 150\n", "L.TXT:1: "},
      {"names are case-sensitive", "chi = 400\n", "L.TXT:1: "},
      {"temperatures are whole numbers", "Chi = 400.5\n", "L.TXT:1: "},
      {"volts in tenths of the old layout", "Chi = 400\n\nVlo = 120\n",
       "L.TXT:3: Vlo = 120: above 99.9: volts are expected (12.0)"},
      {"with a unit too", "Vhi = 155 V\n", "L.TXT:1: Vhi = 155 V: above 99.9: volts are expected (12.0)"},
      {"two decimals the instrument cannot store", "Vlo = 12.55\n", "L.TXT:1: "},
      {"a point without a decimal", "Vlo = 12.\n", "L.TXT:1: "},
      {"negative volts", "Vlo = -1.0\n", "L.TXT:1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const LimitsFileResult r = parseLimitsText(c.text, "L.TXT");
    // Compares only as much of the message as the case gives, often just the name and line number.
    // An empty expectation would match any message this way, so the next check asks that both are
    // empty or neither is.
    EXPECT_EQ(r.error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(r.error.empty(), c.error.empty()) << r.error;
    if (c.error.empty()) {
      // The accepted text also has leading spaces, an equals sign without spaces and a CR before
      // the line end. Olo = 0 is an override to zero, while a limit the text does not name has no
      // override.
      EXPECT_EQ(r.overrides[Chi], 400u);
      EXPECT_EQ(r.overrides[Olo], 0u);
      EXPECT_FALSE(r.overrides[Vhi]);
    }
  }
}

TEST(LimitsFile, VoltsWithDecimalsAndAUnit) {
  struct Case {
    const char* text;
    // Volts are held as whole tenths: 15.5 becomes 155 and plain 15 becomes 150. 99.9 is the
    // highest value taken.
    std::uint32_t vhiTenths, vloTenths;
  } cases[] = {
      {"Vhi = 15.5\nVlo = 12.5\n", 155, 125},
      {"Vhi = 15.5 V\nVlo = 12.5V\n", 155, 125},
      {"Vhi = 15\nVlo = 0\n", 150, 0},
      {"Vhi = 99.9\nVlo = 0.1\n", 999, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LimitsFileResult r = parseLimitsText(c.text, "L.TXT");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.overrides[Vhi], c.vhiTenths);
    EXPECT_EQ(r.overrides[Vlo], c.vloTenths);
  }
  // The page shows them in volts, as they were given.
  sim::DataFile file;
  file.flights.push_back(smallFlight());
  // The override goes the whole way: 12.5 V is parsed to 125, stands in for the file's own limit
  // and is shown as 12.5 again, with its source named.
  const ReportRun run = decode(file, parseLimitsText("Vlo = 12.5 V\n", "L.TXT").overrides);
  EXPECT_NE(reportJson(run.data).find("\"Vlo\": {\"value\": 12.5, \"source\": \"override\"}"), std::string::npos);
  EXPECT_NE(reportHtml(run.data).find("<td>12.5 V</td>"), std::string::npos);
}

TEST(ReportPage, FlightDatesForTheTrends) {
  // Takes month, day and two-digit year and gives the days since 1 January 1970. For 1980 that is
  // 10 x 365 + 2 leap days = 3652, for 2000 it is 30 x 365 + 7 = 10957. Years 80 and 99 fall in
  // the 1900s, 0 and 79 in the 2000s, so both edges of the century rule are covered.
  EXPECT_EQ(flightDay(1, 1, 80), 3652);                      // 1980
  EXPECT_EQ(flightDay(1, 1, 0), 10957);                      // 2000
  EXPECT_EQ(flightDay(12, 31, 99) + 1, flightDay(1, 1, 0));  // 1999, then 2000
  EXPECT_EQ(flightDay(3, 1, 79), 39871);                     // 2079
}

TEST(Charts, ALongSeriesKeepsItsPeaksAndGaps) {
  // 65 000 rows: one row of 900 among 300s, and a stretch of NA filling
  // whole pixel columns.
  std::vector<std::int32_t> values(65000, 300);
  values[40001] = 900;
  for (std::size_t r = 10000; r < 10600; ++r) values[r] = kNA;
  const TimeAxis axis(values.size());
  const std::vector<Bucket> buckets = reduceSeries(values, axis);
  ASSERT_EQ(buckets.size(), kPlotWidth);
  // The axis is asked for the column, so the plot width is not repeated here. The column keeps
  // both extremes: 900 from the single row and 300 from its neighbours.
  const Bucket& peak = buckets[axis.bucketOf(40001)];
  EXPECT_TRUE(peak.valid);
  EXPECT_EQ(peak.high, 900);
  EXPECT_EQ(peak.low, 300);
  EXPECT_FALSE(buckets[axis.bucketOf(10300)].valid);  // a gap, not a zero
  // The column of row 10000 can also hold readings from before the gap, so the one to its left is
  // checked: its rows all come before 10000 and have values.
  EXPECT_TRUE(buckets[axis.bucketOf(10000) - 1].valid);
  // Every row lies in exactly one column.
  std::size_t rows = 0;
  for (std::size_t b = 0; b < buckets.size(); ++b) rows += axis.endRow(b) - axis.firstRow(b);
  EXPECT_EQ(rows, values.size());
}

TEST(Charts, ATwinGetsItsEnginesApart) {
  sim::RealisticFileOptions o;
  o.seed = 22;
  o.flights = 1;
  o.twin = true;
  o.rows = 300;
  const ReportRun run = decode(sim::realisticDataFile(o));
  ASSERT_TRUE(run.decoded) << run.failure;
  const std::string html = reportHtml(run.data);
  int charts = 0;
  for (std::size_t at = html.find("<svg class=\"chart\""); at != std::string::npos;
       at = html.find("<svg class=\"chart\"", at + 1)) {
    const std::size_t start = html.find("data-ch=\"", at) + 9;
    const std::string labels = html.substr(start, html.find('"', start) - start);
    SCOPED_TRACE(labels);
    const bool left = labels.find('L') == 0, right = labels.find('R') == 0;
    // p is 0 for the first label and after that the position of the space before a label, hence
    // the p + 1 below. For "LE1 LE2" it takes 0 and 3, and the letters looked at are 0 and 4.
    for (std::size_t p = 0; p != std::string::npos; p = labels.find(' ', p + 1)) {
      const char first = labels[p == 0 ? 0 : p + 1];
      if (left || right) {
        EXPECT_EQ(first, left ? 'L' : 'R');
      }
    }
    ++charts;
  }
  EXPECT_NE(html.find("data-ch=\"LE1 "), std::string::npos);
  EXPECT_NE(html.find("data-ch=\"RE1 "), std::string::npos);
  EXPECT_NE(html.find("data-ch=\"LC1 "), std::string::npos);
  EXPECT_NE(html.find("data-ch=\"RC1 "), std::string::npos);
  // The checks in the loop run only for charts that are found, so the count shows that there were
  // some.
  EXPECT_GT(charts, 6);
}

}  // namespace
}  // namespace torvix::report
