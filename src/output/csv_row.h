#pragma once
// The CSV row writer's reused row: formatted once per call of the row
// writer (all rows of one call show the same values), then written once per
// row with only the time of day changed.
#include <cstddef>
#include <string>

namespace torvix {

struct CsvRow {
  std::string text;            // sized once per flight for the longest row
  std::size_t length = 0;      // bytes of the row, line end included
  std::size_t timeOffset = 0;  // where the 8 time characters start
};

}  // namespace torvix
