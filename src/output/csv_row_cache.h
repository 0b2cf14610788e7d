#pragma once
// The CSV row writer's reused row. Rows differ from the one before in a few
// columns at most, so the row text is kept and only the cells whose value
// changed are formatted again: in place when the new text has the old
// length, else the row is put together anew from the old and new cells.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace torvix {

inline constexpr int kCsvColumnCount = 50;
inline constexpr std::size_t kCsvCellRoom = 24;  // a number's text: at most 12 characters

struct CsvRowCache {
  std::array<std::string, 2> buffers;  // the row and a spare to assemble into; grown once
  int current = 0;                     // index of the buffer holding the row
  std::size_t length = 0;              // bytes of the row, line end included
  std::size_t timeOffset = 0;          // where the 8 time characters start
  bool valid = false;
  std::uint8_t fuelFlowTenths = 0;
  // Per column: what its cell was built from and where it sits in the row.
  std::array<std::int32_t, kCsvColumnCount> values{};
  std::array<std::uint16_t, kCsvColumnCount> states{};  // present, not available, code
  std::array<std::uint16_t, kCsvColumnCount> cellOffset{};
  std::array<std::uint16_t, kCsvColumnCount> cellLength{};
  // New cell texts waiting for the row to be put together.
  std::array<std::array<char, kCsvCellRoom>, kCsvColumnCount> scratch{};
  std::array<const char*, kCsvColumnCount> pendingText{};
  std::array<std::uint16_t, kCsvColumnCount> pendingLength{};
};

}  // namespace torvix
