/*
 * Builds the whole report page as one HTML string from ReportData, after the series themselves are
 * gone. reportHtml puts the parts in page order: head, aircraft and units, alarm limits, flights
 * table, trends, the sections already drawn for each flight, and last the cursor script. The cell
 * helpers such as figureText and rangeText return finished, escaped HTML, so the table only joins
 * them. A trend runs in steps that depend on each other: trendPoints collects and sorts,
 * placeByDate sets each x from that order, and trendLineSvg draws.
 */
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "decoder/flight_heading.h"
#include "output/text_formats.h"
#include "report/alarm_limits.h"
#include "report/channel_units.h"
#include "report/chart_axes.h"
#include "report/page_style.h"
#include "report/report_page.h"
#include "report/report_text.h"
#include "report/report_words.h"

namespace torvix::report {

namespace {

// Moves one cursor through all charts of a section and lists the values under it. Each section
// brings its own JSON, whose v arrays hold one entry per bucket, a single value or a low and high
// pair. The arithmetic must agree with TimeAxis: with 1000 rows on a width of 500, pixel 250 is
// bucket 250 and row 500. Unreduced rows are spread over the width instead, so with 101 rows pixel
// 250 rounds to row 50, drawn at 249.5. The count of charts is written to the body's data-charts
// once all listeners are in place.
constexpr const char* kScript = R"(
(function () {
  'use strict';
  var tip = document.getElementById('tip');
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function clock(s) { s = ((s % 86400) + 86400) % 86400;
    return two(Math.floor(s / 3600)) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60); }
  function shown(v, d) { return v === null ? 'NA' : Array.isArray(v) ? shown(v[0], d) + '..' + shown(v[1], d)
    : v.toFixed(d || 0); }
  var charts = 0;
  document.querySelectorAll('section.flight').forEach(function (section) {
    var d = JSON.parse(section.querySelector('script.cursor-data').textContent);
    var svgs = section.querySelectorAll('svg.chart');
    var n = Math.min(d.rows, d.w);
    function hide() { tip.style.display = 'none';
      svgs.forEach(function (s) { s.querySelector('.cursor').style.display = 'none'; }); }
    function move(ev, svg) {
      var box = svg.getBoundingClientRect();
      var px = (ev.clientX - box.left) * svg.viewBox.baseVal.width / box.width - d.left;
      if (n < 1 || px < -1 || px > d.w + 1) { hide(); return; }
      var i = d.rows > d.w ? Math.floor(px) : Math.round(px * (d.rows - 1) / Math.max(d.w - 1, 1));
      i = Math.max(0, Math.min(n - 1, i));
      var row = d.rows > d.w ? Math.floor(i * d.rows / d.w) : i;
      var x = d.left + (d.rows > d.w ? i : i * (d.w - 1) / Math.max(d.rows - 1, 1));
      svgs.forEach(function (s) { var c = s.querySelector('.cursor');  // "M<x> <top>v<height>"
        c.setAttribute('d', 'M' + x + c.getAttribute('d').replace(/^M[^ ]*/, '')); c.style.display = 'inline'; });
      var lines = [clock(d.start + row * d.interval) + '  ' + (row * d.interval / 60).toFixed(1) + ' min'];
      d.ch.forEach(function (c) { lines.push((c.n + '      ').slice(0, 6) + shown(c.v[i], c.d) + (c.u ? ' ' + c.u : '')); });
      tip.textContent = lines.join('\n');
      tip.style.display = 'block';
      tip.style.left = Math.min(ev.clientX + 16, window.innerWidth - tip.offsetWidth - 4) + 'px';
      tip.style.top = Math.max(4, Math.min(ev.clientY + 16, window.innerHeight - tip.offsetHeight - 4)) + 'px';
    }
    svgs.forEach(function (svg) {
      charts += 1;
      svg.addEventListener('pointermove', function (ev) { move(ev, svg); });
      svg.addEventListener('pointerleave', hide);
    });
  });
  document.body.setAttribute('data-charts', String(charts));
})();
)";

// An en dash in UTF-8, used both for a figure that is missing and between the ends of a range.
constexpr const char* kDash = "\xE2\x80\x93";

// A figure of the flight table with its unit, and the channel it came from.
std::string figureText(const Figure& f, const FlightReport& flight, const ReportData& data, bool withChannel) {
  // The unit is looked up by the channel's label, which is set only together with a value, so the
  // missing case has to leave first.
  if (!f.value) return kDash;
  std::string text = valueWithUnit(*f.value, f.divisor, unitOfLabel(f.channel, flight, data));
  if (withChannel) text += " (" + f.channel + ")";
  return htmlEscape(text);
}

// The unit is written once, after the upper end, and comes from that end's channel. Both ends are
// needed: a range with one missing shows as a dash.
std::string rangeText(const Figure& low, const Figure& high, const FlightReport& flight, const ReportData& data) {
  if (!low.value || !high.value) return kDash;
  return htmlEscape(valueText(*low.value, low.divisor) + kDash +
                    valueWithUnit(*high.value, high.divisor, unitOfLabel(high.channel, flight, data)));
}

std::string fuelCell(const std::optional<double>& fuel, const ReportData& data) {
  // The amount is already in whole units, so there is no divisor here as there is in figureText. A
  // fuel use of 0 is a value and is shown; only a missing one becomes a dash.
  if (!fuel) return kDash;
  return htmlEscape(withUnit(fuelText(*fuel), fuelQuantityUnit(data.fuelUnitCode)));
}

std::string fuelUnitText(std::uint8_t code) {
  const std::string name = fuelFlowUnit(code);
  return name.empty() ? "unknown" : name;
}

// Flights in one file may differ in their temperature units, so each distinct unit is listed once
// in the order first met: flights in F, F and C give "°F, °C". Without flights the lists are empty
// and show as a dash. The fuel unit is one for the whole file.
std::string unitsLine(const ReportData& data) {
  std::vector<std::string> engine, oat;
  for (const FlightReport& f : data.flights) {
    if (std::find(engine.begin(), engine.end(), f.engineTempUnit) == engine.end()) engine.push_back(f.engineTempUnit);
    if (std::find(oat.begin(), oat.end(), f.oatTempUnit) == oat.end()) oat.push_back(f.oatTempUnit);
  }
  auto join = [](const std::vector<std::string>& units) {
    std::string text;
    for (const std::string& u : units) text += (text.empty() ? "\xC2\xB0" : ", \xC2\xB0") + u;
    return text.empty() ? std::string(kDash) : text;
  };
  return "<span>Engine temperatures: " + htmlEscape(join(engine)) + "</span><span>Outside air: " +
         htmlEscape(join(oat)) + "</span><span>Fuel flow: " + fuelUnitText(data.fuelUnitCode) + "</span>";
}

// The headings come from kLimitNames and the other two rows from data.limits, so both must keep
// the same order and length. The position in data.limits also selects a limit's divisor and unit.
std::string limitsTable(const ReportData& data) {
  std::string out = "<table class=\"limits\"><tr><th>Alarm limit</th>";
  for (const char* name : kLimitNames) out += std::string("<th>") + name + "</th>";
  out += "</tr><tr><td>Value</td>";
  const std::string tempUnit = limitsTempUnit(data);
  for (std::size_t i = 0; i < data.limits.size(); ++i) {
    const int index = static_cast<int>(i);
    const AlarmLimit& l = data.limits[i];
    // A limit of 0 means the alarm is off, so it is shown as a word and not as a reading.
    const std::string text = l.value == 0 ? std::string("off")
                                          : valueWithUnit(l.value, limitDivisor(index), unitOfLimit(index, tempUnit));
    out += "<td>" + htmlEscape(text) + "</td>";
  }
  out += "</tr><tr><td>Source</td>";
  for (const AlarmLimit& l : data.limits) out += std::string("<td>") + sourceText(l.source) + "</td>";
  return out + "</tr></table>\n";
}

// The flight's number, linked to its section; a flight with alarms is
// marked with a sign beside it, not by colour alone.
std::string flightCell(const FlightReport& f) {
  // The target is built from flightIndex, while the reader sees flightNumber. Even with the widest
  // 32-bit numbers the link takes 44 characters, so it fits the buffer.
  char link[64];
  std::snprintf(link, sizeof link, "<a href=\"#flight-%d\">%u</a>", f.flightIndex, unsigned{f.flight.flightNumber});
  if (f.alarms.empty()) return link;
  return std::string(link) + " <span class=\"alarmed\" title=\"alarms in this flight\">\xE2\x9A\xA0</span>";
}

// The flights table's columns. On a narrow page the ones marked "less" go
// first and "least" next (page_style), so that the alarm, drop-out and data
// columns stay in view without scrolling.
struct FlightColumn {
  const char* heading;
  const char* dropClass;  // empty: always shown
};
// The order here is tied to the cells in flightRow: heading, cell and narrow-page class are
// matched by position alone. A new column needs an entry in both places at the same index, and a
// cell without an entry here would make columnClass read past the array.
constexpr FlightColumn kFlightColumns[] = {
    {"Flight", ""},
    {"Date", ""},
    {"Start", "least"},
    {"Duration", ""},
    {"Highest CHT", ""},
    {"Highest EGT", ""},
    {"Highest TIT", "less"},
    {"Largest DIF", "less"},
    {"Fastest cooling", "less"},
    {"Oil temperature", "least"},
    {"Lowest oil pressure, engine running", ""},
    {"Battery", "least"},
    {"Fuel used", ""},
    {"Alarms", ""},
    {"Drop-outs", ""},
    {"Data troubles", ""},
};

// The result brings its own leading space, so it can follow the tag's name directly, and is empty
// for a column that always stays. Headings and cells both use it, so that a column disappears as a
// whole.
std::string columnClass(std::size_t column) {
  const char* drop = kFlightColumns[column].dropClass;
  return *drop == '\0' ? std::string() : std::string(" class=\"") + drop + "\"";
}

std::string flightRow(const FlightReport& f, const ReportData& data) {
  const FlightTableRow& t = f.flight;
  const FlightFigures& g = f.figures;
  const std::string troubles = troublesInBrief(f.troubles);
  // Each entry is ready HTML and must be escaped before it gets here, because the loop below adds
  // it as it stands; flightCell has markup of its own that a second escaping would spoil.
  const std::vector<std::string> cells = {
      flightCell(f),
      formatDate(t.month, t.day, t.year),
      formatClockTime(t.hour, t.minute, t.second),
      durationClock(f.seconds),
      figureText(g.highestCht, f, data, true),
      figureText(g.highestEgt, f, data, true),
      figureText(g.highestTit, f, data, false),
      figureText(g.largestDif, f, data, false),
      figureText(g.fastestCooling, f, data, false),
      rangeText(g.oilLow, g.oilHigh, f, data),
      figureText(g.lowestRunningOilPressure, f, data, false),
      rangeText(g.batteryLow, g.batteryHigh, f, data),
      fuelCell(g.fuelUsed, data),
      std::to_string(f.alarms.size()),
      std::to_string(f.dropouts.size()),
      troubles.empty() ? std::string(kDash) : htmlEscape(troubles),
  };
  std::string out = "<tr>";
  for (std::size_t i = 0; i < cells.size(); ++i) out += "<td" + columnClass(i) + ">" + cells[i] + "</td>";
  return out + "</tr>\n";
}

std::string flightTable(const ReportData& data) {
  // A file without flights gets a sentence in place of an empty table, and the note about the
  // warning sign is left out with it.
  if (data.flights.empty()) return "<p class=\"noflights\">This data file holds no flights.</p>\n";
  std::string out = "<table class=\"flights\"><tr>";
  for (std::size_t i = 0; i < std::size(kFlightColumns); ++i) {
    out += "<th" + columnClass(i) + ">" + kFlightColumns[i].heading + "</th>";
  }
  out += "</tr>\n";
  for (const FlightReport& f : data.flights) out += flightRow(f, data);
  out += "</table>\n";
  out += "<p class=\"note\">\xE2\x9A\xA0 marks a flight with alarms. The lowest oil pressure counts only the rows "
         "with the engine running: RPM above " + std::to_string(kRunningRpm) +
         " (on a twin each engine by its own RPM), every row where the flight has no RPM.</p>\n";
  return out;
}

// The unit of a trend's figure over the flights: one, or each of them
// where flights differ.
std::string trendUnit(const ReportData& data, ChannelKind kind) {
  // Every flight is asked, including those without the figure, and equal units are kept once. The
  // same text serves the chart's title and the tooltips of all its points.
  std::vector<std::string> units;
  for (const FlightReport& f : data.flights) {
    const std::string unit = unitOfChannel(unitOfKind(kind), {f.engineTempUnit, f.oatTempUnit, data.fuelUnitCode});
    if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
  }
  std::string text;
  for (const std::string& u : units) text += (text.empty() ? "" : ", ") + u;
  return text;
}

// A flight's point in a trend: its figure in the trend's divisor.
struct TrendPoint {
  // Day number from flightDay; differences between these numbers become distances along the axis.
  std::int64_t day;
  std::uint32_t start;  // seconds of the day
  // The reading multiplied up to the trend's divisor, so that points of different flights can be
  // compared as integers.
  std::int64_t raw;
  // Points into ReportData's flights, so a point must not outlive them or a change to that vector.
  const FlightTableRow* flight;
  // Stays 0 until placeByDate has run.
  double x = 0;
};

// The flights that have the figure, in calendar order: by day, then by
// start, then as in the file.
std::vector<TrendPoint> trendPoints(const ReportData& data, Figure FlightFigures::*figure, int& divisor) {
  // The largest divisor among the flights becomes the common one and is handed back to the caller.
  // With divisors 1 and 10, a reading of 385 from a flight with divisor 1 becomes 385 * (10 / 1) =
  // 3850, next to 3862 for 386.2 from the other. Taking the largest loses no decimals.
  divisor = 1;
  for (const FlightReport& f : data.flights) divisor = std::max(divisor, (f.figures.*figure).divisor);
  std::vector<TrendPoint> points;
  for (const FlightReport& f : data.flights) {
    const Figure& g = f.figures.*figure;
    if (!g.value) continue;
    const FlightTableRow& t = f.flight;
    points.push_back({flightDay(t.month, t.day, t.year), t.hour * 3600u + t.minute * 60u + t.second,
                      static_cast<std::int64_t>(*g.value) * (divisor / g.divisor), &t});
  }
  // A stable sort, because flights with the same day and start must keep the file's order.
  // placeByDate relies on the result: it takes equal days to be neighbours and the first point to
  // be the earliest.
  std::stable_sort(points.begin(), points.end(), [](const TrendPoint& a, const TrendPoint& b) {
    return a.day != b.day ? a.day < b.day : a.start < b.start;
  });
  return points;
}

// Each point in its day's slot of the axis from `left`, the flights of one
// day side by side.
void placeByDate(std::vector<TrendPoint>& points, double left, double dayWidth) {
  // Each round takes one run of points with the same day, from first up to but not including end.
  for (std::size_t first = 0, end = 0; first < points.size(); first = end) {
    while (end < points.size() && points[end].day == points[first].day) ++end;
    for (std::size_t i = first; i < end; ++i) {
      // A day's slot is cut into equal parts and each point sits in the middle of its part: one
      // flight at 0.5, two at 0.25 and 0.75. With left 44 and days 43.2 wide, two flights on the
      // third day land at 44 + 2.25 * 43.2 = 141.2 and 162.8.
      const double share = (static_cast<double>(i - first) + 0.5) / static_cast<double>(end - first);
      points[i].x = left + (static_cast<double>(points[i].day - points.front().day) + share) * dayWidth;
    }
  }
}

// The line through the points and a dot for each, whose tooltip names the
// flight.
std::string trendLineSvg(const std::vector<TrendPoint>& points, const ValueScale& scale, int divisor,
                         const std::string& unit) {
  std::string path, dots;
  char buffer[128];
  for (const TrendPoint& p : points) {
    // The scale takes divided values, while the tooltip is given the raw one together with its
    // divisor.
    const double y = scale.y(static_cast<double>(p.raw) / divisor);
    // The empty path marks the first point, which starts the line with M; later ones continue it
    // with L.
    std::snprintf(buffer, sizeof buffer, "%s%.1f %.1f", path.empty() ? "M" : "L", p.x, y);
    path += buffer;
    const FlightTableRow& f = *p.flight;
    const std::string tip = "Flight " + std::to_string(f.flightNumber) + ", " + formatDate(f.month, f.day, f.year) +
                            " " + formatClockTime(f.hour, f.minute, f.second) + ": " + valueText(p.raw, divisor) +
                            " " + unit;
    // Only the fixed part with its two numbers goes through the buffer. The tooltip's length is
    // open, so it is escaped and appended as a string.
    std::snprintf(buffer, sizeof buffer, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"#0072b2\"><title>", p.x, y);
    dots += buffer + htmlEscape(tip) + "</title></circle>";
  }
  return "<path class=\"line\" stroke=\"#0072b2\" d=\"" + path + "\"/>" + dots;
}

// One trend: a figure of every flight against the flight's date, on a
// calendar axis of whole days.
std::string trendChart(const ReportData& data, const char* title, ChannelKind kind, Figure FlightFigures::*figure) {
  // Margins and plot area add up to a viewBox of 44 + 432 + 24 = 500 by 24 + 110 + 24 = 158. The
  // width equals the min-width of .trends svg in the style sheet; change them together, or the 10
  // px text could shrink on screen.
  constexpr int kL = 44, kW = 432, kR = 24, kT = 24, kH = 110, kBottom = 24;
  constexpr int kWidth = kL + kW + kR, kHeight = kT + kH + kBottom;
  int divisor = 1;
  std::vector<TrendPoint> points = trendPoints(data, figure, divisor);
  const std::string unit = trendUnit(data, kind);
  char buffer[320];
  std::snprintf(buffer, sizeof buffer,
                "<svg class=\"trend\" viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" data-trend=\"%s\">"
                "<text x=\"2\" y=\"13\" class=\"title\">%s</text><rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%d\" "
                "height=\"%d\"/>",
                kWidth, kHeight, kWidth, kHeight, title, htmlEscape(std::string(title) + " " + unit).c_str(), kL, kT,
                kW, kH);
  std::string out = buffer;
  // With no flight having the figure, the chart is only its title and frame. It must end here,
  // since the code below dereferences the lowest and highest point and takes the first and last.
  if (points.empty()) return out + "</svg>";

  const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                               [](const TrendPoint& a, const TrendPoint& b) { return a.raw < b.raw; });
  const ValueTicks ticks = valueTicks(low->raw, high->raw, ticksForHeight(kH));
  const ValueScale scale(ticks, divisor, kT, kH);
  out += valueAxisSvg(ticks, divisor, scale, kL, kW);

  // endDay is the day after the last flight, so the span is at least one day and the division
  // below is never by zero. Flights all on one day share the full 432 units.
  const std::int64_t firstDay = points.front().day, endDay = points.back().day + 1;
  const double dayWidth = static_cast<double>(kW) / static_cast<double>(endDay - firstDay);
  for (const DateTick& tick : calendarTicks(firstDay, endDay, 6)) {
    // A tick stands at the left edge of its day, while that day's points lie inside the slot to
    // its right.
    const double x = kL + static_cast<double>(tick.day - firstDay) * dayWidth;
    std::snprintf(buffer, sizeof buffer,
                  "<path class=\"grid\" d=\"M%.1f %dv%d\"/><text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>", x,
                  kT, kH, x, kT + kH + 17, tick.label.c_str());
    out += buffer;
  }
  // Must come before trendLineSvg, which reads the x set here.
  placeByDate(points, kL, dayWidth);
  return out + trendLineSvg(points, scale, divisor, unit) + "</svg>";
}

}  // namespace

// Month and day are forced into 1 to 12 and 1 to 31 before the conversion, so a date field of 0
// counts as 1 and the flight still gets a place in the order and on the axis.
std::int64_t flightDay(unsigned month, unsigned day, unsigned year) {
  return daysFromCivil(fullYear(year), std::clamp(month, 1u, 12u), std::clamp(day, 1u, 31u));
}

std::string reportHtml(const ReportData& data) {
  // Escaped once here and used as it is in both title and heading; pageHead expects a title that
  // is already escaped.
  const std::string aircraft = htmlEscape(fileText(data.unitId));
  std::string out = pageHead("Flight report " + aircraft + " " + htmlEscape(nameText(data.sourceName)));
  out += "<header><h1>Aircraft " + aircraft + "</h1>\n";
  out += "<p class=\"meta\"><span>Instrument model " + htmlEscape(fileText(data.modelText)) + ", version " +
         htmlEscape(fileText(data.versionText)) + "</span><span>Data file " + htmlEscape(nameText(data.sourceName)) +
         "</span></p>\n<p class=\"meta\">" + unitsLine(data) + "</p>\n";
  out += limitsTable(data) + "</header>\n";
  out += "<h2>Flights</h2>\n<div class=\"scroll\">" + flightTable(data) + "</div>\n";
  // Trends compare flights, so a file with a single flight gets none.
  if (data.flights.size() >= 2) {
    out += "<div class=\"trends\">" + trendChart(data, "Highest CHT", ChannelKind::Cht, &FlightFigures::highestCht) +
           trendChart(data, "Largest DIF", ChannelKind::Dif, &FlightFigures::largestDif) +
           trendChart(data, "Highest oil temperature", ChannelKind::Oil, &FlightFigures::oilHigh) + "</div>\n";
  }
  // These sections were drawn at each flight's end and are finished HTML, added in the file's
  // order without another escaping.
  for (const FlightReport& f : data.flights) out += f.chartsHtml;
  // The script runs as soon as the parser reaches it and looks up the tip box and the sections at
  // once, so both have to stand before it in the page.
  out += "<div id=\"tip\"></div>\n";
  out += std::string("<script>") + kScript + "</script>\n</body></html>\n";
  return out;
}

}  // namespace torvix::report
