#pragma once
// What the report says in words: lengths of time, values with their units,
// each alarm and drop-out as a sentence, and the troubles a flight's data
// met. The page and its flight sections say them the same way.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_model.h"

namespace torvix::report {

// "42 s", "4 min 0 s", "1 h 2 min 5 s".
std::string lengthInWords(std::int64_t seconds);
// A flight's duration as h:mm:ss: "1:02:05".
std::string durationClock(std::int64_t seconds);
// "12.3 gal"; the text alone when the unit is empty.
std::string withUnit(std::string text, std::string_view unit);
// A raw value as the CSV shows it, with its unit when it has one: "470 °F",
// "14.0 V", "2400 RPM".
std::string valueWithUnit(std::int64_t raw, int divisor, std::string_view unit);

// The unit of a flight's channel by its label.
std::string unitOfLabel(const std::string& label, const FlightReport& flight, const ReportData& data);
// The temperature unit of the limits: the first flight's ("F" without one).
std::string limitsTempUnit(const ReportData& data);

// "CHT 3 above 450 °F for 4 min 0 s, peak 470 °F at 10:51:02".
std::string alarmSentence(const Alarm& alarm, const FlightReport& flight, const ReportData& data);
// "C4 gave no reading for 42 s from 10:54:56".
std::string dropoutSentence(const Alarm& dropout, const FlightReport& flight);
// One sentence per trouble; none when the data were whole.
std::vector<std::string> troubleSentences(const FlightDataTroubles& troubles);
// The same, short, for the flights table: "3 bad records, cut short".
std::string troublesInBrief(const FlightDataTroubles& troubles);

// The id of an alarm's (or drop-out's) shading in a flight's charts, which
// its sentence links to.
std::string stretchId(int flightIndex, bool dropout, std::size_t k);

// A flight section's lists: its alarms, its drop-outs and its data's
// troubles.
std::string flightNotesHtml(const FlightReport& flight, const ReportData& data);

}  // namespace torvix::report
