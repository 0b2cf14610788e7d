#pragma once
// The report's part of a flight's story: the findings' thresholds from the
// file's limits and the limits file, the story worked out at the flight's
// end, its JSON keys ("phases" to "story"), its paragraph on the page and
// its block for `--text`.
#include <string>
#include <vector>

#include "analysis/findings.h"
#include "analysis/flight_input.h"
#include "report/report_model.h"

namespace torvix::report {

// The defaults, then the file's Chi (when under 400 F) and CLD, then the
// limits file's thresholds, all in degrees F.
analysis::FindingLimits findingLimitsOf(const ReportData& data, bool engineCelsius);

FlightStoryReport storyOfFlight(const analysis::FlightInput& input, const FlightSeries& series, const ReportData& data,
                                const FlightSweeps& sweeps);

// The findings as the JSON gives them, `separator` between two:
// [{"kind": "high_cht", "channel": "C2" (or null), "start", "end", "words"}].
std::string findingsJson(const std::vector<StoryFinding>& findings, const char* separator);

// The paragraph at the top of the flight's section.
std::string storyHtml(const FlightStoryReport& story);

// A flight's block for `--text`: a heading line, the paragraph, a line per
// finding ("finding high_cht C2 10:20:04 10:31:10"); no blank line.
std::string storyText(const ReportData& data, const FlightReport& flight);

}  // namespace torvix::report
