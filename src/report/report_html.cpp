#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "output/text_formats.h"
#include "report/alarm_limits.h"
#include "report/channel_units.h"
#include "report/report_page.h"
#include "report/report_text.h"
#include "report/report_words.h"

namespace torvix::report {

namespace {

constexpr const char* kStyle = R"(
body{font:14px/1.4 sans-serif;margin:1em 2em;color:#222;background:#fff}
h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.25em;margin:1.4em 0 .3em;border-top:1px solid #ccc;padding-top:.6em}
h2 small{font-weight:normal;color:#555;margin-left:.6em}
table{border-collapse:collapse;margin:.5em 0}td,th{border:1px solid #ccc;padding:2px 6px;text-align:right}
th{background:#f0f0f0}td:first-child,th:first-child{text-align:left}
.limits td{text-align:left}.meta span{margin-right:1.5em}
svg{display:block;margin:2px 0;font:10px sans-serif;overflow:visible}
svg.chart{width:100%;max-width:1104px;height:auto}
svg text{fill:#333}svg text.title{font-weight:bold}svg text.tod{fill:#777}
.plot{fill:#fafafa;stroke:#ccc}.grid{stroke:#e4e4e4}.limit{stroke:#c00;stroke-dasharray:6 3;fill:none}
.line{fill:none;stroke-width:1.3;stroke-linecap:round;stroke-linejoin:round}
.alarm{fill:#fbb;opacity:.7}.dropout{fill:#ccc;opacity:.7}.cursor{stroke:#000;display:none}
.alarms a{color:#a00}.trends svg{display:inline-block;margin-right:1em}
#tip{position:fixed;display:none;background:#fff;border:1px solid #888;padding:4px 6px;font:12px monospace;
white-space:pre;pointer-events:none;box-shadow:2px 2px 4px #aaa;z-index:9}
)";

constexpr const char* kScript = R"(
(function () {
  'use strict';
  var tip = document.getElementById('tip');
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function clock(s) { s = ((s % 86400) + 86400) % 86400;
    return two(Math.floor(s / 3600)) + ':' + two(Math.floor(s / 60) % 60) + ':' + two(s % 60); }
  function shown(v) { return v === null ? 'NA' : Array.isArray(v) ? v[0] + '..' + v[1] : String(v); }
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
      svgs.forEach(function (s) { var c = s.querySelector('.cursor');
        c.setAttribute('d', 'M' + x + ' 18v' + c.getAttribute('d').split('v')[1]); c.style.display = 'inline'; });
      var lines = [clock(d.start + row * d.interval) + '  ' + (row * d.interval / 60).toFixed(1) + ' min'];
      d.ch.forEach(function (c) { lines.push((c.n + '      ').slice(0, 6) + shown(c.v[i]) + (c.u ? ' ' + c.u : '')); });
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

constexpr const char* kDash = "\xE2\x80\x93";

// A figure of the flight table with its unit, and the channel it came from.
std::string figureText(const Figure& f, const FlightReport& flight, const ReportData& data, bool withChannel) {
  if (!f.value) return kDash;
  std::string text = valueWithUnit(*f.value, f.divisor, unitOfLabel(f.channel, flight, data));
  if (withChannel) text += " (" + f.channel + ")";
  return htmlEscape(text);
}

std::string rangeText(const Figure& low, const Figure& high, const FlightReport& flight, const ReportData& data) {
  if (!low.value || !high.value) return kDash;
  return htmlEscape(valueText(*low.value, low.divisor) + kDash +
                    valueWithUnit(*high.value, high.divisor, unitOfLabel(high.channel, flight, data)));
}

std::string fuelCell(const std::optional<double>& fuel, const ReportData& data) {
  if (!fuel) return kDash;
  return htmlEscape(withUnit(fuelText(*fuel), fuelQuantityUnit(data.fuelUnitCode)));
}

std::string fuelUnitText(std::uint8_t code) {
  const std::string name = fuelFlowUnit(code);
  return name.empty() ? "unknown" : name;
}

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

std::string limitsTable(const ReportData& data) {
  std::string out = "<table class=\"limits\"><tr><th>Alarm limit</th>";
  for (const char* name : kLimitNames) out += std::string("<th>") + name + "</th>";
  out += "</tr><tr><td>Value</td>";
  const std::string tempUnit = limitsTempUnit(data);
  for (std::size_t i = 0; i < data.limits.size(); ++i) {
    const int index = static_cast<int>(i);
    const AlarmLimit& l = data.limits[i];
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
  char link[64];
  std::snprintf(link, sizeof link, "<a href=\"#flight-%d\">%u</a>", f.flightIndex, unsigned{f.flight.flightNumber});
  if (f.alarms.empty()) return link;
  return std::string(link) + " <span class=\"alarmed\" title=\"alarms in this flight\">\xE2\x9A\xA0</span>";
}

std::string flightRow(const FlightReport& f, const ReportData& data) {
  const FlightTableRow& t = f.flight;
  const FlightFigures& g = f.figures;
  const std::string troubles = troublesInBrief(f.troubles);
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
  for (const std::string& cell : cells) out += "<td>" + cell + "</td>";
  return out + "</tr>\n";
}

std::string flightTable(const ReportData& data) {
  if (data.flights.empty()) return "<p class=\"noflights\">This data file holds no flights.</p>\n";
  std::string out =
      "<table class=\"flights\"><tr><th>Flight</th><th>Date</th><th>Start</th><th>Duration</th><th>Highest CHT</th>"
      "<th>Highest EGT</th><th>Highest TIT</th><th>Largest DIF</th><th>Fastest cooling</th><th>Oil temperature</th>"
      "<th>Lowest oil pressure, engine running</th><th>Battery</th><th>Fuel used</th><th>Alarms</th>"
      "<th>Drop-outs</th><th>Data troubles</th></tr>\n";
  for (const FlightReport& f : data.flights) out += flightRow(f, data);
  out += "</table>\n";
  out += "<p class=\"note\">\xE2\x9A\xA0 marks a flight with alarms. The lowest oil pressure counts only the rows "
         "with the engine running: RPM above " + std::to_string(kRunningRpm) +
         " (on a twin each engine by its own RPM), every row where the flight has no RPM.</p>\n";
  return out;
}

// One trend: a figure of every flight against the flight's date.
std::string trendChart(const ReportData& data, const char* title, Figure FlightFigures::*figure) {
  constexpr int kW = 300, kH = 90, kL = 36, kT = 16;
  struct Point {
    double day;  // the date, and the start's time of day as a fraction
    double value;
    const FlightTableRow* flight;
  };
  std::vector<Point> points;
  for (const FlightReport& f : data.flights) {
    const Figure& g = f.figures.*figure;
    const double timeOfDay = (f.flight.hour * 3600.0 + f.flight.minute * 60.0 + f.flight.second) / 86400.0;
    if (g.value) {
      points.push_back({static_cast<double>(flightDay(f.flight.month, f.flight.day, f.flight.year)) + timeOfDay,
                        static_cast<double>(*g.value) / g.divisor, &f.flight});
    }
  }
  std::string out = "<svg class=\"trend\" viewBox=\"0 0 " + std::to_string(kW + kL + 8) + " " +
                    std::to_string(kH + kT + 16) + "\" width=\"" + std::to_string(kW + kL + 8) + "\" height=\"" +
                    std::to_string(kH + kT + 16) + "\" data-trend=\"" + title + "\">";
  out += std::string("<text x=\"2\" y=\"11\" class=\"title\">") + title + "</text>";
  out += "<rect class=\"plot\" x=\"" + std::to_string(kL) + "\" y=\"" + std::to_string(kT) + "\" width=\"" +
         std::to_string(kW) + "\" height=\"" + std::to_string(kH) + "\"/>";
  if (points.empty()) return out + "</svg>";
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.day < b.day; });
  double firstDay = points.front().day, lastDay = points.back().day;
  if (lastDay - firstDay < 1e-9) {
    --firstDay;
    ++lastDay;
  }
  double low = points[0].value, high = points[0].value;
  for (const Point& p : points) {
    low = std::min(low, p.value);
    high = std::max(high, p.value);
  }
  if (high - low < 1e-9) {
    low -= 1;
    high += 1;
  }
  std::string path, dots;
  char buffer[128];
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double x = kL + (points[i].day - firstDay) * kW / (lastDay - firstDay);
    const double y = kT + (high - points[i].value) / (high - low) * kH;
    std::snprintf(buffer, sizeof buffer, "%s%.1f %.1f", i ? "L" : "M", x, y);
    path += buffer;
    std::snprintf(buffer, sizeof buffer, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"#1f77b4\"/>", x, y);
    dots += buffer;
  }
  out += "<path class=\"line\" stroke=\"#1f77b4\" d=\"" + path + "\"/>" + dots;
  std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%.0f</text>", kL - 3, kT + 8, high);
  out += buffer;
  std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%.0f</text>", kL - 3, kT + kH, low);
  out += buffer;
  const FlightTableRow& first = *points.front().flight;
  const FlightTableRow& last = *points.back().flight;
  out += "<text x=\"" + std::to_string(kL) + "\" y=\"" + std::to_string(kT + kH + 12) + "\">" +
         formatDate(first.month, first.day, first.year) + "</text>";
  out += "<text x=\"" + std::to_string(kL + kW) + "\" y=\"" + std::to_string(kT + kH + 12) +
         "\" text-anchor=\"end\">" + formatDate(last.month, last.day, last.year) + "</text>";
  return out + "</svg>";
}

}  // namespace

long flightDay(unsigned month, unsigned day, unsigned year) {
  const long y0 = static_cast<long>(year % 100) + (year % 100 >= 80 ? 1900 : 2000);
  const unsigned m = std::clamp(month, 1u, 12u);
  const unsigned d = std::clamp(day, 1u, 31u);
  // Days from the civil calendar (proleptic Gregorian).
  const long y = m <= 2 ? y0 - 1 : y0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string reportHtml(const ReportData& data) {
  const std::string aircraft = htmlEscape(fileText(data.unitId));
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "script-src 'unsafe-inline'\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width\">\n";
  out += "<title>Flight report " + aircraft + " " + htmlEscape(nameText(data.sourceName)) + "</title>\n";
  out += std::string("<style>") + kStyle + "</style>\n</head><body>\n";
  out += "<header><h1>Aircraft " + aircraft + "</h1>\n";
  out += "<p class=\"meta\"><span>Instrument model " + htmlEscape(fileText(data.modelText)) + ", version " +
         htmlEscape(fileText(data.versionText)) + "</span><span>Data file " + htmlEscape(nameText(data.sourceName)) +
         "</span></p>\n<p class=\"meta\">" + unitsLine(data) + "</p>\n";
  out += limitsTable(data) + "</header>\n";
  out += "<h2>Flights</h2>\n" + flightTable(data);
  if (data.flights.size() >= 2) {
    out += "<div class=\"trends\">" + trendChart(data, "Highest CHT", &FlightFigures::highestCht) +
           trendChart(data, "Largest DIF", &FlightFigures::largestDif) +
           trendChart(data, "Highest oil temperature", &FlightFigures::oilHigh) + "</div>\n";
  }
  for (const FlightReport& f : data.flights) out += f.chartsHtml;
  out += "<div id=\"tip\"></div>\n";
  out += std::string("<script>") + kScript + "</script>\n</body></html>\n";
  return out;
}

}  // namespace torvix::report
