/*
 * Finds the stretches of consecutive rows in which a channel passes an alarm limit or gives no
 * reading. findAlarms turns the limits into rules for each channel and scans the channel once per
 * rule; findDropouts scans it once for missing values. Both scans feed a StretchBuilder, which
 * joins neighbouring rows into one Alarm. stretchesOf runs either scan over the channels and sorts
 * the result by first row.
 */
#include "report/alarm_finder.h"

#include <algorithm>

#include "output/text_formats.h"

namespace torvix::report {

namespace {

enum class Direction { Above, Below };

// One limit applied to one channel.
struct Rule {
  // Also indexes kLimitNames, so the names and the limits must keep the same order.
  int limit = 0;          // index into the limits
  std::int64_t bound = 0; // the value the reading must pass
  Direction direction = Direction::Above;
  bool armsAboveBound = false;  // a low limit: only once the channel has read above it
};

std::vector<Rule> rulesFor(const ChannelInfo& channel, const AlarmLimits& limits) {
  std::vector<Rule> rules;
  auto add = [&](int limit, Direction direction, bool negate, bool arms) {
    const std::uint32_t value = limits[static_cast<std::size_t>(limit)].value;
    if (value == 0) return;  // off
    // Cld is given as a positive size but compared with negative readings: a limit of 60 becomes
    // the bound -60, which -75 passes. Widening before the minus matters, as negating the unsigned
    // 60 would give 4294967236.
    const std::int64_t bound = negate ? -std::int64_t{value} : std::int64_t{value};
    rules.push_back({limit, bound, direction, arms});
  };
  switch (channel.kind) {
    case ChannelKind::Cht: add(Chi, Direction::Above, false, false); break;
    case ChannelKind::Dif: add(Dif, Direction::Above, false, false); break;
    case ChannelKind::Cld: add(Cld, Direction::Below, true, false); break;
    case ChannelKind::Tit: add(Thi, Direction::Above, false, false); break;
    case ChannelKind::Oil:
      add(Ohi, Direction::Above, false, false);
      add(Olo, Direction::Below, false, true);
      break;
    case ChannelKind::Battery:
      add(Vhi, Direction::Above, false, false);
      add(Vlo, Direction::Below, false, true);
      break;
    default: break;
  }
  return rules;
}

std::string rowTime(const FlightSeries& flight, std::size_t row) {
  // The clock packs hour, minute and second into one number, eight bits each for the lower two:
  // 0x0E1E05 is 14:30:05.
  const std::uint32_t c = flight.clock[row];
  return formatClockTime(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
}

// Holds at most one open stretch. extend opens or lengthens it, and close hands it to out. Nothing
// is handed over on destruction, so a scan must call close after its last row or lose a stretch
// that runs to the end.
class StretchBuilder {
 public:
  StretchBuilder(const FlightSeries& flight, std::vector<Alarm>& out) : flight_(flight), out_(out) {}

  void extend(const ChannelSeries& channel, const char* limit, std::size_t row, std::optional<std::int32_t> value,
              bool lowestIsExtreme) {
    if (!open_) {
      open_ = Alarm{channel.label, limit, row, 0, value, row, rowTime(flight_, row), {}};
    }
    ++open_->rows;
    // The strict comparison keeps the first row among equal extremes. Reading the old extreme
    // relies on the stretch having opened with a value, so a caller must not mix rows with and
    // without one.
    if (value && (lowestIsExtreme ? *value < *open_->extreme : *value > *open_->extreme)) {
      open_->extreme = value;
      open_->extremeRow = row;
    }
  }
  void close() {
    if (!open_) return;
    if (open_->extreme) open_->extremeTime = rowTime(flight_, open_->extremeRow);
    out_.push_back(std::move(*open_));
    // Moving the Alarm out leaves the optional engaged; without the reset the next extend would go
    // on with the emptied stretch.
    open_.reset();
  }

 private:
  const FlightSeries& flight_;
  std::vector<Alarm>& out_;
  std::optional<Alarm> open_;
};

void findLimitAlarms(const FlightSeries& flight, const ChannelSeries& channel, const Rule& rule,
                     std::vector<Alarm>& out) {
  StretchBuilder stretch(flight, out);
  bool armed = !rule.armsAboveBound;
  const bool lowest = rule.direction == Direction::Below;
  for (std::size_t row = 0; row < channel.values.size(); ++row) {
    const std::int32_t v = channel.values[row];
    // A missing reading splits a stretch in two, but armed keeps its state across the gap.
    if (v == kNA) {
      stretch.close();
      continue;
    }
    // With a low limit of 30, the readings 0, 10, 35, 28, 25 give one alarm of two rows starting
    // at row 3, extreme 25: the first two come before the channel is armed. A reading equal to the
    // bound neither arms nor passes.
    if (!armed && v > rule.bound) armed = true;
    const bool passes = lowest ? v < rule.bound : v > rule.bound;
    if (armed && passes) stretch.extend(channel, kLimitNames[static_cast<std::size_t>(rule.limit)], row, v, lowest);
    else stretch.close();
  }
  stretch.close();
}

void findChannelDropouts(const FlightSeries& flight, const ChannelSeries& channel, std::vector<Alarm>& out) {
  StretchBuilder stretch(flight, out);
  bool hasRead = false;
  for (std::size_t row = 0; row < channel.values.size(); ++row) {
    if (channel.values[row] != kNA) {
      hasRead = true;
      stretch.close();
    } else if (hasRead) {
      stretch.extend(channel, "dropout", row, std::nullopt, false);
    }
  }
  stretch.close();
}

}  // namespace

namespace {

// Each channel's stretches by `find`, in order of their first row
// (channels in column order within a row).
template <typename Find>
std::vector<Alarm> stretchesOf(const FlightSeries& flight, Find find) {
  std::vector<Alarm> stretches;
  for (const ChannelSeries& channel : flight.channels) {
    if (channel.channel.kind != ChannelKind::Mark) find(channel, stretches);
  }
  // Stretches arrive channel by channel, and within a channel rule by rule, so their rows are not
  // yet in order. A plain sort could swap those that share a first row.
  std::stable_sort(stretches.begin(), stretches.end(),
                   [](const Alarm& a, const Alarm& b) { return a.firstRow < b.firstRow; });
  return stretches;
}

}  // namespace

std::vector<Alarm> findAlarms(const FlightSeries& flight, const AlarmLimits& limits) {
  return stretchesOf(flight, [&](const ChannelSeries& channel, auto& out) {
    for (const Rule& rule : rulesFor(channel.channel, limits)) findLimitAlarms(flight, channel, rule, out);
  });
}

std::vector<Alarm> findDropouts(const FlightSeries& flight) {
  return stretchesOf(flight, [&](const ChannelSeries& channel, auto& out) {
    findChannelDropouts(flight, channel, out);
  });
}

}  // namespace torvix::report
