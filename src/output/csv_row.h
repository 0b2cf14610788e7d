#pragma once
// The CSV row writer's reused row: laid out from the present columns and
// their codes once per flight (again should a column come or go, or the fuel
// unit change), its cells' texts kept until what they show changes, and
// written once per row with only the time of day changed when no value
// changed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvix {

// Room for one cell's text with the separator before it; every cell is
// copied as this many bytes, so the row has that much to spare at its end.
inline constexpr std::size_t kCsvCellRoom = 32;

enum class CellFormat : std::uint8_t { Number, Tenths, Mark };

// A cell key no column has (see the row writer): not formatted yet.
inline constexpr std::uint64_t kNoCellKey = ~std::uint64_t{0};

// One present column's cell: the separator and the text of its value (or
// of "not available"), formatted again only when what it shows changes.
struct CsvCell {
  std::uint8_t column = 0;  // index into OutputState::outputColumns
  CellFormat format = CellFormat::Number;  // from the column's code and the fuel unit
  std::uint8_t length = 0;  // bytes of text in use, separator included
  std::uint64_t shown = kNoCellKey;  // the key of what the text shows
  std::array<char, kCsvCellRoom> text{};  // starts with the separator
};

struct CsvRow {
  std::string text;             // sized once per flight for the longest row
  std::size_t length = 0;       // bytes of the row, line end included
  std::size_t timeOffset = 0;   // where the 8 time characters start
  std::size_t cellsOffset = 0;  // where the first cell's separator goes
  std::vector<CsvCell> cells;   // the present columns, in order
  std::vector<std::uint8_t> absentColumns;  // the other columns (but TIME)
  bool laidOut = false;
  std::uint8_t fuelFlowTenths = 0;   // the fuel unit the cells' texts show
  bool valid = false;           // text holds the values of `valuesVersion`
  std::uint64_t valuesVersion = 0;
};

}  // namespace torvix
