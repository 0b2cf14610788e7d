#pragma once
// The alarm limits a report uses: the data file's "A" line, then the
// overrides of a limits file (lines "name = value", the names of the "A"
// line, in its units).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/report_model.h"

namespace torvix::report {

using LimitOverrides = std::array<std::optional<std::uint32_t>, 8>;

struct LimitsFileResult {
  LimitOverrides overrides{};
  std::string error;  // empty when every line was good
};

// Parses the text of a limits file. Blank lines and lines starting with '#'
// are skipped; any other line must be "name = value" with a whole number
// from 0 to 65535. The error names the file and the line.
LimitsFileResult parseLimitsText(std::string_view text, const std::string& fileName);

// The limits of a file (`fromFile` is false when it has no "A" line), then
// the overrides on top.
AlarmLimits resolveLimits(bool fromFile, const std::array<std::uint16_t, 8>& fileValues,
                          const LimitOverrides& overrides);

const char* sourceText(LimitSource source);

}  // namespace torvix::report
