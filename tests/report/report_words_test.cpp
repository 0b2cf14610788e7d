// What the page says in words: alarms with their units, drop-outs apart,
// the data's troubles, the flights table's cells and the JSON's units, from
// small files whose every figure is worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/flight_collector.h"
#include "report/report_fixture.h"
#include "report/report_page.h"
#include "report/report_text.h"
#include "report/report_words.h"

namespace torvix::report {
namespace {

using testing::bytesOf;

// Rows 6 s apart from 11:16:58 (the simulator's header).
sim::Flight flightOf(std::initializer_list<std::string_view> labels, std::vector<sim::Row> rows,
                     bool fahrenheit = true) {
  sim::Flight f;
  f.header = sim::makeHeader(30, sim::channelFlagsFor(labels, sim::Engines::Single));
  // The simulator's header starts out in Fahrenheit. Clearing the bit makes the same numbers
  // Celsius; the rows are not converted.
  if (!fahrenheit) f.header.channelFlags &= ~sim::kEngineFahrenheitBit;
  f.rows = std::move(rows);
  return f;
}

ReportRun decodeFile(const sim::DataFile& file) {
  // No overrides are given, so the limits come from the alarm line that bytesOf leaves in the
  // file. The expected sentences rest on them: 450 for CHT, 60 for cooling, 12.0 V for the
  // battery.
  return decodeForReport("TEST.DAT", bytesOf(file), false, {});
}

std::vector<std::string> alarmWords(const FlightReport& f, const ReportData& data) {
  std::vector<std::string> words;
  // The report's order is kept, so comparing with the expected list checks order and number as
  // well as words.
  for (const Alarm& a : f.alarms) words.push_back(alarmSentence(a, f, data));
  return words;
}

std::vector<std::string> dropoutWords(const FlightReport& f) {
  std::vector<std::string> words;
  for (const Alarm& d : f.dropouts) words.push_back(dropoutSentence(d, f));
  return words;
}

using Strings = std::vector<std::string>;

struct WordsCase {
  const char* legend;
  sim::DataFile file;
  Strings alarms, dropouts, troubles;
};

sim::DataFile fileOf(sim::FlightSource flight) {
  sim::DataFile file;
  file.flights.push_back(std::move(flight));
  return file;
}

sim::EncodedFlight cutFlight() {
  // The cut is made in the encoded bytes, so the flight has to be encoded first. fileOf takes this
  // form as well as a plain flight, through FlightSource.
  sim::EncodedFlight cut = sim::encodeFlight(flightOf({"C1"}, {{{"C1", 300}}, {{"C1", 310}}, {{"C1", 320}}}));
  sim::cutInsideRecord(cut, 2);
  return cut;
}

sim::EncodedFlight overrunFlight() {
  sim::EncodedFlight longer = sim::encodeFlight(flightOf({"C1"}, {{{"C1", 300}}, {{"C1", 310}}}));
  // Goes 2000 bytes past the longest flight allowed, so that decoding stops with data still left
  // over.
  sim::fillToLength(longer, kMaxFlightBytes + 2000, sim::Engines::Single);
  return longer;
}

std::vector<WordsCase> wordsCases() {
  sim::Flight badRecords = flightOf({"C1"}, {{{"C1", 300}}, {{"C1", 310}}, {{"C1", 320}}, {{"C1", 330}}});
  // Records are counted from 0, and a lost one does not move the clock on. With 1 and 3 lost the
  // times are 11:17:04 and 11:17:10, because record 2 takes the time record 1 would have had. With
  // only 3 lost, the three records before it count and its time is 11:17:16.
  badRecords.badRecordChecksums = {1, 3};
  sim::Flight oneBadRecord = badRecords;
  oneBadRecord.badRecordChecksums = {3};
  return {
      {"hot head, a probe dropping out (F)",
       fileOf(flightOf({"C1", "C2"}, {{{"C1", 400}, {"C2", 300}},
                                      {{"C1", 460}, {"C2", sim::kNotAvailable}},
                                      {{"C1", 470}},
                                      {{"C1", 455}, {"C2", 310}},
                                      {{"C1", 440}}})),
       {"CHT 1 above 450 \xC2\xB0" "F for 18 s, peak 470 \xC2\xB0" "F at 11:17:10"},
       {"C2 gave no reading for 12 s from 11:17:04"},
       {}},
      {"fast cooling and a low battery (C): cooling said as a positive rate",
       fileOf(flightOf({"C1", "CLD", "BAT"},
                       {{{"C1", 150}, {"CLD", 0}, {"BAT", 130}},
                        {{"CLD", -30}, {"BAT", 125}},
                        {{"CLD", -65}, {"BAT", 119}},
                        {{"CLD", -80}, {"BAT", 115}},
                        {{"CLD", -61}, {"BAT", 121}},
                        {{"CLD", -10}, {"BAT", 130}}},
                       /*fahrenheit=*/false)),
       {"Cooling faster than 60 \xC2\xB0" "C/min for 18 s, peak 80 \xC2\xB0" "C/min at 11:17:16",
        "BAT below 12.0 V for 12 s, lowest 11.5 V at 11:17:16"},
       {},
       {}},
      {"minutes in words",
       fileOf(flightOf({"C1"}, [] {
         // Of the 45 rows the first and last are set below the limit, which leaves 43 above it: 43
         // x 6 = 258 s, or 4 min 18 s. The alarm so starts and ends inside the flight. The hot
         // rows are equal, and the peak is given at the first of them.
         std::vector<sim::Row> rows(45, sim::Row{{"C1", 455}});
         rows.front() = {{"C1", 400}};
         rows.back() = {{"C1", 400}};
         return rows;
       }())),
       {"CHT 1 above 450 \xC2\xB0" "F for 4 min 18 s, peak 455 \xC2\xB0" "F at 11:17:04"},
       {},
       {}},
      {"records lost to bad checksums", fileOf(badRecords), {}, {}, {"2 records lost to bad checksums at 11:17:04 and 11:17:10."}},
      {"one record lost", fileOf(oneBadRecord), {}, {}, {"1 record lost to a bad checksum at 11:17:16."}},
      {"data that end inside a record",
       fileOf(cutFlight()),
       {},
       {},
       {"The data end inside this flight: it is cut short."}},
      {"data past the flight's length",
       fileOf(overrunFlight()),
       {},
       {},
       {"The data ran past the flight's length: the rest was not decoded."}},
  };
}

TEST(ReportWords, AlarmsDropoutsAndTroublesOfSmallFiles) {
  for (const WordsCase& c : wordsCases()) {
    SCOPED_TRACE(c.legend);
    const ReportRun run = decodeFile(c.file);
    ASSERT_EQ(run.data.flights.size(), 1u) << run.failure;
    const FlightReport& f = run.data.flights[0];
    EXPECT_EQ(alarmWords(f, run.data), c.alarms);
    EXPECT_EQ(dropoutWords(f), c.dropouts);
    EXPECT_EQ(troubleSentences(f.troubles), c.troubles);
    // The page says the same, the troubles in the flights table too.
    const std::string html = reportHtml(run.data);
    for (const Strings* said : {&c.alarms, &c.dropouts, &c.troubles}) {
      // The sentence is escaped before the search because the page holds it in that form; one of
      // them has an apostrophe, in "the flight's length".
      for (const std::string& s : *said) EXPECT_NE(html.find(htmlEscape(s)), std::string::npos) << s;
    }
    // The bytes are the warning sign, U+26A0. Both sides are true or false, so the mark must be
    // there with an alarm and absent without one: troubles alone do not bring it.
    EXPECT_EQ(html.find("\xE2\x9A\xA0</span>") != std::string::npos, !c.alarms.empty()) << "the flight's mark";
    EXPECT_EQ(html.find("<h3>Drop-outs</h3>") != std::string::npos, !c.dropouts.empty());
  }
}

TEST(ReportWords, LengthsOfTime) {
  // The words begin at the largest unit that is not zero and then keep the smaller ones even when
  // they are zero: 3600 is 1 h 0 min 0 s. The clock form shows the hours even at 0 and does not
  // wrap after a day, so 39 hours stay 39.
  struct Case {
    std::int64_t seconds;
    const char* words;
    const char* clock;
  } cases[] = {{0, "0 s", "0:00:00"},         {42, "42 s", "0:00:42"},
               {60, "1 min 0 s", "0:01:00"},  {240, "4 min 0 s", "0:04:00"},
               {3600, "1 h 0 min 0 s", "1:00:00"}, {3725, "1 h 2 min 5 s", "1:02:05"},
               {39 * 3600 + 59, "39 h 0 min 59 s", "39:00:59"}};
  for (const Case& c : cases) {
    EXPECT_EQ(lengthInWords(c.seconds), c.words) << c.seconds;
    EXPECT_EQ(durationClock(c.seconds), c.clock) << c.seconds;
  }
}

// Each bad record by its time, the first ten of them; the rest counted.
TEST(ReportWords, BadRecordsAreSaidWithTheirTimesUpToTen) {
  struct Case {
    std::size_t count;
    std::string sentence;
  };
  // Ten is the largest count listed in full. At twelve the "and" moves from the last time to the
  // remainder, 12 - 10 = 2 more.
  const std::vector<Case> cases = {
      {3, "3 records lost to bad checksums at 10:00:00, 10:00:06 and 10:00:12."},
      {10, "10 records lost to bad checksums at 10:00:00, 10:00:06, 10:00:12, 10:00:18, 10:00:24, 10:00:30, "
           "10:00:36, 10:00:42, 10:00:48 and 10:00:54."},
      {12, "12 records lost to bad checksums at 10:00:00, 10:00:06, 10:00:12, 10:00:18, 10:00:24, 10:00:30, "
           "10:00:36, 10:00:42, 10:00:48, 10:00:54 and 2 more."},
  };
  for (const Case& c : cases) {
    FlightDataTroubles troubles;
    troubles.badRecords = static_cast<std::uint32_t>(c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      // The times are 6 s apart and carry into the minutes after ten: i = 9 is 10:00:54, i = 11 is
      // 10:01:06. Each bad record gets a time here, so it is troubleSentences that stops at ten.
      troubles.badRecordTimes.push_back({10, static_cast<std::uint8_t>(i / 10), static_cast<std::uint8_t>(i % 10 * 6)});
    }
    EXPECT_EQ(troubleSentences(troubles), Strings{c.sentence}) << c.count;
  }
}

// The rows past the cap are counted by the decoder (the decoder's tests);
// the collector says them.
TEST(ReportWords, RowsPastTheCapAreSaid) {
  FlightSeries series;
  series.clock = {0x0B1E00};
  ReportData data;
  FlightDataTroubles troubles;
  troubles.rowsOverCap = 1234;
  // A count without any times: the sentence then ends after the checksum, with no "at".
  troubles.badRecords = 1;
  // The troubles are handed over directly, so no file of more than 65 000 rows has to be built.
  // The report is added to data further down, before the page and the JSON are made from it.
  const FlightReport f = reportOfFlight(series, data, troubles);
  EXPECT_EQ(troubleSentences(f.troubles),
            (Strings{"1 record lost to a bad checksum.", "1234 rows past the 65 000-row cap left out."}));
  EXPECT_EQ(troublesInBrief(f.troubles), "1 bad record, 1234 rows over the cap");
  data.flights.push_back(f);
  EXPECT_NE(reportHtml(data).find("<td>1 bad record, 1234 rows over the cap</td>"), std::string::npos);
  EXPECT_NE(reportJson(data).find("\"data\": {\"bad_records\": 1, \"cut_short\": false, \"overran\": false, "
                                  "\"rows_over_cap\": 1234}"),
            std::string::npos);
}

// Each fuel unit code's flow and quantity, and the file's temperature unit,
// on the page's cells and in the JSON's units.
TEST(ReportWords, UnitsOfEveryFuelCodeAndTemperature) {
  struct Case {
    // The code changes the unit's name, not the number: USD from 10 to 21 is 1.1 under each code
    // here, and 395 stays 395 in Fahrenheit and Celsius. Code 7 has no unit, so the cell holds the
    // bare number and the JSON an empty string.
    int fuelCode;
    bool fahrenheit;
    const char* flow;
    const char* quantity;
    const char* fuelCell;  // the flights table's fuel used
    const char* headCell;
  } cases[] = {
      {0, true, "GPH", "gal", "<td>1.1 gal</td>", "<td>395 \xC2\xB0" "F (C1)</td>"},
      {1, true, "LPH", "L", "<td>1.1 L</td>", "<td>395 \xC2\xB0" "F (C1)</td>"},
      {2, false, "PPH", "lb", "<td>1.1 lb</td>", "<td>395 \xC2\xB0" "C (C1)</td>"},
      {3, false, "KPH", "kg", "<td>1.1 kg</td>", "<td>395 \xC2\xB0" "C (C1)</td>"},
      {7, true, "", "", "<td>1.1</td>", "<td>395 \xC2\xB0" "F (C1)</td>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fuelCode);
    sim::DataFile file = fileOf(flightOf({"C1", "BAT", "FF"},
                                         {{{"C1", 300}, {"BAT", 120}, {"FF", 100}, {"USD", 10}},
                                          {{"C1", 395}, {"BAT", 140}, {"USD", 15}},
                                          {{"USD", 21}}},
                                         c.fahrenheit));
    file.trailingFuelUnitCode = c.fuelCode;
    const ReportRun run = decodeFile(file);
    ASSERT_EQ(run.data.flights.size(), 1u) << run.failure;
    const std::string html = reportHtml(run.data);
    EXPECT_NE(html.find(c.fuelCell), std::string::npos);
    EXPECT_NE(html.find(c.headCell), std::string::npos);
    EXPECT_NE(html.find("<td class=\"least\">12.0\xE2\x80\x93" "14.0 V</td>"), std::string::npos) << "BAT with its tenths";
    const std::string json = reportJson(run.data);
    // The literals are split before the letter because a hex escape takes in every hex digit that
    // follows: F or C right after B0 would be read as part of it.
    const std::string degrees = c.fahrenheit ? "\xC2\xB0" "F" : "\xC2\xB0" "C";
    for (const std::string& part : {
             "\"units\": {\"channels\": {\"C1\": \"" + degrees + "\", \"DIF\": \"" + degrees + "\", \"CLD\": \"" +
                 degrees + "/min\", \"BAT\": \"V\", \"FF\": \"" + c.flow + "\", \"USD\": \"" + c.quantity + "\"}",
             "\"Chi\": \"" + degrees + "\", \"CLD\": \"" + degrees + "/min\"",
             "\"fuel_used\": \"" + std::string(c.quantity) + "\"}",
         }) {
      EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json.substr(0, 600);
    }
  }
}

// The file's units are its first flight's; a flight in other units names
// its own, and its page cells say them.
TEST(ReportWords, AFlightInOtherTemperatureUnitsNamesItsOwn) {
  sim::DataFile file;
  file.flights.push_back(flightOf({"C1"}, {{{"C1", 300}}}));
  file.flights.push_back(flightOf({"C1"}, {{{"C1", 150}}}, /*fahrenheit=*/false));
  const ReportRun run = decodeFile(file);
  ASSERT_EQ(run.data.flights.size(), 2u) << run.failure;
  const std::string json = reportJson(run.data);
  EXPECT_NE(json.find("\"units\": {\"channels\": {\"C1\": \"\xC2\xB0" "F\""), std::string::npos);
  // Both flights carry the number 30 from flightOf, so the second is found by searching again from
  // one character past the first match.
  const std::size_t second = json.find("\"number\": 30", json.find("\"number\": 30") + 1);
  ASSERT_NE(second, std::string::npos);
  const std::size_t ownUnits = json.find("\"units\": {\"channels\": {\"C1\": \"\xC2\xB0" "C\"", second);
  // The first units key after the start of the flights has to be the second flight's own, which
  // shows that the first flight has none.
  EXPECT_EQ(json.find("\"units\"", json.find("\"flights\"")), ownUnits) << "only the second flight names its units";
  EXPECT_NE(reportHtml(run.data).find("<td>150 \xC2\xB0" "C (C1)</td>"), std::string::npos);
}

TEST(ReportWords, AFileWithoutFlightsSaysSo) {
  const ReportRun run = decodeFile(sim::DataFile{});
  // A file without flights is not a failure: it decodes, and the page has a sentence in place of
  // the table.
  ASSERT_TRUE(run.decoded) << run.failure;
  const std::string html = reportHtml(run.data);
  EXPECT_NE(html.find("This data file holds no flights."), std::string::npos);
  EXPECT_EQ(html.find("<table class=\"flights\""), std::string::npos);
  EXPECT_NE(reportJson(run.data).find("\"flights\": []"), std::string::npos);
}

}  // namespace
}  // namespace torvix::report
