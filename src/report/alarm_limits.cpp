/*
 * Reads a limits file's text into overrides and lays them over the limits a data file carries.
 * parseLimitsText takes the text line by line, looks each name up among the findings' thresholds
 * and then among the "A" line's limits, and stops at the first bad line. limitDivisor decides
 * whether a value is read as volts or as a whole number, so Vhi and Vlo are in tenths from parsing
 * onwards. resolveLimits then settles each limit and records its source.
 */
#include "report/alarm_limits.h"

#include <charconv>

#include "report/channel_units.h"

namespace torvix::report {

namespace {

// A trailing '\r' goes too, so lines ending in CRLF read the same. The result is a view into the
// caller's text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The most volts a limit takes: more is a value written in tenths.
constexpr std::uint32_t kMostVoltTenths = 999;

// The whole text must be digits: from_chars stops at the first other character, so "12a" fails the
// check on `end`, and a number beyond 32 bits fails on `error`. Empty text has no value, which
// makes the callers refuse ".5".
std::optional<std::uint32_t> wholeNumber(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '+' || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "12.5", "12.5 V", "12", "12 V" in tenths of a volt; at most one decimal,
// which is all the instrument stores.
std::optional<std::uint32_t> voltTenths(std::string_view text) {
  if (!text.empty() && text.back() == 'V') text = trim(text.substr(0, text.size() - 1));
  const std::size_t point = text.find('.');
  const auto whole = wholeNumber(text.substr(0, point));
  // The bound keeps the multiplication by ten well inside 32 bits.
  if (!whole || *whole > 65535) return std::nullopt;
  if (point == std::string_view::npos) return *whole * 10;
  const std::string_view decimal = text.substr(point + 1);
  // "12." and "12.50" are both refused; "12.5" gives 12 * 10 + 5 = 125.
  if (decimal.size() != 1 || decimal[0] < '0' || decimal[0] > '9') return std::nullopt;
  return *whole * 10 + static_cast<std::uint32_t>(decimal[0] - '0');
}

// Either `value` or `why` is filled, not both.
struct LineVerdict {
  std::optional<std::uint32_t> value;  // in the limits' own units (volts in tenths)
  std::string why;                     // when there is no value
};

LineVerdict valueOfLine(int index, std::string_view text) {
  if (limitDivisor(index) == 1) {
    const auto value = wholeNumber(text);
    if (value && *value <= 65535) return {value, {}};
    return {std::nullopt, "a whole number from 0 to 65535 is expected"};
  }
  const auto tenths = voltTenths(text);
  if (!tenths) return {std::nullopt, "volts from 0 to 99.9 with one decimal at most are expected (12.5)"};
  // "125" meant as 12.5 V arrives here as 1250 tenths and gets a message of its own.
  if (*tenths > kMostVoltTenths) {
    return {std::nullopt, "above 99.9: volts are expected (12.0), not tenths of a volt"};
  }
  return {tenths, {}};
}

// "13.2", "400", "0.75": at most two decimals, read the same on every system.
std::optional<double> decimalNumber(std::string_view text) {
  const std::size_t point = text.find('.');
  const auto whole = wholeNumber(text.substr(0, point));
  if (!whole || *whole > 65535) return std::nullopt;
  if (point == std::string_view::npos) return static_cast<double>(*whole);
  const std::string_view decimals = text.substr(point + 1);
  const auto part = wholeNumber(decimals);
  if (decimals.empty() || decimals.size() > 2 || !part) return std::nullopt;
  // The count of digits sets the divisor: "0.5" adds 5 / 10, "0.05" adds 5 / 100.
  return static_cast<double>(*whole) + static_cast<double>(*part) / (decimals.size() == 1 ? 10.0 : 100.0);
}

std::optional<std::size_t> findingLimitIndexOf(std::string_view name) {
  for (std::size_t i = 0; i < kFindingLimitNames.size(); ++i) {
    if (name == kFindingLimitNames[i]) return i;
  }
  return std::nullopt;
}

}  // namespace

// The position in kLimitNames is the index, so the names must stand in the order of Vhi, Vlo and
// the other index constants.
std::optional<int> limitIndexOf(std::string_view name) {
  for (std::size_t i = 0; i < kLimitNames.size(); ++i) {
    if (name == kLimitNames[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

int limitDivisor(int index) { return index == Vhi || index == Vlo ? 10 : 1; }

std::string unitOfLimit(int index, std::string_view engineTempUnit) {
  // Ohi and Olo have no case below and keep this kind.
  ChannelKind kind = ChannelKind::Oil;
  switch (index) {
    case Vhi:
    case Vlo: kind = ChannelKind::Battery; break;
    case Dif: kind = ChannelKind::Dif; break;
    case Chi: kind = ChannelKind::Cht; break;
    case Cld: kind = ChannelKind::Cld; break;
    case Thi: kind = ChannelKind::Tit; break;
    default: break;
  }
  // The outside temperature unit and the fuel code are fillers: none of the kinds chosen above is
  // an outside temperature or a fuel reading.
  return unitOfChannel(unitOfKind(kind), {engineTempUnit, engineTempUnit, 0});
}

LimitsFileResult parseLimitsText(std::string_view text, const std::string& fileName) {
  LimitsFileResult result;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so the number in an error is the line's
    // place in the file.
    ++lineNumber;
    // '#' starts a comment only at the head of a line; after a value it is part of the value, and
    // the line is refused.
    if (line.empty() || line.front() == '#') continue;
    const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";
    const std::size_t equals = line.find('=');
    const std::string_view name = equals == std::string_view::npos ? std::string_view{} : trim(line.substr(0, equals));
    if (const auto finding = findingLimitIndexOf(name)) {
      const auto value = decimalNumber(trim(line.substr(equals + 1)));
      if (!value) {
        result.error = where + std::string(line) + ": a number from 0 to 65535 with two decimals at most is expected";
        // The overrides read before the bad line stay in the result, so a caller has to look at
        // `error` first.
        return result;
      }
      result.overrides.findings[*finding] = *value;
      continue;
    }
    const auto index = equals == std::string_view::npos ? std::nullopt : limitIndexOf(name);
    if (!index) {
      result.error = where + "not \"name = value\" with a limit name (Vhi Vlo DIF Chi CLD Thi Ohi Olo, or a finding's: high_cht shock_cooling preignition probe_jump oil_pressure_low oil_pressure_drop volts_low volts_high volts_fall out_of_family)";
      return result;
    }
    const LineVerdict verdict = valueOfLine(*index, trim(line.substr(equals + 1)));
    if (!verdict.value) {
      result.error = where + std::string(line) + ": " + verdict.why;
      return result;
    }
    // A name given twice keeps its last value.
    result.overrides[static_cast<std::size_t>(*index)] = *verdict.value;
  }
  return result;
}

AlarmLimits resolveLimits(bool fromFile, const std::array<std::uint16_t, 8>& fileValues,
                          const LimitOverrides& overrides) {
  AlarmLimits limits{};
  for (std::size_t i = 0; i < limits.size(); ++i) {
    // An override of 0 still counts as set and replaces the file's value; the charts draw no line
    // for a limit of 0.
    if (overrides[i]) limits[i] = {*overrides[i], LimitSource::Override};
    else if (fromFile) limits[i] = {fileValues[i], LimitSource::File};
    else limits[i] = {0, LimitSource::None};
  }
  return limits;
}

const char* sourceText(LimitSource source) {
  switch (source) {
    case LimitSource::File: return "file";
    case LimitSource::Override: return "override";
    case LimitSource::None: return "none";
  }
  return "none";
}

}  // namespace torvix::report
