#pragma once
// The alarm limits a report uses: the data file's "A" line, then the
// overrides of a limits file (lines "name = value", the names of the "A"
// line, in the units the page shows: Vhi and Vlo in volts, temperatures in
// the file's unit). Inside, Vhi and Vlo stay in tenths of a volt as the
// "A" line holds them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/report_model.h"

namespace torvix::report {

// A limits file's values: the "A" line's limits by index, and the findings'
// thresholds beside them.
struct LimitOverrides : std::array<std::optional<std::uint32_t>, 8> {
  FindingOverrides findings{};
};

struct LimitsFileResult {
  LimitOverrides overrides{};
  std::string error;  // empty when every line was good
};

// Parses the text of a limits file. Blank lines and lines starting with '#'
// are skipped; any other line must be "name = value": for Vhi and Vlo volts
// from 0 to 99.9 with one decimal at most ("12.5", "12.5 V"), for the others
// of the "A" line a whole number from 0 to 65535, for the findings'
// thresholds (kFindingLimitNames) a number from 0 to 65535 with at most two
// decimals ("13.2"). The error names the file and the line.
LimitsFileResult parseLimitsText(std::string_view text, const std::string& fileName);

// The limits of a file (`fromFile` is false when it has no "A" line), then
// the overrides on top.
AlarmLimits resolveLimits(bool fromFile, const std::array<std::uint16_t, 8>& fileValues,
                          const LimitOverrides& overrides);

const char* sourceText(LimitSource source);

// The index of a limit by its name ("Chi" -> Chi).
std::optional<int> limitIndexOf(std::string_view name);
// 10 for the limits held in tenths (Vhi, Vlo), else 1.
int limitDivisor(int index);
// "V", "°F", "°C/min": the unit a limit is shown in.
std::string unitOfLimit(int index, std::string_view engineTempUnit);

}  // namespace torvix::report
