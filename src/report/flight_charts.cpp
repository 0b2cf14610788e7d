#include "report/flight_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/printf_format.h"
#include "output/text_formats.h"
#include "report/alarm_limits.h"
#include "report/channel_roles.h"
#include "report/channel_units.h"
#include "report/report_text.h"

namespace torvix::report {

namespace {

constexpr int kLeft = 44;    // room for the value labels
constexpr int kRight = 8;
constexpr int kTop = 18;     // room for the title and legend
constexpr int kBigPlot = 150;
constexpr int kPanelPlot = 50;
constexpr int kAxisRoom = 26;  // minutes and time of day under a chart
constexpr int kSvgWidth = kLeft + static_cast<int>(kPlotWidth) + kRight;

// The same colour for a cylinder's number in the exhaust and head charts.
constexpr const char* kCylinderColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                            "#8c564b", "#e377c2", "#17becf", "#bcbd22"};
constexpr const char* kProbeColours[] = {"#000000", "#666666"};
constexpr const char* kPanelColour = "#1f77b4";

void appendf(std::string& out, const char* format, ...) TORVIX_PRINTF_FORMAT(2, 3);
void appendf(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

std::string clockText(std::uint32_t packed) {
  return formatClockTime(packed >> 16, (packed >> 8) & 0xFF, packed & 0xFF);
}

std::string colourOf(const ChannelRole& role) {
  if (role.kind == ChannelKind::Egt || role.kind == ChannelKind::Cht) {
    return kCylinderColours[(role.number - 1) % 9];
  }
  if (role.kind == ChannelKind::Tit) return kProbeColours[(role.number - 1) % 2];
  return kPanelColour;
}

struct ChartLine {
  const ChannelSeries* channel;
  std::vector<Bucket> buckets;
  std::string colour;
  bool dashed = false;
};

struct Chart {
  std::string title;
  std::vector<ChartLine> lines;
  int plotHeight = kPanelPlot;
  std::vector<std::pair<double, std::string>> limitLines;  // value in shown units, name
};

// The range of the chart's values in shown units.
std::pair<double, double> valueRange(const Chart& chart) {
  double low = 0, high = 0;
  bool any = false;
  for (const ChartLine& line : chart.lines) {
    for (const Bucket& b : line.buckets) {
      if (!b.valid) continue;
      const double lo = static_cast<double>(b.low) / line.channel->divisor;
      const double hi = static_cast<double>(b.high) / line.channel->divisor;
      low = any ? std::min(low, lo) : lo;
      high = any ? std::max(high, hi) : hi;
      any = true;
    }
  }
  if (high - low < 1e-9) {
    low -= 1;
    high += 1;
  }
  return {low, high};
}

class YScale {
 public:
  YScale(std::pair<double, double> range, int plotHeight) : low_(range.first), high_(range.second), h_(plotHeight) {}
  int y(double v) const { return kTop + static_cast<int>(std::lround((high_ - v) / (high_ - low_) * h_)); }
  bool within(double v) const { return v >= low_ && v <= high_; }
  double low() const { return low_; }
  double high() const { return high_; }

 private:
  double low_, high_;
  int h_;
};

std::string shortNumber(double v) {
  char text[32];
  if (std::fabs(v) >= 100 || std::fabs(v - std::round(v)) < 0.05) std::snprintf(text, sizeof text, "%.0f", v);
  else std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// The line's path: row by row for a short flight, pixel column by pixel
// column (down and up within each) for a long one; "NA" starts a new piece.
std::string linePath(const ChartLine& line, const TimeAxis& axis, const YScale& scale) {
  std::string d;
  bool drawing = false;
  int lastY = 0;
  const int divisor = line.channel->divisor;
  for (std::size_t i = 0; i < line.buckets.size(); ++i) {
    const Bucket& b = line.buckets[i];
    if (!b.valid) {
      drawing = false;
      continue;
    }
    int yHigh = scale.y(static_cast<double>(b.high) / divisor);
    int yLow = scale.y(static_cast<double>(b.low) / divisor);
    // Enter the column at the end nearer the line's last point.
    if (drawing && std::abs(lastY - yLow) < std::abs(lastY - yHigh)) std::swap(yHigh, yLow);
    const double x = kLeft + axis.xOfBucket(i);
    if (!drawing) appendf(d, "M%.1f %d", x, yHigh);
    else if (axis.reduced()) appendf(d, "l1 %d", yHigh - lastY);
    else appendf(d, "L%.1f %d", x, yHigh);
    if (yLow != yHigh) appendf(d, "v%d", yLow - yHigh);
    else if (!drawing) d += "v0";
    lastY = yLow;
    drawing = true;
  }
  return d;
}

struct MinuteTick {
  double x;
  long minutes;
  std::string clock;
};

std::vector<MinuteTick> minuteTicks(const FlightSeries& series, const TimeAxis& axis) {
  std::vector<MinuteTick> ticks;
  const std::size_t rows = series.rows();
  const unsigned interval = std::max<unsigned>(series.flight.intervalSeconds, 1);
  if (rows < 2) return ticks;
  const double totalMinutes = static_cast<double>(rows - 1) * interval / 60.0;
  static constexpr long kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 240, 480, 960, 1440, 2880, 5760};
  long step = kSteps[std::size(kSteps) - 1];
  for (long s : kSteps) {
    if (totalMinutes / static_cast<double>(s) <= 8) {
      step = s;
      break;
    }
  }
  for (long m = 0; m <= totalMinutes; m += step) {
    const std::size_t row = std::min(rows - 1, static_cast<std::size_t>(m * 60 / static_cast<long>(interval)));
    const double x = axis.reduced() ? static_cast<double>(axis.bucketOf(row))
                                    : static_cast<double>(row) * (kPlotWidth - 1) / static_cast<double>(rows - 1);
    ticks.push_back({x, m, clockText(series.clock[row]).substr(0, 5)});
  }
  return ticks;
}

// The alarm shadings of one chart, each with the id the alarm list links to.
std::string alarmShades(const Chart& chart, const FlightReport& report, const TimeAxis& axis, int plotHeight) {
  std::string out;
  for (std::size_t k = 0; k < report.alarms.size(); ++k) {
    const Alarm& alarm = report.alarms[k];
    bool here = false;
    for (const ChartLine& line : chart.lines) here = here || line.channel->label == alarm.channel;
    if (!here) continue;
    const double x0 = axis.xOfBucket(axis.bucketOf(alarm.firstRow));
    const double x1 = axis.xOfBucket(axis.bucketOf(alarm.firstRow + alarm.rows - 1));
    appendf(out, "<rect id=\"f%d-a%zu\" class=\"%s\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\"/>",
            report.flightIndex, k, alarm.extreme ? "alarm" : "dropout", kLeft + x0 - 0.5, kTop,
            std::max(x1 - x0 + 1.0, 1.0), plotHeight);
  }
  return out;
}

std::string chartSvg(const Chart& chart, const FlightReport& report,
                     const TimeAxis& axis, const std::vector<MinuteTick>& ticks, bool withTimeLabels) {
  const YScale scale(valueRange(chart), chart.plotHeight);
  const int height = kTop + chart.plotHeight + (withTimeLabels ? kAxisRoom : 4);
  std::string labels;
  for (const ChartLine& line : chart.lines) labels += (labels.empty() ? "" : " ") + line.channel->label;
  std::string out;
  appendf(out, "<svg class=\"chart\" viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" data-ch=\"%s\">", kSvgWidth,
          height, kSvgWidth, height, htmlEscape(labels).c_str());
  appendf(out, "<text x=\"2\" y=\"12\" class=\"title\">%s</text>", htmlEscape(chart.title).c_str());
  // Legend from the right.
  int legendX = kSvgWidth - kRight;
  for (auto line = chart.lines.rbegin(); line != chart.lines.rend(); ++line) {
    appendf(out, "<text x=\"%d\" y=\"12\" fill=\"%s\" text-anchor=\"end\">%s</text>", legendX, line->colour.c_str(),
            htmlEscape(line->channel->label).c_str());
    legendX -= static_cast<int>(line->channel->label.size()) * 7 + 6;
  }
  appendf(out, "<rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%zu\" height=\"%d\"/>", kLeft, kTop, kPlotWidth,
          chart.plotHeight);
  out += alarmShades(chart, report, axis, chart.plotHeight);
  for (const MinuteTick& t : ticks) {
    appendf(out, "<path class=\"grid\" d=\"M%.1f %dv%d\"/>", kLeft + t.x, kTop, chart.plotHeight);
    if (withTimeLabels) {
      appendf(out, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%ld min</text>", kLeft + t.x,
              kTop + chart.plotHeight + 11, t.minutes);
      appendf(out, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" class=\"tod\">%s</text>", kLeft + t.x,
              kTop + chart.plotHeight + 22, t.clock.c_str());
    }
  }
  appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>", kLeft - 3, kTop + 8,
          shortNumber(scale.high()).c_str());
  appendf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>", kLeft - 3, kTop + chart.plotHeight,
          shortNumber(scale.low()).c_str());
  for (const auto& [value, name] : chart.limitLines) {
    if (!scale.within(value)) continue;
    appendf(out, "<path class=\"limit\" d=\"M%d %dh%zu\"><title>%s %s</title></path>", kLeft, scale.y(value),
            kPlotWidth, name.c_str(), shortNumber(value).c_str());
  }
  for (const ChartLine& line : chart.lines) {
    appendf(out, "<path class=\"line\" data-ch=\"%s\" stroke=\"%s\"%s d=\"", htmlEscape(line.channel->label).c_str(),
            line.colour.c_str(), line.dashed ? " stroke-dasharray=\"4 2\"" : "");
    out += linePath(line, axis, scale);
    out += "\"/>";
  }
  appendf(out, "<path class=\"cursor\" d=\"M0 %dv%d\"/>", kTop, chart.plotHeight);
  out += "</svg>\n";
  return out;
}

std::string unitOf(const ChannelRole& role, const FlightSeries& series, const ReportData& data) {
  return unitOfChannel(role, {series.engineTempUnit, series.oatTempUnit, data.fuelUnitCode});
}

std::string engineName(char engine) { return engine == 'L' ? " \xE2\x80\x93 left engine" : engine == 'R' ? " \xE2\x80\x93 right engine" : ""; }

// The limit lines a channel's panel shows, in shown units.
void addLimitLines(Chart& chart, const ChannelRole& role, const AlarmLimits& limits) {
  auto add = [&](int index, double value) {
    if (limits[static_cast<std::size_t>(index)].value != 0) chart.limitLines.push_back({value, kLimitNames[static_cast<std::size_t>(index)]});
  };
  const auto value = [&](int index) { return static_cast<double>(limits[static_cast<std::size_t>(index)].value); };
  switch (role.kind) {
    case ChannelKind::Cht: add(Chi, value(Chi)); break;
    case ChannelKind::Tit: add(Thi, value(Thi)); break;
    case ChannelKind::Dif: add(Dif, value(Dif)); break;
    case ChannelKind::Cld: add(Cld, -value(Cld)); break;
    case ChannelKind::Oil:
      add(Ohi, value(Ohi));
      add(Olo, value(Olo));
      break;
    case ChannelKind::Battery:
      add(Vhi, value(Vhi) / 10);
      add(Vlo, value(Vlo) / 10);
      break;
    default: break;
  }
}

std::vector<Chart> chartsOf(const FlightSeries& series, const ReportData& data, const TimeAxis& axis) {
  std::vector<Chart> charts;
  const std::vector<char> engines = data.isTwinEngine ? std::vector<char>{'L', 'R'} : std::vector<char>{0};
  auto lineOf = [&](const ChannelSeries& c, const ChannelRole& role) {
    return ChartLine{&c, reduceSeries(c.values, axis), colourOf(role), role.kind == ChannelKind::Tit};
  };
  for (char engine : engines) {
    Chart egt{"Exhaust (EGT, TIT) \xC2\xB0" + series.engineTempUnit + engineName(engine), {}, kBigPlot, {}};
    Chart cht{"Cylinder heads (CHT) \xC2\xB0" + series.engineTempUnit + engineName(engine), {}, kBigPlot, {}};
    for (const ChannelSeries& c : series.channels) {
      const ChannelRole role = roleOf(c.label, data.isTwinEngine);
      if (role.engine != engine) continue;
      if (role.kind == ChannelKind::Egt || role.kind == ChannelKind::Tit) egt.lines.push_back(lineOf(c, role));
      if (role.kind == ChannelKind::Cht) cht.lines.push_back(lineOf(c, role));
    }
    if (!egt.lines.empty()) {
      if (egt.lines.back().dashed) addLimitLines(egt, {ChannelKind::Tit, engine, 1, "T1"}, data.limits);
      charts.push_back(std::move(egt));
    }
    if (!cht.lines.empty()) {
      addLimitLines(cht, {ChannelKind::Cht, engine, 1, "C1"}, data.limits);
      charts.push_back(std::move(cht));
    }
  }
  // Every other channel in a panel of its own: the left engine's, the right
  // engine's, then the aircraft's.
  std::vector<char> panelOrder = engines;
  if (data.isTwinEngine) panelOrder.push_back(0);
  for (char engine : panelOrder) {
    for (const ChannelSeries& c : series.channels) {
      const ChannelRole role = roleOf(c.label, data.isTwinEngine);
      if (role.engine != engine || role.kind == ChannelKind::Egt || role.kind == ChannelKind::Tit ||
          role.kind == ChannelKind::Cht || role.kind == ChannelKind::Mark) {
        continue;
      }
      const std::string unit = unitOf(role, series, data);
      Chart panel{c.label + (unit.empty() ? "" : " " + unit), {lineOf(c, role)}, kPanelPlot, {}};
      addLimitLines(panel, role, data.limits);
      charts.push_back(std::move(panel));
    }
  }
  return charts;
}

// What the cursor shows: every channel's value in every bucket.
std::string cursorData(const FlightSeries& series, const TimeAxis& axis, const ReportData& data) {
  const std::uint32_t start = series.rows() ? series.clock[0] : 0;
  const long startSeconds = static_cast<long>((start >> 16) * 3600 + ((start >> 8) & 0xFF) * 60 + (start & 0xFF));
  std::string out;
  appendf(out, "{\"rows\":%zu,\"w\":%zu,\"left\":%d,\"interval\":%u,\"start\":%ld,\"ch\":[", series.rows(), kPlotWidth,
          kLeft, unsigned{series.flight.intervalSeconds}, startSeconds);
  bool firstChannel = true;
  for (const ChannelSeries& c : series.channels) {
    const ChannelRole role = roleOf(c.label, data.isTwinEngine);
    if (role.kind == ChannelKind::Mark) continue;
    if (!firstChannel) out += ',';
    firstChannel = false;
    out += "{\"n\":" + jsonString(c.label) + ",\"u\":" + jsonString(unitOf(role, series, data)) + ",\"v\":[";
    const std::vector<Bucket> buckets = reduceSeries(c.values, axis);
    for (std::size_t i = 0; i < buckets.size(); ++i) {
      if (i) out += ',';
      const Bucket& b = buckets[i];
      if (!b.valid) out += "null";
      else if (b.low == b.high) out += valueText(b.low, c.divisor);
      else out += "[" + valueText(b.low, c.divisor) + "," + valueText(b.high, c.divisor) + "]";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

std::string alarmItem(const Alarm& alarm, const FlightReport& report, const ReportData& data, std::size_t k) {
  const long seconds = static_cast<long>(alarm.rows) * report.flight.intervalSeconds;
  std::string text;
  if (!alarm.extreme) {
    text = alarm.channel + " drop-out (NA) from " + alarm.startTime + " for " + std::to_string(seconds) + " s";
  } else {
    int divisor = 1;
    for (const ChannelExtremes& e : report.extremes) {
      if (e.label == alarm.channel) divisor = e.divisor;
    }
    std::size_t limitIndex = 0;
    while (limitIndex < kLimitNames.size() && alarm.limit != kLimitNames[limitIndex]) ++limitIndex;
    const AlarmLimit& limit = data.limits[std::min<std::size_t>(limitIndex, 7)];
    const bool low = alarm.limit == "Vlo" || alarm.limit == "Olo" || alarm.limit == "CLD";
    text = alarm.channel + " " + (low ? "below " : "above ") + alarm.limit + " (" +
           (alarm.limit == "CLD" ? "-" : "") + valueText(limit.value, limitIndex < 2 ? 10 : 1) + ", " +
           sourceText(limit.source) + ") from " + alarm.startTime + " for " + std::to_string(seconds) + " s, " +
           (low ? "lowest " : "highest ") + valueText(*alarm.extreme, divisor) + " at " + alarm.extremeTime;
  }
  std::string out;
  appendf(out, "<li><a href=\"#f%d-a%zu\">", report.flightIndex, k);
  return out + htmlEscape(text) + "</a></li>";
}

}  // namespace

double TimeAxis::xOfBucket(std::size_t bucket) const {
  if (reduced()) return static_cast<double>(bucket);
  if (rows_ < 2) return 0;
  return static_cast<double>(bucket) * (kPlotWidth - 1) / static_cast<double>(rows_ - 1);
}

std::vector<Bucket> reduceSeries(const std::vector<std::int32_t>& values, const TimeAxis& axis) {
  std::vector<Bucket> buckets(axis.buckets());
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    Bucket& b = buckets[i];
    for (std::size_t row = axis.firstRow(i); row < axis.endRow(i) && row < values.size(); ++row) {
      const std::int32_t v = values[row];
      if (v == kNA) continue;
      b.low = b.valid ? std::min(b.low, v) : v;
      b.high = b.valid ? std::max(b.high, v) : v;
      b.valid = true;
    }
  }
  return buckets;
}

std::string flightSectionHtml(const FlightSeries& series, const FlightReport& report, const ReportData& data) {
  const TimeAxis axis(series.rows());
  std::string out;
  const FlightTableRow& f = report.flight;
  appendf(out, "<section class=\"flight\" id=\"flight-%d\">\n<h2>Flight %u <small>%s %s, %zu rows of %u s</small></h2>\n",
          report.flightIndex, unsigned{f.flightNumber}, formatDate(f.month, f.day, f.year).c_str(),
          formatClockTime(f.hour, f.minute, f.second).c_str(), report.rows, unsigned{f.intervalSeconds});
  if (report.alarms.empty()) {
    out += "<p class=\"noalarm\">No alarms.</p>\n";
  } else {
    out += "<ol class=\"alarms\">";
    for (std::size_t k = 0; k < report.alarms.size(); ++k) out += alarmItem(report.alarms[k], report, data, k);
    out += "</ol>\n";
  }
  const std::vector<Chart> charts = chartsOf(series, data, axis);
  const std::vector<MinuteTick> ticks = minuteTicks(series, axis);
  out += "<div class=\"charts\">\n";
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const bool labelled = charts[i].plotHeight == kBigPlot || i + 1 == charts.size();
    out += chartSvg(charts[i], report, axis, ticks, labelled);
  }
  out += "</div>\n<script type=\"application/json\" class=\"cursor-data\">";
  out += cursorData(series, axis, data);
  out += "</script>\n</section>\n";
  return out;
}

}  // namespace torvix::report
