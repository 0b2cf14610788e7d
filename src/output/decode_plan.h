#pragma once
// What the record decoder derives from the active channel table and the
// present columns, so that a record costs a walk over its set bits and the
// present rows rather than over the whole table. It is rebuilt whenever the
// table or the columns' presence differ from what it was built from.
#include <array>
#include <cstdint>

namespace torvix {

inline constexpr int kPlanMaxRows = 71;       // rows of a channel table
inline constexpr std::uint8_t kPlanNoBit = 64;  // a row without a mask bit

struct DecodePlan {
  enum Op : std::uint8_t { None, LowByte, HighByte, LowByteGroupA, LowByteGroupB, SpreadA, SpreadB };
  // A table row's code, kind, mask byte and bit packed in one word, and its column.
  struct RowKey {
    std::uint32_t head;
    std::uint8_t column;
    bool operator==(const RowKey&) const = default;
  };
  // A row that has a bit, in row order: the byte it takes feeds `column`.
  struct BitStep {
    std::uint8_t bit;
    std::uint8_t column;  // 255: takes a byte and feeds nothing
    Op op;
  };
  // A row of a present column, in row order.
  struct RowStep {
    std::uint8_t column;
    std::uint8_t code;
    std::uint8_t bit;  // kPlanNoBit when the row has none
    Op op;
  };

  bool valid = false;
  // What the plan was built from.
  std::uint8_t rowCount = 0;
  std::uint64_t presentColumns = 0;
  std::array<RowKey, kPlanMaxRows> rows{};

  std::array<BitStep, kPlanMaxRows> bitSteps{};
  std::uint8_t bitStepCount = 0;
  // The bit rows run in increasing bit order with one row per bit, so the
  // set bits can be walked directly; bitStepOf maps a bit to its step.
  bool bitsInRowOrder = false;
  std::array<std::uint8_t, 64> bitStepOf{};  // 255: no row has the bit
  std::array<RowStep, kPlanMaxRows> rowSteps{};
  std::uint8_t rowStepCount = 0;
};

}  // namespace torvix
