#include "report/flight_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/printf_format.h"
#include "output/text_formats.h"
#include "report/alarm_limits.h"
#include "report/chart_axes.h"
#include "report/channel_units.h"
#include "report/page_style.h"
#include "report/report_text.h"
#include "report/report_words.h"
#include "report/story_section.h"
#include "report/sweep_section.h"

namespace torvix::report {

namespace {

constexpr int kLeft = 44;    // room for the value labels
constexpr int kRight = 36;   // room for the labels at the lines' ends
constexpr int kTitleBaseline = 13;
constexpr int kLegendRow = 14;  // a further row of legend under the title
constexpr int kTop = 24;     // the plot's top under one row of title and legend
constexpr int kBigPlot = 150;
constexpr int kPanelPlot = 50;
constexpr int kAxisRoom = 34;  // minutes and time of day under a chart
// 44 + 500 + 36 = 580. The viewBox has the same size as the width and height attributes, so one
// unit in the drawing code is one CSS pixel.
constexpr int kSvgWidth = kLeft + static_cast<int>(kPlotWidth) + kRight;
constexpr int kSwatch = 16;    // the legend's piece of line
// Widths the layout reckons with, a little above those of the usual sans
// serif fonts: 10 px capitals and digits (labels), 11 px bold (titles).
constexpr double kLabelCharWidth = 7.0;
constexpr double kTitleCharWidth = 6.2;
constexpr double kLabelGap = 12;  // between the centres of two 10 px labels

void appendf(std::string& out, const char* format, ...) TORVIX_PRINTF_FORMAT(2, 3);
// Formats into a fixed buffer, so one call adds at most 511 bytes and the rest is cut. Text of
// open length, such as a line's path, has to be added with += instead.
void appendf(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, not what it wrote, hence the min;
  // a negative result means an error and adds nothing.
  if (n > 0) out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Unpacks the hour, minute and second that FlightCollector::row packs: 0x0D1E05 is 13, 30 and 5.
std::string clockText(std::uint32_t packed) {
  return formatClockTime(packed >> 16, (packed >> 8) & 0xFF, packed & 0xFF);
}

// Skips UTF-8 continuation bytes (binary 10xxxxxx), so the three-byte dash in engineName counts as
// one character when a title's width is reckoned.
std::size_t codePoints(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The channel is borrowed from the FlightSeries, while the buckets are the line's own, one for
// each bucket of the axis.
struct ChartLine {
  const ChannelSeries* channel;
  std::vector<Bucket> buckets;
  LineStyle style;
};

// The plot height does more than set the size: flightSectionHtml gives time labels to the charts
// whose height is kBigPlot.
struct Chart {
  std::string title;
  std::vector<ChartLine> lines;
  int plotHeight = kPanelPlot;
  std::vector<std::pair<double, std::string>> limitLines;  // value in shown units, name
};

// The divisor the chart's axis counts in: the finest of its lines'.
int divisorOf(const Chart& chart) {
  // The collector sets divisors of 1 or 10, so a chart that mixes them counts in tenths.
  int divisor = 1;
  for (const ChartLine& line : chart.lines) divisor = std::max(divisor, line.channel->divisor);
  return divisor;
}

// Round ticks over the chart's values, as many as the plot's height holds
// labels.
ValueTicks ticksOf(const Chart& chart, int divisor) {
  // When no bucket holds a reading the range stays 0 to 0, and valueTicks still widens it to a
  // usable axis.
  std::int64_t low = 0, high = 0;
  bool any = false;
  for (const ChartLine& line : chart.lines) {
    // Brings raw values to the chart's common divisor: in a chart counting in tenths, 1450 from a
    // line with divisor 1 becomes 14500. The 64-bit factor makes the products below 64-bit too.
    const std::int64_t scale = divisor / line.channel->divisor;
    for (const Bucket& b : line.buckets) {
      if (!b.valid) continue;
      low = any ? std::min<std::int64_t>(low, b.low * scale) : b.low * scale;
      high = any ? std::max<std::int64_t>(high, b.high * scale) : b.high * scale;
      any = true;
    }
  }
  return valueTicks(low, high, ticksForHeight(chart.plotHeight));
}

std::string shortNumber(double v) {
  char text[32];
  if (std::fabs(v) >= 100 || std::fabs(v - std::round(v)) < 0.05) std::snprintf(text, sizeof text, "%.0f", v);
  else std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// Whole pixels matter to linePath: its relative steps are differences of these integers, so they
// add up exactly and the path can't drift.
int pixelY(const ValueScale& scale, double shown) { return static_cast<int>(std::lround(scale.y(shown))); }

// The line's path: row by row for a short flight, pixel column by pixel
// column (down and up within each) for a long one; "NA" starts a new piece.
std::string linePath(const ChartLine& line, const TimeAxis& axis, const ValueScale& scale) {
  std::string d;
  bool drawing = false;
  int lastY = 0;
  const int divisor = line.channel->divisor;
  for (std::size_t i = 0; i < line.buckets.size(); ++i) {
    const Bucket& b = line.buckets[i];
    // The next valid bucket then starts with a new M, which leaves a gap instead of a line drawn
    // across the missing rows.
    if (!b.valid) {
      drawing = false;
      continue;
    }
    // A larger y is lower on the page, so the low value has the larger y. After the swap the names
    // mean entry and exit: with lastY 80 and a column from 60 to 78, the path enters at 78 and
    // leaves at 60, giving "l1 -2" and "v-18".
    int yHigh = pixelY(scale, static_cast<double>(b.high) / divisor);
    int yLow = pixelY(scale, static_cast<double>(b.low) / divisor);
    // Enter the column at the end nearer the line's last point.
    if (drawing && std::abs(lastY - yLow) < std::abs(lastY - yHigh)) std::swap(yHigh, yLow);
    const double x = kLeft + axis.xOfBucket(i);
    // The relative "l1" holds because reduced buckets lie one pixel apart and drawing is true only
    // if the bucket just before was valid. Rows of a short flight are spaced by fractions of a
    // pixel or more, so they get absolute positions.
    if (!drawing) appendf(d, "M%.1f %d", x, yHigh);
    else if (axis.reduced()) appendf(d, "l1 %d", yHigh - lastY);
    else appendf(d, "L%.1f %d", x, yHigh);
    // The vertical stroke covers the column's whole range. A piece that starts with a flat bucket
    // gets "v0", since a moveto alone paints nothing, while a zero-length segment can show as a
    // dot under a round or square line cap.
    if (yLow != yHigh) appendf(d, "v%d", yLow - yHigh);
    else if (!drawing) d += "v0";
    lastY = yLow;
    drawing = true;
  }
  return d;
}

// The x counts from the plot's left edge; timeAxisSvg adds kLeft.
struct MinuteTick {
  double x;
  long minutes;
  std::string clock;
};

// Takes the first step that divides the flight into at most eight parts, so up to nine ticks with
// the one at 0. For 3601 rows of 6 s, 360 minutes make twelve parts of 30 but six of 60: seven
// ticks, an hour apart.
std::vector<MinuteTick> minuteTicks(const FlightSeries& series, const TimeAxis& axis) {
  std::vector<MinuteTick> ticks;
  const std::size_t rows = series.rows();
  // An interval of 0 counts as 1 second, because the row of a tick is found by dividing by it.
  const unsigned interval = std::max<unsigned>(series.flight.intervalSeconds, 1);
  // With fewer than two rows there is no span to divide, and the x below would divide by rows - 1
  // = 0.
  if (rows < 2) return ticks;
  const double totalMinutes = static_cast<double>(rows - 1) * interval / 60.0;
  static constexpr long kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 240, 480, 960, 1440, 2880, 5760};
  // The longest step stands when none in the table is long enough; such a flight gets more than
  // nine ticks.
  long step = kSteps[std::size(kSteps) - 1];
  for (long s : kSteps) {
    if (totalMinutes / static_cast<double>(s) <= 8) {
      step = s;
      break;
    }
  }
  for (long m = 0; m <= totalMinutes; m += step) {
    // Rounds down to a recorded row, and both x and clock come from that row: at 7 s a row, minute
    // 1 falls on row 8, which is 56 s in.
    const std::size_t row = std::min(rows - 1, static_cast<std::size_t>(m * 60 / static_cast<long>(interval)));
    // The same placing as TimeAxis::xOfBucket, so a gridline meets the line at the very row it
    // stands for.
    const double x = axis.reduced() ? static_cast<double>(axis.bucketOf(row))
                                    : static_cast<double>(row) * (kPlotWidth - 1) / static_cast<double>(rows - 1);
    ticks.push_back({x, m, clockText(series.clock[row]).substr(0, 5)});
  }
  return ticks;
}

// The alarm and drop-out shadings of one chart, each with the id its
// sentence links to.
std::string alarmShades(const Chart& chart, const FlightReport& report, const TimeAxis& axis, int top) {
  std::string out;
  // Alarms come first, so drop-outs are painted over them where both cover the same columns.
  for (const bool dropout : {false, true}) {
    const std::vector<Alarm>& stretches = dropout ? report.dropouts : report.alarms;
    for (std::size_t k = 0; k < stretches.size(); ++k) {
      const Alarm& alarm = stretches[k];
      bool here = false;
      // Matches by label, so a stretch is shaded in the chart that draws its channel.
      for (const ChartLine& line : chart.lines) here = here || line.channel->label == alarm.channel;
      if (!here) continue;
      const double x0 = axis.xOfBucket(axis.bucketOf(alarm.firstRow));
      const double x1 = axis.xOfBucket(axis.bucketOf(alarm.firstRow + alarm.rows - 1));
      // k counts through the flight's whole list, including stretches skipped for this chart,
      // which keeps the id the same whichever chart draws it. The shading reaches half a pixel
      // beyond its outer columns: columns 100 to 119 give x 143.5 and width 20.
      appendf(out, "<rect id=\"%s\" class=\"%s\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\"/>",
              stretchId(report.flightIndex, dropout, k).c_str(), dropout ? "dropout" : "alarm", kLeft + x0 - 0.5,
              top, std::max(x1 - x0 + 1.0, 1.0), chart.plotHeight);
    }
  }
  return out;
}

// A legend entry: a line's channel, or one of the marks drawn over the
// plot (the limit lines, the alarm and drop-out shadings), named once.
enum class LegendMark { Line, Limit, Alarm, Dropout };

struct LegendItem {
  LegendMark mark;
  std::string label;
  const ChartLine* line = nullptr;  // for LegendMark::Line
};

bool shadesStretches(const Chart& chart, const std::vector<Alarm>& stretches) {
  return std::any_of(stretches.begin(), stretches.end(), [&](const Alarm& alarm) {
    return std::any_of(chart.lines.begin(), chart.lines.end(),
                       [&](const ChartLine& line) { return line.channel->label == alarm.channel; });
  });
}

bool showsLimitLine(const Chart& chart, const ValueScale& scale) {
  return std::any_of(chart.limitLines.begin(), chart.limitLines.end(),
                     [&](const auto& limit) { return scale.within(limit.first); });
}

std::vector<LegendItem> legendItems(const Chart& chart, const FlightReport& report, const ValueScale& scale) {
  std::vector<LegendItem> items;
  for (const ChartLine& line : chart.lines) items.push_back({LegendMark::Line, line.channel->label, &line});
  if (showsLimitLine(chart, scale)) items.push_back({LegendMark::Limit, "limit"});
  if (shadesStretches(chart, report.alarms)) items.push_back({LegendMark::Alarm, "alarm"});
  if (shadesStretches(chart, report.dropouts)) items.push_back({LegendMark::Dropout, "drop-out"});
  return items;
}

double legendItemWidth(const LegendItem& item) {
  return kSwatch + 3 + static_cast<double>(codePoints(item.label)) * kLabelCharWidth + 9;
}

// Where each line's swatch starts and on which baseline: beside the title,
// from the plot's right edge, when the whole legend fits there; else in rows
// of its own under the title.
struct Legend {
  // In the order of the chart's lines; legendSvg looks a line's place up by the same index.
  std::vector<std::pair<double, int>> places;  // x, baseline
  int rowsBelowTitle = 0;
};

Legend layoutLegend(const Chart& chart, const std::vector<LegendItem>& items) {
  Legend legend;
  const double right = kLeft + static_cast<double>(kPlotWidth);
  double total = 0;
  for (const LegendItem& item : items) total += legendItemWidth(item);
  const double titleEnd = 2 + static_cast<double>(codePoints(chart.title)) * kTitleCharWidth;
  if (titleEnd + kLabelGap + total <= right) {
    double x = right - total;
    for (const LegendItem& item : items) {
      legend.places.push_back({x, kTitleBaseline});
      x += legendItemWidth(item);
    }
    return legend;
  }
  double x = kLeft;
  legend.rowsBelowTitle = 1;
  for (const LegendItem& item : items) {
    const double width = legendItemWidth(item);
    if (x > kLeft && x + width > right) {
      x = kLeft;
      ++legend.rowsBelowTitle;
    }
    legend.places.push_back({x, kTitleBaseline + legend.rowsBelowTitle * kLegendRow});
    x += width;
  }
  return legend;
}

// The piece that stands for the entry: the line's own stroke, the limit's
// dashed line, or a patch of the shading.
void appendLegendMark(std::string& out, const LegendItem& item, double x, int baseline) {
  switch (item.mark) {
    case LegendMark::Line: {
      const std::string label = htmlEscape(item.label);
      appendf(out, "<path class=\"key\" data-ch=\"%s\"%s d=\"M%.1f %.1fh%d\"/>", label.c_str(),
              strokeAttributes(item.line->style).c_str(), x, baseline - 3.5, kSwatch);
      break;
    }
    case LegendMark::Limit:
      appendf(out, "<path class=\"limit key-limit\" d=\"M%.1f %.1fh%d\"/>", x, baseline - 3.5, kSwatch);
      break;
    case LegendMark::Alarm:
    case LegendMark::Dropout:
      appendf(out, "<rect class=\"%s\" x=\"%.1f\" y=\"%d\" width=\"%d\" height=\"8\"/>",
              item.mark == LegendMark::Alarm ? "alarm key-alarm" : "dropout key-dropout", x, baseline - 8, kSwatch);
      break;
  }
}

std::string legendSvg(const std::vector<LegendItem>& items, const Legend& legend) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto [x, baseline] = legend.places[i];
    appendLegendMark(out, items[i], x, baseline);
    appendf(out, "<text x=\"%.1f\" y=\"%d\">%s</text>", x + kSwatch + 3, baseline, htmlEscape(items[i].label).c_str());
  }
  return out;
}

// Each line's label right of the plot at the height where the line ends,
// moved apart where lines end close together; none when they cannot all
// fit beside the plot.
std::string endLabelsSvg(const Chart& chart, const ValueScale& scale, int top) {
  // Runs parallel to wanted. A line without any reading is in neither, so the indices here can
  // differ from those of chart.lines.
  std::vector<const ChartLine*> ending;
  std::vector<double> wanted;
  for (const ChartLine& line : chart.lines) {
    // Searches backwards, so a line that ends in "NA" is labelled at the height of its last real
    // reading.
    const auto last = std::find_if(line.buckets.rbegin(), line.buckets.rend(), [](const Bucket& b) { return b.valid; });
    if (last == line.buckets.rend()) continue;
    ending.push_back(&line);
    // Aims at the middle of the last bucket: 1400 to 1420 wants the height of 1410. The cast makes
    // the sum floating point, so it can't overflow an int.
    wanted.push_back(scale.y((static_cast<double>(last->low) + last->high) / 2 / line.channel->divisor));
  }
  const std::vector<double> centres = spreadLabels(wanted, kLabelGap, top, top + chart.plotHeight);
  std::string out;
  // Looping over the centres and not over the lines makes an empty result, when the labels don't
  // fit, draw none.
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const std::string label = htmlEscape(ending[i]->channel->label);
    appendf(out, "<text class=\"end\" data-ch=\"%s\" x=\"%zu\" y=\"%.1f\">%s</text>", label.c_str(),
            kLeft + kPlotWidth + 4, centres[i] + 3.5, label.c_str());
  }
  return out;
}

// The minutes' gridlines and, under the plot, their minutes and times of day.
std::string timeAxisSvg(const std::vector<MinuteTick>& ticks, int top, int plotHeight, bool withLabels) {
  std::string out;
  for (const MinuteTick& t : ticks) {
    appendf(out, "<path class=\"grid\" d=\"M%.1f %dv%d\"/>", kLeft + t.x, top, plotHeight);
    // Gridlines go into each chart, but the two text rows below, at 17 and 30 under the plot, fit
    // just in the charts given kAxisRoom.
    if (!withLabels) continue;
    appendf(out, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%ld min</text>", kLeft + t.x, top + plotHeight + 17,
            t.minutes);
    appendf(out, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" class=\"tod\">%s</text>", kLeft + t.x,
            top + plotHeight + 30, t.clock.c_str());
  }
  return out;
}

std::string chartSvg(const Chart& chart, const FlightReport& report,
                     const TimeAxis& axis, const std::vector<MinuteTick>& ticks, bool withTimeLabels) {
  const int divisor = divisorOf(chart);
  const ValueTicks valueTicks = ticksOf(chart, divisor);
  // Which limit lines show depends on the values alone, not on where the
  // plot's top comes to lie.
  const std::vector<LegendItem> items = legendItems(chart, report, ValueScale(valueTicks, divisor, kTop, chart.plotHeight));
  const Legend legend = layoutLegend(chart, items);
  const int top = kTop + legend.rowsBelowTitle * kLegendRow;
  const ValueScale scale(valueTicks, divisor, top, chart.plotHeight);
  const int height = top + chart.plotHeight + (withTimeLabels ? kAxisRoom : 8);
  std::string labels;
  for (const ChartLine& line : chart.lines) labels += (labels.empty() ? "" : " ") + line.channel->label;
  std::string out;
  appendf(out, "<svg class=\"chart\" viewBox=\"0 0 %d %d\" width=\"%d\" height=\"%d\" data-ch=\"%s\">", kSvgWidth,
          height, kSvgWidth, height, htmlEscape(labels).c_str());
  appendf(out, "<text x=\"2\" y=\"%d\" class=\"title\">%s</text>", kTitleBaseline, htmlEscape(chart.title).c_str());
  out += legendSvg(items, legend);
  appendf(out, "<rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%zu\" height=\"%d\"/>", kLeft, top, kPlotWidth,
          chart.plotHeight);
  out += alarmShades(chart, report, axis, top);
  out += valueAxisSvg(valueTicks, divisor, scale, kLeft, static_cast<int>(kPlotWidth));
  out += timeAxisSvg(ticks, top, chart.plotHeight, withTimeLabels);
  for (const auto& [value, name] : chart.limitLines) {
    if (!scale.within(value)) continue;
    appendf(out, "<path class=\"limit\" d=\"M%d %dh%zu\"><title>%s %s</title></path>", kLeft, pixelY(scale, value),
            kPlotWidth, name.c_str(), shortNumber(value).c_str());
  }
  for (const ChartLine& line : chart.lines) {
    appendf(out, "<path class=\"line\" data-ch=\"%s\"%s d=\"", htmlEscape(line.channel->label).c_str(),
            strokeAttributes(line.style).c_str());
    out += linePath(line, axis, scale);
    out += "\"/>";
  }
  if (chart.lines.size() > 1) out += endLabelsSvg(chart, scale, top);
  appendf(out, "<path class=\"cursor\" d=\"M0 %dv%d\"/>", top, chart.plotHeight);
  out += "</svg>\n";
  return out;
}

std::string unitOf(ChannelUnit unit, const FlightSeries& series, const ReportData& data) {
  return unitOfChannel(unit, {series.engineTempUnit, series.oatTempUnit, data.fuelUnitCode});
}

// A panel's title: its channel and unit, the unit left out where the
// channel's name already ends in it ("RPM" and "LRPM", not "RPM RPM").
std::string titleWithUnit(const std::string& label, const std::string& unit) {
  if (unit.empty() || label.ends_with(unit)) return label;
  return label + " " + unit;
}

// The escaped bytes are a UTF-8 en dash. Engine 0, as on a single-engine aircraft, adds nothing to
// the title.
std::string engineName(char engine) { return engine == 'L' ? " \xE2\x80\x93 left engine" : engine == 'R' ? " \xE2\x80\x93 right engine" : ""; }

// The limit lines a channel's panel shows, in shown units.
void addLimitLines(Chart& chart, ChannelKind kind, const AlarmLimits& limits) {
  auto add = [&](int index, double value) {
    if (limits[static_cast<std::size_t>(index)].value != 0) chart.limitLines.push_back({value, kLimitNames[static_cast<std::size_t>(index)]});
  };
  const auto value = [&](int index) { return static_cast<double>(limits[static_cast<std::size_t>(index)].value); };
  switch (kind) {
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
  auto lineOf = [&](const ChannelSeries& c) { return ChartLine{&c, reduceSeries(c.values, axis), styleOf(c.channel)}; };
  const std::string exhaustUnit = unitOf(unitOfKind(ChannelKind::Egt), series, data);
  const std::string headUnit = unitOf(unitOfKind(ChannelKind::Cht), series, data);
  for (char engine : engines) {
    Chart egt{"Exhaust (EGT, TIT) " + exhaustUnit + engineName(engine), {}, kBigPlot, {}};
    Chart cht{"Cylinder heads (CHT) " + headUnit + engineName(engine), {}, kBigPlot, {}};
    for (const ChannelSeries& c : series.channels) {
      const ChannelInfo& channel = c.channel;
      if (channel.engine != engine) continue;
      if (channel.kind == ChannelKind::Egt || channel.kind == ChannelKind::Tit) egt.lines.push_back(lineOf(c));
      if (channel.kind == ChannelKind::Cht) cht.lines.push_back(lineOf(c));
    }
    if (!egt.lines.empty()) {
      if (egt.lines.back().channel->channel.kind == ChannelKind::Tit) addLimitLines(egt, ChannelKind::Tit, data.limits);
      charts.push_back(std::move(egt));
    }
    if (!cht.lines.empty()) {
      addLimitLines(cht, ChannelKind::Cht, data.limits);
      charts.push_back(std::move(cht));
    }
  }
  // Every other channel in a panel of its own: the left engine's, the right
  // engine's, then the aircraft's.
  std::vector<char> panelOrder = engines;
  if (data.isTwinEngine) panelOrder.push_back(0);
  for (char engine : panelOrder) {
    for (const ChannelSeries& c : series.channels) {
      const ChannelInfo& channel = c.channel;
      if (channel.engine != engine || channel.kind == ChannelKind::Egt || channel.kind == ChannelKind::Tit ||
          channel.kind == ChannelKind::Cht || channel.kind == ChannelKind::Mark) {
        continue;
      }
      Chart panel{titleWithUnit(c.label, unitOf(channel.unit(), series, data)), {lineOf(c)}, kPanelPlot, {}};
      addLimitLines(panel, channel.kind, data.limits);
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
    if (c.channel.kind == ChannelKind::Mark) continue;
    if (!firstChannel) out += ',';
    firstChannel = false;
    out += "{\"n\":" + jsonString(c.label) + ",\"u\":" + jsonString(unitOf(c.channel.unit(), series, data));
    // The decimals the CSV shows, for the read-out ("14.0" rather than 14).
    if (c.divisor == 10) out += ",\"d\":1";
    out += ",\"v\":[";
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

}  // namespace

// A long flight has one bucket to each pixel column. A short one is stretched so that its first
// row lies at 0 and its last at 499: row 50 of 101 is at 249.5. A single row stays at 0, as there
// is nothing to divide by.
double TimeAxis::xOfBucket(std::size_t bucket) const {
  if (reduced()) return static_cast<double>(bucket);
  if (rows_ < 2) return 0;
  return static_cast<double>(bucket) * (kPlotWidth - 1) / static_cast<double>(rows_ - 1);
}

std::vector<Bucket> reduceSeries(const std::vector<std::int32_t>& values, const TimeAxis& axis) {
  std::vector<Bucket> buckets(axis.buckets());
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    Bucket& b = buckets[i];
    // One bucket's endRow is the next one's firstRow, so no row is lost or counted twice: of 1001
    // rows the first bucket takes 0 and 1, the last 998 to 1000. The second test stops at the end
    // of a column shorter than the axis.
    for (std::size_t row = axis.firstRow(i); row < axis.endRow(i) && row < values.size(); ++row) {
      const std::int32_t v = values[row];
      // The marker is an ordinary integer, so it has to be skipped before min and max or it would
      // count as a reading.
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
  // The flight in words first, then a sweep's spread: what a pilot who flew one looks for.
  out += storyHtml(report.story);
  out += sweepSectionHtml(report.sweeps, series);
  out += flightNotesHtml(report, data);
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
  // Kept until the page is written: a section of 129 holds no spare room.
  out.shrink_to_fit();
  return out;
}

}  // namespace torvix::report
