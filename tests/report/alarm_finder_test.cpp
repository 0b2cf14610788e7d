// The alarm finder on realistic flights with known excursions pushed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "report/report_fixture.h"
#include "report/report_page.h"
#include "sim/excursion.h"

namespace torvix::report {
namespace {

using testing::decode;
using testing::realisticFlight600;

// One value written over a run of rows of a channel. Pushes are applied in list order, so a later
// one overwrites an earlier one: 472 on rows 306 to 308 makes a peak inside 460 on rows 300 to
// 315.
struct PushSpec {
  const char* label;
  sim::Reading value;
  std::size_t firstRow, rows;
};

// One stretch as the finder should report it. A drop-out has no extreme, and its extremeRow is
// then 0 by this test's own convention.
struct Expected {
  std::string channel, limit;
  std::size_t firstRow, rows;
  std::optional<std::int32_t> extreme;
  std::size_t extremeRow;
};

struct AlarmCase {
  const char* legend;
  std::vector<PushSpec> pushes;
  // Filled by position, in the order of the limits listed below: the fourth entry is Chi. An entry
  // left out or nullopt keeps the file's limit, while 0 switches that limit off.
  LimitOverrides overrides;
  std::vector<Expected> expected;  // the alarms on the pushed channels, in order
};

// The file's limits: Vhi 155, Vlo 120, DIF 500, Chi 450, CLD 60, Thi 1650,
// Ohi 230, Olo 90. Every case starts the oil cold (60 F for 20 rows, below
// Olo), which must raise nothing.
const std::vector<AlarmCase>& alarmCases() {
  // Rows count from 0 and a stretch covers firstRow up to firstRow + rows - 1. In the NA case, 462
  // is pushed on rows 305 to 315 and NA then replaces rows 305 and 306, which leaves alarms of 5
  // and 9 rows around a drop-out of 2.
  static const std::vector<AlarmCase> cases = {
      {"cold oil at start-up, untouched otherwise", {}, {}, {}},
      {"hot head: one stretch, extreme at its peak",
       {{"C3", 460, 300, 16}, {"C3", 472, 306, 3}},
       {},
       {{"C3", "Chi", 300, 16, 472, 306}}},
      {"a reading equal to the limit does not pass",
       {{"C3", 450, 300, 5}, {"C3", 451, 302, 1}},
       {},
       {{"C3", "Chi", 302, 1, 451, 302}}},
      {"override raises the limit: only the peak passes",
       {{"C3", 460, 300, 16}, {"C3", 472, 306, 3}},
       {std::nullopt, std::nullopt, std::nullopt, 465u},
       {{"C3", "Chi", 306, 3, 472, 306}}},
      {"a limit of 0 is off", {{"C3", 460, 300, 16}}, {std::nullopt, std::nullopt, std::nullopt, 0u}, {}},
      {"NA ends a stretch and is a drop-out",
       {{"C3", 460, 300, 5}, {"C3", 462, 305, 11}, {"C3", sim::kNotAvailable, 305, 2}},
       {},
       {{"C3", "Chi", 300, 5, 460, 300},
        {"C3", "dropout", 305, 2, std::nullopt, 0},
        {"C3", "Chi", 307, 9, 462, 307}}},
      {"low oil once warm: lowest first reached",
       {{"OIL", 85, 400, 10}, {"OIL", 80, 404, 2}},
       {},
       {{"OIL", "Olo", 400, 10, 80, 404}}},
      {"fast cooling below minus CLD, lowest is the extreme",
       {{"CLD", -65, 500, 4}, {"CLD", -70, 502, 1}},
       {},
       {{"CLD", "CLD", 500, 4, -70, 502}}},
      {"battery above Vhi (tenths of a volt)", {{"BAT", 160, 200, 3}}, {}, {{"BAT", "Vhi", 200, 3, 160, 200}}},
  };
  return cases;
}

TEST(AlarmFinder, FindsTheStretchesTheLimitsGive) {
  for (const AlarmCase& c : alarmCases()) {
    SCOPED_TRACE(c.legend);
    sim::Flight flight = realisticFlight600();
    // Pushed before the case's own values, so a case can still overwrite the oil later in the
    // flight.
    sim::pushChannel(flight, "OIL", 60, 0, 20);
    // Stretches on other channels are left out of the comparison, so a new case that pushes
    // another channel must add it here.
    std::set<std::string> watched = {"OIL", "BAT", "CLD", "C3"};
    for (const PushSpec& p : c.pushes) sim::pushChannel(flight, p.label, p.value, p.firstRow, p.rows);
    sim::DataFile file;
    file.flights.push_back(flight);
    const ReportRun run = decode(file, c.overrides);
    ASSERT_TRUE(run.decoded) << run.failure;
    ASSERT_EQ(run.data.flights.size(), 1u);
    // Alarms and drop-outs come apart; here they are put back in row order.
    const FlightReport& report = run.data.flights[0];
    std::vector<Alarm> stretches = report.alarms;
    stretches.insert(stretches.end(), report.dropouts.begin(), report.dropouts.end());
    // Stable, so an alarm stays ahead of a drop-out that starts on the same row.
    std::stable_sort(stretches.begin(), stretches.end(),
                     [](const Alarm& a, const Alarm& b) { return a.firstRow < b.firstRow; });
    std::vector<Expected> found;
    for (const Alarm& a : stretches) {
      // Without an extreme its row means nothing, so it is set to 0 to match the expected entry.
      if (watched.count(a.channel)) found.push_back({a.channel, a.limit, a.firstRow, a.rows, a.extreme, a.extreme ? a.extremeRow : 0});
    }
    for (const Alarm& a : report.alarms) EXPECT_NE(a.limit, "dropout");
    for (const Alarm& d : report.dropouts) EXPECT_EQ(d.limit, "dropout");
    // Stops the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(found[i].channel, c.expected[i].channel);
      EXPECT_EQ(found[i].limit, c.expected[i].limit);
      EXPECT_EQ(found[i].firstRow, c.expected[i].firstRow);
      EXPECT_EQ(found[i].rows, c.expected[i].rows);
      EXPECT_EQ(found[i].extreme, c.expected[i].extreme);
      EXPECT_EQ(found[i].extremeRow, c.expected[i].extremeRow);
    }
  }
}

TEST(AlarmFinder, TimesAndSecondsComeFromTheRowsAndTheInterval) {
  sim::Flight flight = realisticFlight600();
  sim::pushChannel(flight, "C3", 460, 300, 16);  // 300 rows of 6 s after 11:16:58
  sim::pushChannel(flight, "C3", 472, 306, 1);
  sim::DataFile file;
  file.flights.push_back(flight);
  const ReportRun run = decode(file);
  ASSERT_TRUE(run.decoded);
  const std::string json = reportJson(run.data);
  // Row 300 lies 1800 s after 11:16:58, at 11:46:58, and the peak in row 306 lies 36 s further on.
  // The duration counts each row as a full interval: 16 x 6 = 96 s.
  EXPECT_NE(json.find("{\"channel\": \"C3\", \"limit\": \"Chi\", \"start\": \"11:46:58\", \"seconds\": 96, "
                      "\"extreme\": 472, \"at\": \"11:47:34\"}"),
            std::string::npos)
      << json.substr(0, 2000);
}

TEST(AlarmFinder, LimitSources) {
  sim::DataFile file;
  file.flights.push_back(realisticFlight600());
  LimitOverrides overrides{};
  overrides[Olo] = 0u;
  overrides[Chi] = 400u;
  const ReportRun withLine = decode(file, overrides);
  // The last argument leaves out the file's limits line, so a limit can come from an override or
  // from nowhere.
  const ReportRun withoutLine = decode(file, overrides, false);
  ASSERT_TRUE(withLine.decoded && withoutLine.decoded);
  const AlarmLimits& a = withLine.data.limits;
  EXPECT_EQ(a[Vhi].value, 155u);
  EXPECT_EQ(a[Vhi].source, LimitSource::File);
  EXPECT_EQ(a[Chi].value, 400u);
  EXPECT_EQ(a[Chi].source, LimitSource::Override);
  // An override of 0 replaces the file's 90 and is still reported as an override, which tells a
  // limit switched off from one that was not given.
  EXPECT_EQ(a[Olo].value, 0u);
  EXPECT_EQ(a[Olo].source, LimitSource::Override);
  const AlarmLimits& b = withoutLine.data.limits;
  EXPECT_EQ(b[Vhi].value, 0u);
  EXPECT_EQ(b[Vhi].source, LimitSource::None);
  EXPECT_EQ(b[Chi].source, LimitSource::Override);
  // Without the line only the overridden limits raise alarms.
  for (const Alarm& alarm : withoutLine.data.flights[0].alarms) EXPECT_EQ(alarm.limit, "Chi");
}

}  // namespace
}  // namespace torvix::report
