#pragma once
// The CSV row writer's reused row: laid out from the present columns and
// their codes once per flight (again should the columns be set up anew or
// the fuel unit change), formatted again only when the values change, and written once
// per row with only the time of day changed when no value changed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvix {

enum class CellFormat : std::uint8_t { Number, Tenths, Mark };

// One present column's cell: where its value comes from and how it is written.
struct CsvCell {
  std::uint8_t column = 0;  // index into OutputState::outputColumns
  CellFormat format = CellFormat::Number;  // from the column's code and the fuel unit
};

struct CsvRow {
  std::string text;             // sized once per flight for the longest row
  std::size_t length = 0;       // bytes of the row, line end included
  std::size_t timeOffset = 0;   // where the 8 time characters start
  std::size_t cellsOffset = 0;  // where the first cell's separator goes
  std::vector<CsvCell> cells;   // the present columns, in order
  bool laidOut = false;
  std::uint64_t columnsVersion = 0;  // OutputState::columnsVersion of the layout
  std::uint8_t fuelFlowTenths = 0;  // the fuel unit the cells' formats follow
  bool valid = false;           // text holds the values of `valuesVersion`
  std::uint64_t valuesVersion = 0;
};

}  // namespace torvix
