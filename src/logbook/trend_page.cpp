/*
 * Writes one aircraft's trends as an HTML page or as JSON, and makes the base name for such
 * output. The page holds the findings, a set of SVG charts drawn against the calendar, and a table
 * of the flights. Each chart is made by pulling a figure out of the flights into lines of day and
 * value, which calendarChart scales to a common frame. The flights are expected in date order,
 * newest last: the last one decides the units, and the stories are handed out from the end. The
 * findings hold pointers to flights, which must still be valid when they are written.
 */
#include "logbook/trend_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "core/sha256.h"
#include "logbook/figure_names.h"
#include "logbook/logbook_list.h"
#include "output/channel_table.h"
#include "output/text_formats.h"
#include "report/channel_units.h"
#include "report/chart_axes.h"
#include "report/page_style.h"
#include "report/report_page.h"
#include "report/report_text.h"
#include "report/report_words.h"
#include "report/story_section.h"

namespace torvix::logbook {

namespace {

// In SVG units. The plot is inset by these margins, which hold the value axis, the title and
// legend above, and the dates below: 44 + 432 + 24 = 500 wide, 38 + 120 + 24 = 182 high.
constexpr int kLeft = 44, kPlot = 432, kRight = 24, kTop = 38, kHeight = 120, kBottom = 24;
constexpr int kWidth = kLeft + kPlot + kRight, kSvgHeight = kTop + kHeight + kBottom;

// Nothing when the flight lacks the figure; the callers choose between leaving the flight out and
// taking 0.
std::optional<double> figureOf(const TrendFlight& flight, std::string_view name) {
  for (const NamedFigure& figure : flight.figures) {
    if (figure.name == name) return figure.value;
  }
  return std::nullopt;
}

// A flight's place on the calendar axis, in days.
double dayOf(const FlightFacts& f) {
  // The time of day is the fraction, so a flight at 18:00 lies 0.75 after its day's start and two
  // flights of one day stay apart.
  return static_cast<double>(report::flightDay(f.month, f.day, f.year)) +
         (f.hour * 3600.0 + f.minute * 60.0 + f.second) / 86400.0;
}

// One figure's course through the flights, with its legend label; the points stay in the order of
// the flights.
struct TrendLine {
  std::string label;
  report::LineStyle style;
  std::vector<std::pair<double, double>> points;  // day, value
};

// The line of a figure over the flights that have it.
TrendLine lineOf(const std::vector<TrendFlight>& flights, std::string_view name, std::string label,
                 report::LineStyle style, double scale = 1) {
  TrendLine line{std::move(label), style, {}};
  for (const TrendFlight& flight : flights) {
    // A flight without the figure adds no point, so the line runs straight on to the next flight
    // that has it. `scale` changes the unit: 5400 seconds with 1/3600 give 1.5 hours.
    if (std::optional<double> value = figureOf(flight, name)) line.points.emplace_back(dayOf(flight.listed.facts), *value * scale);
  }
  return line;
}

// The cylinder labels of a kind of figure ("cht_deviation:"), in order.
std::vector<std::string> labelsOf(const std::vector<TrendFlight>& flights, std::string_view prefix) {
  // The map drops repeats and sorts the labels, so a cylinder found in several flights gets one
  // line.
  std::map<std::string, bool> labels;
  for (const TrendFlight& flight : flights) {
    for (const NamedFigure& figure : flight.figures) {
      if (figure.name.starts_with(prefix)) labels[figure.name.substr(prefix.size())] = true;
    }
  }
  std::vector<std::string> out;
  for (const auto& [label, present] : labels) out.push_back(label);
  return out;
}

std::vector<TrendLine> cylinderLines(const std::vector<TrendFlight>& flights, std::string_view prefix) {
  std::vector<TrendLine> lines;
  for (const std::string& label : labelsOf(flights, prefix)) {
    // A label that names no known channel is still drawn, in the style of a default channel.
    const ChannelInfo channel = channelNamed(label).value_or(ChannelInfo{});
    lines.push_back(lineOf(flights, figure::ofCylinder(prefix, label), label, report::styleOf(channel)));
  }
  return lines;
}

// A line's points within one pixel column reduced to their lowest and
// highest, so ten thousand flights draw as a few hundred points.
std::string pathOf(const TrendLine& line, double firstDay, double dayWidth, const report::ValueScale& scale) {
  // Keyed by pixel column and sorted, so the path runs from left to right.
  std::map<int, std::pair<double, double>> columns;
  for (const auto& [day, value] : line.points) {
    // `firstDay` is the chart's first whole day, not the line's, so that all lines of a chart
    // share their columns.
    const int column = static_cast<int>((day - firstDay) * dayWidth);
    auto [it, fresh] = columns.try_emplace(column, value, value);
    // Values 5, 9 and 7 in one column leave the pair 5 and 9: the outliers stay visible while the
    // middle ones are dropped.
    if (!fresh) it->second = {std::min(it->second.first, value), std::max(it->second.second, value)};
  }
  std::string path;
  char buffer[64];
  for (const auto& [column, range] : columns) {
    // Half a unit puts the point in the middle of its column.
    const double x = kLeft + column + 0.5;
    std::snprintf(buffer, sizeof buffer, "%s%.1f %.1f", path.empty() ? "M" : "L", x, scale.y(range.first));
    path += buffer;
    // A column with differing values becomes an upright stroke from its lowest to its highest; one
    // with a single value needs just one point.
    if (range.second != range.first) {
      std::snprintf(buffer, sizeof buffer, "L%.1f %.1f", x, scale.y(range.second));
      path += buffer;
    }
  }
  return path;
}

// One chart of lines against the calendar; values shown with `divisor`
// (10: one decimal).
std::string calendarChart(const std::string& title, const std::vector<TrendLine>& lines, int divisor) {
  // All lines share one value axis and one calendar axis, so both ranges are found over all lines
  // before anything is drawn.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer,
                "<svg class=\"trend\" viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\"><text x=\"2\" y=\"13\" "
                "class=\"title\">%s</text><rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/>",
                kWidth, kSvgHeight, kWidth, kSvgHeight, report::htmlEscape(title).c_str(), kLeft, kTop, kPlot, kHeight);
  std::string out = buffer;
  double low = 0, high = 0, firstDay = 0, lastDay = 0;
  bool any = false;
  for (const TrendLine& line : lines) {
    for (const auto& [day, value] : line.points) {
      // The first point sets all four bounds; starting from 0 would stretch the axis down to 0 and
      // the calendar back to day 0.
      if (!any) low = high = value, firstDay = lastDay = day;
      low = std::min(low, value), high = std::max(high, value);
      firstDay = std::min(firstDay, day), lastDay = std::max(lastDay, day);
      any = true;
    }
  }
  // Without any point there is no range to divide, so the chart ends as a title and an empty
  // frame.
  if (!any) return out + "</svg>";
  // The ticks count in whole steps of 1/divisor. With a divisor of 10, values from 12.34 to 14.61
  // become 123 to 147: rounding outwards keeps both ends inside the axis.
  const report::ValueTicks ticks = report::valueTicks(std::llround(std::floor(low * divisor)),
                                                      std::llround(std::ceil(high * divisor)),
                                                      report::ticksForHeight(kHeight));
  const report::ValueScale scale(ticks, divisor, kTop, kHeight);
  out += report::valueAxisSvg(ticks, divisor, scale, kLeft, kPlot);
  // `endDay` is the day after the last flight, so the range is at least one day and the division
  // below cannot be by zero. Flights all on one day get the full 432 units; ten days get 43.2
  // each.
  const long startDay = static_cast<long>(std::floor(firstDay)), endDay = static_cast<long>(std::floor(lastDay)) + 1;
  const double dayWidth = static_cast<double>(kPlot) / static_cast<double>(endDay - startDay);
  for (const report::DateTick& tick : report::calendarTicks(startDay, endDay, 6)) {
    const double x = kLeft + static_cast<double>(tick.day - startDay) * dayWidth;
    std::snprintf(buffer, sizeof buffer,
                  "<path class=\"grid\" d=\"M%.1f %dv%d\"/><text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>", x,
                  kTop, kHeight, x, kTop + kHeight + 17, tick.label.c_str());
    out += buffer;
  }
  // The legend runs in one row from the left, each entry placed after the one before it.
  double legendX = kLeft;
  for (const TrendLine& line : lines) {
    // A line that no flight has a figure for takes no place in the legend.
    if (line.points.empty()) continue;
    std::snprintf(buffer, sizeof buffer, "<path class=\"key\"%s d=\"M%.1f 27h16\"/><text x=\"%.1f\" y=\"31\">",
                  report::strokeAttributes(line.style).c_str(), legendX, legendX + 19);
    out += buffer + report::htmlEscape(line.label) + "</text>";
    // The text's width is estimated at 7 units a byte, after 26 for the key and the gaps: a label
    // of two letters moves the next entry on by 40.
    legendX += 26 + 7.0 * static_cast<double>(line.label.size());
    out += "<path class=\"line\"" + report::strokeAttributes(line.style) + " d=\"" +
           pathOf(line, static_cast<double>(startDay), dayWidth, scale) + "\"/>";
  }
  return out + "</svg>";
}

// The running total of engine hours, flight after flight.
TrendLine engineHours(const std::vector<TrendFlight>& flights) {
  // The duration is one of the flight's facts and not a named figure, so every flight adds a
  // point. Flights of 1.5 and 2 hours give points at 1.5 and 3.5. The total covers the stored
  // flights only.
  TrendLine line{"hours", report::styleOf({}), {}};
  double hours = 0;
  for (const TrendFlight& flight : flights) {
    hours += static_cast<double>(flight.listed.facts.seconds) / 3600.0;
    line.points.emplace_back(dayOf(flight.listed.facts), hours);
  }
  return line;
}

// The fuel unit's code of the aircraft's last flight, as its data file
// gives it (flights stored before the code was kept: GPH's).
std::uint8_t fuelUnitCodeOf(const std::vector<TrendFlight>& flights) {
  const double code = flights.empty() ? 0 : figureOf(flights.back(), figure::kFuelUnitCode).value_or(0);
  return static_cast<std::uint8_t>(code);
}

// The last argument of each chart is its divisor, which sets how finely values are shown: 1 for
// whole degrees and psi, 10 for volts and hours, 100 for the fuel flow spreads, which are small.
std::string trendCharts(const std::vector<TrendFlight>& flights, const std::string& unit) {
  const report::LineStyle plain = report::styleOf({});
  const report::LineStyle second{"#d55e00"};
  const report::LineStyle third{"#009e73"};
  // The code only chooses the unit's words; the stored values are drawn as they are.
  const std::uint8_t fuel = fuelUnitCodeOf(flights);
  const std::string spread(figure::kFuelFlowSpread);
  std::string out = "<div class=\"trends\">";
  out += calendarChart("CHT against the other cylinders " + unit, cylinderLines(flights, figure::kChtDeviation), 1);
  out += calendarChart("EGT against the other cylinders " + unit, cylinderLines(flights, figure::kEgtDeviation), 1);
  out += calendarChart("Highest CHT " + unit, cylinderLines(flights, figure::kHighestCht), 1);
  out += calendarChart("Highest oil temperature " + unit, {lineOf(flights, figure::kHighestOilTemperature, "oil", plain)}, 1);
  out += calendarChart("Lowest oil pressure, engine running psi",
                       {lineOf(flights, figure::kLowestRunningOilPressure, "OILP", plain)}, 1);
  out += calendarChart("Battery V", {lineOf(flights, figure::kLowestBattery, "lowest", plain),
                                     lineOf(flights, figure::kHighestBattery, "highest", second)},
                       10);
  out += calendarChart("Duration h", {lineOf(flights, figure::kSeconds, "duration", plain, 1.0 / 3600)}, 10);
  out += calendarChart("Fuel used " + report::fuelQuantityUnit(fuel), {lineOf(flights, figure::kFuelUsed, "fuel", plain)},
                       10);
  // A single's spread has the plain name and a twin's engines have one each with a suffix. All
  // three are asked for, and those without points leave no trace in the chart.
  out += calendarChart("Spread of the cylinders' peak fuel flows " + report::fuelFlowUnit(fuel),
                       {lineOf(flights, spread, "spread", plain), lineOf(flights, spread + ":left", "left", second),
                        lineOf(flights, spread + ":right", "right", third)},
                       100);
  out += calendarChart("Engine hours, running total h", {engineHours(flights)}, 10);
  return out + "</div>\n";
}

// Reads "3 bad records, cut short" with both troubles, and is empty for a copy with neither.
std::string troublesCell(const CopyQuality& quality) {
  std::string text;
  if (quality.badRecords > 0) text = std::to_string(quality.badRecords) + " bad records";
  if (quality.cutShort) text += std::string(text.empty() ? "" : ", ") + "cut short";
  return text;
}

// The trend page's own rules: a flight's findings, and its story once opened,
// read from the left and wrap within a column of their own.
constexpr const char* kTrendStyle =
    ".found{text-align:left}.found summary{white-space:nowrap}.found p{margin:.2em 0;max-width:34em}\n";

// A flight whose story the page may show: one with findings.
bool storyToShow(const TrendFlight& flight) { return !flight.listed.findings.empty() && !flight.story.empty(); }

// Per flight, whether its story is on the page: the newest flights with
// findings first, while the stories fit.
std::vector<bool> storiesShown(const std::vector<TrendFlight>& flights, std::size_t budget) {
  std::vector<bool> shown(flights.size(), false);
  std::size_t used = 0;
  // Counts down from the newest; the test comes before the decrement, so the unsigned index ends
  // at 0 without wrapping.
  for (std::size_t k = flights.size(); k-- > 0;) {
    const TrendFlight& flight = flights[k];
    if (!storyToShow(flight)) continue;
    used += flight.story.size();
    // Stops at the first story that does not fit and does not look for a shorter one further back.
    // With a budget of 1000 and stories of 600, 500 and 100 bytes, newest first, only the 600 is
    // shown. The note above the table relies on this when it speaks of the newest flights.
    if (used > budget) break;
    shown[k] = true;
  }
  return shown;
}

// The kinds of the flight's findings, its story a click away when shown;
// empty for a flight without findings.
std::string findingsCell(const TrendFlight& flight, bool storyShown) {
  std::string kinds;
  // The kinds are escaped together below, after joining, so the cell's text goes through
  // htmlEscape once.
  for (const std::string& kind : findingKinds(flight.listed.findings)) kinds += (kinds.empty() ? "" : ", ") + kind;
  if (kinds.empty()) return "<td></td>";
  const std::string summary = report::htmlEscape(kinds);
  if (!storyShown) return "<td class=\"found\">" + summary + "</td>";
  return "<td class=\"found\"><details><summary>" + summary + "</summary><p>" + report::htmlEscape(flight.story) +
         "</p></details></td>";
}

// Said above the table when older flights' stories are left off the page.
std::string storiesLeftOff(const std::vector<TrendFlight>& flights, const std::vector<bool>& shown) {
  std::size_t kept = 0, left = 0;
  for (std::size_t k = 0; k < flights.size(); ++k) {
    // Counts a flight on one side or the other; flights without findings or without a story are on
    // neither, as nothing of theirs is left off.
    if (storyToShow(flights[k])) (shown[k] ? kept : left) += 1;
  }
  if (left == 0) return "";
  const std::string shownWords = kept == 1 ? "The story of the newest flight with findings is on this page"
                                           : "The stories of the newest " + std::to_string(kept) +
                                                 " flights with findings are on this page";
  const std::string leftWords = left == 1 ? "the older one's is" : "the " + std::to_string(left) + " older ones' are";
  return "<p>" + shownWords + "; " + leftWords +
         " kept in the logbook (torvix-log export, then torvix-report of the file, tells them).</p>\n";
}

std::string flightTable(const std::vector<TrendFlight>& flights, const std::string& unit, std::size_t storyBudget) {
  // Settled once for the whole table, so that the note above it and the cells in it agree.
  const std::vector<bool> shown = storiesShown(flights, storyBudget);
  std::string out = storiesLeftOff(flights, shown) + "<div class=\"scroll\"><table><tr><th>Date</th><th>Flight</th><th>Duration</th><th>Highest CHT " +
                    report::htmlEscape(unit) +
                    "</th><th>Alarms</th><th>Data troubles</th><th>Data file</th><th>Findings</th></tr>\n";
  for (std::size_t k = 0; k < flights.size(); ++k) {
    const TrendFlight& flight = flights[k];
    const FlightFacts& f = flight.listed.facts;
    double hottest = 0;
    // Tells a flight without a CHT figure, whose cell stays empty, from one whose highest is 0.
    // The first figure found replaces the starting 0, so the maximum is taken over real readings.
    bool any = false;
    for (const NamedFigure& figure : flight.figures) {
      if (!figure.name.starts_with(figure::kHighestCht)) continue;
      hottest = any ? std::max(hottest, figure.value) : figure.value;
      any = true;
    }
    // The count of alarms reads 0 when the flight has no such figure, unlike the CHT cell. The
    // source file's name comes from outside the page and is escaped.
    out += "<tr><td>" + isoDate(f.year, f.month, f.day) + " " + formatClockTime(f.hour, f.minute, f.second) +
           "</td><td>" + std::to_string(f.flightNumber) + "</td><td>" + report::durationClock(f.seconds) + "</td><td>" +
           (any ? std::to_string(std::lround(hottest)) : "") + "</td><td>" +
           std::to_string(std::lround(figureOf(flight, figure::kAlarms).value_or(0))) + "</td><td>" +
           troublesCell(flight.quality) + "</td><td>" + report::htmlEscape(report::nameText(flight.listed.sourceFile)) +
           "</td>" + findingsCell(flight, shown[k]) + "</tr>\n";
  }
  return out + "</table></div>\n";
}

std::string flightName(const TrendFlight& flight) {
  const FlightFacts& f = flight.listed.facts;
  return "flight " + std::to_string(f.flightNumber) + " (" + isoDate(f.year, f.month, f.day) + ")";
}

// `flights` is the number stored; it matters only when there are no findings, where the text may
// say that too few are stored.
std::string findingsList(const std::vector<Finding>& findings, std::size_t flights) {
  if (findings.empty()) return "<p>" + report::htmlEscape(noFindingsText(flights)) + "</p>\n";
  std::string out = "<ul class=\"alarms\">\n";
  for (const Finding& finding : findings) {
    std::string shown;
    for (const TrendFlight* flight : finding.flights) shown += (shown.empty() ? "" : ", ") + flightName(*flight);
    out += "<li>" + report::htmlEscape(finding.words) + ": " + report::htmlEscape(shown) + "</li>\n";
  }
  return out + "</ul>\n";
}

// Unlike the unit in the findings' words this one has no leading space, as it follows a title or
// stands alone in the JSON. No flights at all give Fahrenheit.
std::string engineUnit(const std::vector<TrendFlight>& flights) {
  const bool celsius = !flights.empty() && figureOf(flights.back(), figure::kCelsius).value_or(0) != 0;
  return celsius ? "\xC2\xB0" "C" : "\xC2\xB0" "F";
}

// Six significant digits, trailing zeros dropped: 0.5 stays 0.5, and 1234567 becomes 1.23457e+06,
// which JSON also reads as a number.
std::string jsonNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// The figures are written under their stored names and in their stored units, without the scaling
// the charts apply. The story's text is not among the fields.
std::string flightJson(const TrendFlight& flight) {
  const FlightFacts& f = flight.listed.facts;
  std::string out = "{\"date\": \"" + isoDate(f.year, f.month, f.day) + "\", \"start\": \"" +
                    formatClockTime(f.hour, f.minute, f.second) + "\", \"flight\": " + std::to_string(f.flightNumber) +
                    ", \"rows\": " + std::to_string(f.rows) + ", \"data_file\": " +
                    report::jsonString(report::nameText(flight.listed.sourceFile)) +
                    ", \"bad_records\": " + std::to_string(flight.quality.badRecords) +
                    ", \"cut_short\": " + (flight.quality.cutShort ? "true" : "false") + ", \"figures\": {";
  bool first = true;
  for (const NamedFigure& figure : flight.figures) {
    out += std::string(first ? "" : ", ") + report::jsonString(figure.name) + ": " + jsonNumber(figure.value);
    first = false;
  }
  return out + "}, \"findings\": " + report::findingsJson(flight.listed.findings, ", ") + "}";
}

}  // namespace

// Makes a file name out of any aircraft number. Letters, digits, "-" and "_" are kept and every
// other byte becomes "_", so a letter of two UTF-8 bytes gives two underscores.
std::string trendsBaseName(const std::string& aircraft) {
  if (aircraft.empty()) return kNoAircraftBaseName;
  std::string name;
  // A number too long to keep whole counts as changed even when its characters are all kept, since
  // others may share its beginning.
  bool changed = aircraft.size() > kLongestNameKept;
  for (const char c : aircraft.substr(0, kLongestNameKept)) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name += safe ? c : '_';
    changed = changed || !safe;
  }
  // "+" is never kept from a number, so no aircraft's name is another's.
  if (changed) name += "+" + sha256Hex(aircraft, 8);
  return name + "-trends";
}

// `storyBudget` limits the bytes of story text on the page, counted before escaping; the findings'
// kinds are shown for every flight whatever the budget.
std::string trendsHtml(const std::string& aircraft, const std::vector<TrendFlight>& flights,
                       const std::vector<Finding>& findings, std::size_t storyBudget) {
  // An aircraft numbered "-" is not the flights without a number.
  const std::string shownAircraft = report::htmlEscape(aircraft.empty() ? "(no number)" : report::fileText(aircraft));
  const std::string unit = engineUnit(flights);
  std::string out = report::pageHead("Trends " + shownAircraft, kTrendStyle);
  out += "<header><h1>Aircraft " + shownAircraft + ": trends</h1>\n<p class=\"meta\"><span>" +
         std::to_string(flights.size()) + " flights</span></p></header>\n";
  out += "<h2>Findings</h2>\n" + findingsList(findings, flights.size());
  out += "<p>" + report::htmlEscape(howFindingsAreMade()) + "</p>\n";
  out += "<h2>Trends</h2>\n" + trendCharts(flights, unit);
  out += "<h2>Flights</h2>\n" + flightTable(flights, unit, storyBudget);
  return out + "</body></html>\n";
}

// Carries the same flights and findings as the page. All text goes through jsonString, which
// supplies the quotes as well.
std::string trendsJson(const std::string& aircraft, const std::vector<TrendFlight>& flights,
                       const std::vector<Finding>& findings) {
  std::string out = "{\"format\": 2, \"aircraft\": " + report::jsonString(report::fileText(aircraft)) +
                    ", \"unit\": " + report::jsonString(engineUnit(flights)) + ",\n\"flights\": [";
  for (std::size_t i = 0; i < flights.size(); ++i) out += (i == 0 ? "\n" : ",\n") + flightJson(flights[i]);
  out += "],\n\"findings\": [";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& finding = findings[i];
    // The change is a bare number in the flights' unit; for temperatures that is the "unit" given
    // at the top.
    out += std::string(i == 0 ? "\n" : ",\n") + "{\"channel\": " + report::jsonString(finding.channel) +
           ", \"kind\": " + report::jsonString(finding.kind) + ", \"words\": " + report::jsonString(finding.words) +
           ", \"change\": " + jsonNumber(finding.change) + ", \"flights\": [";
    // A finding names its flights by date and number only; their figures stand in the list of
    // flights above.
    for (std::size_t j = 0; j < finding.flights.size(); ++j) {
      const FlightFacts& f = finding.flights[j]->listed.facts;
      out += std::string(j == 0 ? "" : ", ") + "{\"date\": \"" + isoDate(f.year, f.month, f.day) +
             "\", \"flight\": " + std::to_string(f.flightNumber) + "}";
    }
    out += "]}";
  }
  return out + "]}\n";
}

}  // namespace torvix::logbook
