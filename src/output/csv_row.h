#pragma once
// The CSV row writer's reused row: formatted again only when the values
// change, then written once per row with only the time of day changed.
#include <cstddef>
#include <cstdint>
#include <string>

namespace torvix {

struct CsvRow {
  std::string text;            // sized once for the longest row
  std::size_t length = 0;      // bytes of the row, line end included
  std::size_t timeOffset = 0;  // where the 8 time characters start
  bool valid = false;          // text holds the values of `valuesVersion`
  std::uint64_t valuesVersion = 0;
};

}  // namespace torvix
