#pragma once
// The axes of the page's charts: round ticks for values, calendar ticks for
// dates, and labels beside a chart's lines moved apart so none overlaps.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace torvix::report {

// Ticks of a value axis in raw units (as the decoder holds the values): a
// step of 1, 2 or 5 times a power of ten, never finer than one raw unit (the
// CSV's last digit), `count` ticks from `first`; the axis runs from the first
// tick to the last.
struct ValueTicks {
  std::int64_t first = 0;
  std::int64_t step = 1;
  int count = 0;
  std::int64_t last() const { return first + step * (count - 1); }
};

// Four to `maxTicks` (at least 4) ticks covering low to high. A range too
// small for four ticks grows by a step at a time, upwards rather than below
// zero when it is not negative.
ValueTicks valueTicks(std::int64_t low, std::int64_t high, int maxTicks = 8);

// The most ticks whose 10 px labels a plot of that height holds, 4 to 8.
int ticksForHeight(int height);

// A tick's label in the CSV's precision: raw 140 over 10 is "14.0".
std::string tickText(std::int64_t raw, int divisor);

// Where a value lies on a chart: the axis's first tick at the plot's
// bottom, its last at the top.
class ValueScale {
 public:
  ValueScale(const ValueTicks& ticks, int divisor, int top, int height);
  double y(double shown) const;
  bool within(double shown) const { return shown >= low_ && shown <= high_; }

 private:
  double low_, high_;
  int top_, height_;
};

// Light horizontal gridlines across the plot and each tick's label left
// of it.
std::string valueAxisSvg(const ValueTicks& ticks, int divisor, const ValueScale& scale, int left, int width);

// Dates on an axis are days since 1 January 1970 (platform/clock.h).
using platform::CivilDate;
using platform::civilFromDays;
using platform::daysFromCivil;

// A tick of a date axis: the start of a day, and its label.
struct DateTick {
  std::int64_t day;
  std::string label;
};

// Labelled ticks from `firstDay` to `endDay` (both day starts; endDay after
// firstDay), at most `maxTicks` of them: days ("Jul 2") for a span of a few
// weeks, months ("Jul 2018", then "Aug") for a few years, years beyond.
std::vector<DateTick> calendarTicks(std::int64_t firstDay, std::int64_t endDay, int maxTicks);

// Labels wanted at `wanted` (their centres, any order) moved apart so that
// no two centres are closer than `gap`, each group of crowded labels centred
// on where its labels wanted to be, all within top to bottom. Returns the
// centres in the order given, or nothing when they cannot all fit.
std::vector<double> spreadLabels(const std::vector<double>& wanted, double gap, double top, double bottom);

}  // namespace torvix::report
