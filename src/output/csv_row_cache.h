#pragma once
// The CSV row writer's reused row: the columns' text is built once for a
// set of channel values and then written for every row that shows them,
// with only the time of day changed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace torvix {

inline constexpr int kCsvColumnCount = 50;

struct CsvRowCache {
  std::string text;             // quote, time, quote, the columns, line end; grown once
  std::size_t length = 0;       // bytes of text in use
  std::size_t timeOffset = 0;   // where the 8 time characters start
  bool valid = false;
  // What the columns' text was built from.
  std::array<std::int32_t, kCsvColumnCount> values{};
  std::array<std::uint16_t, kCsvColumnCount> states{};  // present, not available, code
  std::uint8_t fuelFlowTenths = 0;
};

}  // namespace torvix
