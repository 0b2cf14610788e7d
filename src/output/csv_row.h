#pragma once
// The CSV row writer's reused row. It is laid out from the present columns
// and their codes once per flight (again should the columns be set up anew
// or the fuel unit change). Each cell keeps its text, separator included,
// in a slot of its own and remembers the value the text shows: a new record
// formats only the cells it changed. A changed text of the same width is
// copied into the row in place; only a change of width puts the row
// together again from the slots, by fixed-size copies. A row whose values
// did not change at all is written again with only the time of day changed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvix {

enum class CellFormat : std::uint8_t { Number, Tenths, Mark };

// Room for a cell's text: a separator and the longest value text.
inline constexpr std::size_t kCellRoom = 32;

// One present column's cell: its text, what the text shows, where its
// value comes from and how it is written.
struct CsvCell {
  std::array<char, kCellRoom> text{};
  std::uint8_t length = 0;  // bytes of the text (0: the column is no longer present)
  std::uint8_t column = 0;  // index into OutputState::outputColumns
  std::uint16_t offset = 0;  // where the text starts in the row, once put together
  CellFormat format = CellFormat::Number;  // from the column's code and the fuel unit
  std::uint64_t shown = 0;  // the column state the text shows, while the row's shownKnown
};

inline constexpr std::uint8_t kNoCell = 0xFF;

// Up to 8 bytes of cell text in a word, the first byte lowest.
struct PackedCellText {
  std::uint64_t bytes = 0;
  unsigned length = 0;
};

struct CsvRow {
  std::string text;             // sized once per flight for the longest row
  std::size_t length = 0;       // bytes of the row, line end included
  std::size_t timeOffset = 0;   // where the 8 time characters start
  std::size_t cellsOffset = 0;  // where the first cell's text goes
  std::vector<CsvCell> cells;   // the present columns, in order
  std::array<std::uint8_t, 64> cellOfColumn{};  // index into cells, or kNoCell
  // The separator and the fixed fragments as packed text, when the cells can
  // be packed on this machine (the common, short values then are).
  bool packable = false;
  PackedCellText packedSeparator, packedNA, packedS, packedEmpty;
  bool laidOut = false;
  std::uint64_t columnsVersion = 0;  // OutputState::columnsVersion of the layout
  std::uint8_t fuelFlowTenths = 0;  // the fuel unit the cells' formats follow
  bool assembled = false;       // text holds every cell's text at its offset
  bool shownKnown = false;      // every cell's `shown` is up to date
  bool valid = false;           // text holds the values of `valuesVersion`
  std::uint64_t valuesVersion = 0;
};

}  // namespace torvix
