#pragma once
// What the record decoder derives from the active channel table and the
// present columns, so that a record costs a walk over its set bits and the
// exhaust columns rather than over the whole table. Loading a table and
// setting up a flight's columns mark it stale; the next record rebuilds it.
#include <array>
#include <cstdint>

namespace torvix {

struct DecodePlan {
  enum class Op : std::uint8_t {
    None,      // the bit takes a value byte that feeds nothing
    LowByte,   // the byte is the column's change
    HighByte,  // 256 x the byte is added to the column's change
  };
  struct BitStep {
    Op op = Op::None;
    std::uint8_t column = 0;
  };

  bool valid = false;
  // Per mask bit (mask byte x 8 + bit): what its value byte does.
  std::array<BitStep, 64> bits{};
  std::uint64_t lowByteBits = 0;  // the bits whose step is LowByte
  // Present exhaust columns of the two spread groups, and the spread columns.
  std::array<std::uint8_t, 64> groupA{}, groupB{};
  std::uint8_t groupACount = 0, groupBCount = 0;
  std::array<std::uint8_t, 4> spreadA{}, spreadB{};
  std::uint8_t spreadACount = 0, spreadBCount = 0;
};

}  // namespace torvix
