#include "report/alarm_limits.h"

#include <charconv>

namespace torvix::report {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<int> limitIndex(std::string_view name) {
  for (std::size_t i = 0; i < kLimitNames.size(); ++i) {
    if (name == kLimitNames[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> limitValue(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

LimitsFileResult parseLimitsText(std::string_view text, const std::string& fileName) {
  LimitsFileResult result;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    const auto index = equals == std::string_view::npos ? std::nullopt : limitIndex(trim(line.substr(0, equals)));
    const auto value = index ? limitValue(trim(line.substr(equals + 1))) : std::nullopt;
    if (!value) {
      result.error = fileName + ":" + std::to_string(lineNumber) +
                     ": not \"name = value\" with a limit name (Vhi Vlo DIF Chi CLD Thi Ohi Olo) and 0 to 65535";
      return result;
    }
    result.overrides[static_cast<std::size_t>(*index)] = *value;
  }
  return result;
}

AlarmLimits resolveLimits(bool fromFile, const std::array<std::uint16_t, 8>& fileValues,
                          const LimitOverrides& overrides) {
  AlarmLimits limits{};
  for (std::size_t i = 0; i < limits.size(); ++i) {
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
