/*
 * Works out where a chart's ticks and labels go: round steps for values, calendar steps for dates,
 * and spacing for labels that would overlap. Value ticks stay in raw integers, and the divisor is
 * applied only when ValueScale places them or tickText writes them. valueAxisSvg therefore needs a
 * scale built from the same ticks and divisor it is given. Both tick searches go from fine steps
 * to coarse ones and take the first that fits the allowed number.
 */
#include "report/chart_axes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

namespace torvix::report {

namespace {

// C++ division rounds toward zero, so -7 / 5 is -1 where the floor is -2; the correction handles
// that for a positive divisor.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

// 1, 2, 5, 10, 20, 50, ...
std::int64_t nextRoundStep(std::int64_t step) {
  // The power becomes the largest power of ten not above the step: 20 has power 10 and mantissa 2,
  // so 50 follows, and after 50 comes 100.
  std::int64_t power = 1;
  while (step >= power * 10) power *= 10;
  const std::int64_t mantissa = step / power;
  return (mantissa == 1 ? 2 : mantissa == 2 ? 5 : 10) * power;
}

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

enum class DateUnit { Day, Month, Year };
struct DateLevel {
  DateUnit unit;
  int step;
};
// From the finest to the coarsest; the first with few enough ticks is taken.
constexpr DateLevel kDateLevels[] = {
    {DateUnit::Day, 1},    {DateUnit::Day, 2},    {DateUnit::Day, 7},     {DateUnit::Day, 14},
    {DateUnit::Month, 1},  {DateUnit::Month, 2},  {DateUnit::Month, 3},   {DateUnit::Month, 6},
    {DateUnit::Year, 1},   {DateUnit::Year, 2},   {DateUnit::Year, 5},    {DateUnit::Year, 10},
    {DateUnit::Year, 20},  {DateUnit::Year, 50},  {DateUnit::Year, 100},
};

// Ticks of one level, or nothing once there are more than maxTicks.
std::vector<DateTick> ticksOfLevel(DateLevel level, std::int64_t firstDay, std::int64_t endDay, std::size_t maxTicks) {
  std::vector<DateTick> ticks;
  auto add = [&](std::int64_t day, std::string label) {
    if (day >= firstDay && day <= endDay) ticks.push_back({day, std::move(label)});
    // False means one tick too many, which lets the month and year loops give up early.
    return ticks.size() <= maxTicks;
  };
  const CivilDate first = civilFromDays(firstDay), end = civilFromDays(endDay);
  switch (level.unit) {
    case DateUnit::Day:
      // The count is known before the loop, so a long range is not walked day by day: 30 days at a
      // step of 7 make 30 / 7 + 1 = 5 ticks.
      if ((endDay - firstDay) / level.step + 1 > static_cast<std::int64_t>(maxTicks)) return {};
      for (std::int64_t day = firstDay; day <= endDay; day += level.step) {
        const CivilDate d = civilFromDays(day);
        add(day, std::string(kMonthNames[d.month - 1]) + " " + std::to_string(d.day));
      }
      break;
    case DateUnit::Month:
      // Months are numbered through the years, so a step of 3 falls on January, April, July and
      // October whatever the first day is.
      for (std::int64_t index = first.year * 12 + first.month - 1; index <= end.year * 12 + end.month - 1; ++index) {
        if (index % level.step != 0) continue;
        const std::int64_t year = floorDiv(index, 12);
        const unsigned month = static_cast<unsigned>(index - year * 12) + 1;
        // A month that starts before firstDay is not added and leaves the list empty, so the year
        // still appears on the first tick that is shown, and then on each January.
        const bool named = ticks.empty() || month == 1;
        std::string label = kMonthNames[month - 1];
        if (named) label += " " + std::to_string(year);
        if (!add(daysFromCivil(year, month, 1), std::move(label))) return {};
      }
      break;
    case DateUnit::Year:
      for (std::int64_t year = first.year; year <= end.year; ++year) {
        if (year % level.step == 0 && !add(daysFromCivil(year, 1, 1), std::to_string(year))) return {};
      }
      break;
  }
  if (ticks.size() > maxTicks) return {};
  return ticks;
}

}  // namespace

// Widens the range to whole steps until the ticks fit. From 97 to 412 with 6 ticks allowed, a step
// of 50 needs 9 ticks (50 to 450), while 100 needs 6 (0 to 500) and is taken.
ValueTicks valueTicks(std::int64_t low, std::int64_t high, int maxTicks) {
  if (low > high) std::swap(low, high);
  // A range across zero needs three ticks however large the step grows, so a smaller maximum could
  // keep the search from ending. Four also leaves room for the filling up below.
  maxTicks = std::max(maxTicks, 4);
  ValueTicks ticks;
  for (std::int64_t step = 1;; step = nextRoundStep(step)) {
    const std::int64_t first = floorDiv(low, step) * step;
    const std::int64_t count = (ceilDiv(high, step) * step - first) / step + 1;
    if (count <= maxTicks) {
      ticks = {first, step, static_cast<int>(count)};
      break;
    }
  }
  // Too few: a step more above, then below, in turn (never below zero for
  // values that are not negative).
  bool above = true;
  // For the single value 5 the search gives one tick at step 1; the loop adds 6, then 4, then 7.
  // When going below is not allowed, first stays put and the larger count adds the tick above
  // instead.
  while (ticks.count < 4) {
    const bool mayGoBelow = low < 0 || ticks.first - ticks.step >= 0;
    if (!above && mayGoBelow) ticks.first -= ticks.step;
    ++ticks.count;
    above = !above;
  }
  return ticks;
}

// A height of 65 gives 6 ticks; under 39 it stays at 4, and from 91 on at 8.
int ticksForHeight(int height) { return std::clamp(1 + height / 13, 4, 8); }

std::string tickText(std::int64_t raw, int divisor) {
  int decimals = 0;
  for (int d = divisor; d >= 10; d /= 10) ++decimals;
  if (decimals == 0) return std::to_string(raw);
  // The sign is set aside because integer division would lose it: -5 with a divisor of 10 has a
  // whole part of 0 and must read "-0.5".
  const std::int64_t magnitude = raw < 0 ? -raw : raw;
  std::string fraction = std::to_string(magnitude % divisor);
  // Puts back the leading zeros of the fraction: 1205 with a divisor of 100 leaves "5", which
  // becomes "05" for "12.05".
  fraction.insert(0, static_cast<std::size_t>(decimals) - std::min<std::size_t>(fraction.size(), decimals), '0');
  return (raw < 0 ? "-" : "") + std::to_string(magnitude / divisor) + "." + fraction;
}

ValueScale::ValueScale(const ValueTicks& ticks, int divisor, int top, int height)
    : low_(static_cast<double>(ticks.first) / divisor),
      high_(static_cast<double>(ticks.last()) / divisor),
      top_(top),
      height_(height) {}

// SVG's y grows downward, so the highest tick lands on top_ and the lowest on top_ + height_. The
// two ends must differ, or this divides by zero; the four ticks or more from valueTicks ensure
// that.
double ValueScale::y(double shown) const { return top_ + (high_ - shown) / (high_ - low_) * height_; }

std::string valueAxisSvg(const ValueTicks& ticks, int divisor, const ValueScale& scale, int left, int width) {
  std::string out;
  char buffer[160];
  for (int k = 0; k < ticks.count; ++k) {
    const std::int64_t raw = ticks.first + ticks.step * k;
    const double y = scale.y(static_cast<double>(raw) / divisor);
    // The plot's frame is the first and the last tick's line.
    if (k != 0 && k + 1 != ticks.count) {
      std::snprintf(buffer, sizeof buffer, "<path class=\"grid\" d=\"M%d %.1fh%d\"/>", left, y, width);
      out += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%s</text>", left - 3, y + 3.5,
                  tickText(raw, divisor).c_str());
    out += buffer;
  }
  return out;
}

// An empty level had too many ticks or none in the range, and either way the next coarser one is
// tried. For 100 days and 8 ticks, a step of 7 would need 15, so 14 is taken with 8. The result
// can be empty, as when endDay lies before firstDay.
std::vector<DateTick> calendarTicks(std::int64_t firstDay, std::int64_t endDay, int maxTicks) {
  const std::size_t most = static_cast<std::size_t>(std::max(maxTicks, 2));
  for (const DateLevel& level : kDateLevels) {
    std::vector<DateTick> ticks = ticksOfLevel(level, firstDay, endDay, most);
    if (!ticks.empty()) return ticks;
  }
  return {};
}

// Moves labels apart as little as their shared wishes allow and returns the centres in the input's
// order. Wishes of 10, 12 and 40 with a gap of 10 and bounds 0 to 100 give 6, 16 and 40: the first
// two form one run whose start is (10 + 12 - 10) / 2.
std::vector<double> spreadLabels(const std::vector<double>& wanted, double gap, double top, double bottom) {
  const std::size_t n = wanted.size();
  // An empty result means the labels cannot fit. Past this check no run is longer than the space,
  // which keeps the bounds given to clamp in order.
  if (n == 0 || static_cast<double>(n - 1) * gap > bottom - top) return {};
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return wanted[a] < wanted[b]; });
  // Runs of labels a gap apart; each run starts where the mean of its
  // labels' wishes puts it, within the bounds.
  struct Run {
    std::size_t count;
    double sum;  // of each label's wish less its offset in the run
    double start;
  };
  auto place = [&](Run& run) {
    const double span = static_cast<double>(run.count - 1) * gap;
    run.start = std::clamp(run.sum / static_cast<double>(run.count), top, bottom - span);
  };
  std::vector<Run> runs;
  for (std::size_t index : order) {
    runs.push_back({1, wanted[index], 0});
    place(runs.back());
    // A joined run can move up into the one before it, so the check repeats until the last two are
    // clear of each other.
    while (runs.size() >= 2) {
      Run& before = runs[runs.size() - 2];
      const Run& last = runs.back();
      if (before.start + static_cast<double>(before.count) * gap <= last.start) break;
      // Each label of the last run now sits before.count places further along, so its wish less
      // offset drops by that many gaps.
      before.sum += last.sum - static_cast<double>(last.count * before.count) * gap;
      before.count += last.count;
      // From here on the reference to the last run is dead, and the joined run is at the back.
      runs.pop_back();
      place(runs.back());
    }
  }
  std::vector<double> centres(n);
  std::size_t k = 0;
  for (const Run& run : runs) {
    for (std::size_t i = 0; i < run.count; ++i) centres[order[k++]] = run.start + static_cast<double>(i) * gap;
  }
  return centres;
}

}  // namespace torvix::report
