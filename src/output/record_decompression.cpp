// Applies one data record to the running channel values: the value bytes
// become changes (pass 1), the changes are signed and added, zero changes
// mark a value as not available, and the exhaust spreads are recomputed
// (pass 2). Runs once per record, so it allocates nothing.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "output/channel_table.h"
#include "shell/errors.h"
#include "shell/program.h"

namespace torvix {

namespace {

constexpr ErrorLocation kDeltaOverflow = 4001;
constexpr ErrorLocation kValueOverflow = 4002;
constexpr ErrorLocation kSpreadOverflow = 4003;

bool bitIsSet(std::uint8_t maskByte, std::uint8_t maskBit, const std::uint8_t* masks, std::uint8_t maskCount) {
  if (maskByte >= maskCount || maskBit > 7) return false;  // 255: a row without a bit
  return (masks[maskByte] >> maskBit) & 1u;
}

bool takesLowByte(std::uint8_t kind) { return kind <= 19 || kind == 26; }
bool takesHighByte(std::uint8_t kind) { return kind == 20 || kind == 21; }

// Stores `wide` when it fits the 32-bit field; otherwise the field keeps its
// value and the overflow goes to the error handler.
void storeChecked(Program& program, std::int32_t& field, std::int64_t wide, ErrorLocation location) {
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
    handleError(program, ErrorCode::NumericOverflow, location);
    return;
  }
  field = static_cast<std::int32_t>(wide);
}

// The spread of an exhaust group, from the single-precision extremes.
void storeSpread(Program& program, std::int32_t& field, float low, float high) {
  const float spread = high - low;
  if (!(spread > 0.0f)) {
    field = 0;
    return;
  }
  // 2^31 is the first float that no 32-bit value holds.
  if (spread >= 2147483648.0f) {
    handleError(program, ErrorCode::NumericOverflow, kSpreadOverflow);
    return;
  }
  field = static_cast<std::int32_t>(spread);
}

}  // namespace

void decodeRecord(Program& program) {
  const DataRecord& record = program.decoder.record;
  const ChannelTable& table = program.output.table;
  auto& columns = program.output.outputColumns;
  const std::uint8_t* valueMasks = record.valueMasks.data();
  const std::uint8_t* signMasks = record.signMasks.data();
  constexpr auto kValueMaskCount = static_cast<std::uint8_t>(std::tuple_size_v<decltype(record.valueMasks)>);
  constexpr auto kSignMaskCount = static_cast<std::uint8_t>(std::tuple_size_v<decltype(record.signMasks)>);
  const std::uint8_t rowCount = std::min<std::uint8_t>(table.rowCount, kMaxChannelRows);

  // Pass 1: every set bit takes the next value byte, in row order, whether
  // or not its row feeds a present column.
  std::size_t next = 0;
  for (std::uint8_t r = 0; r < rowCount; ++r) {
    const ChannelRow& row = table.rows[r];
    if (!bitIsSet(row.maskByte, row.maskBit, valueMasks, kValueMaskCount)) continue;
    if (next >= record.valueBytes.size()) break;
    const std::uint8_t byte = record.valueBytes[next++];
    if (row.column >= kOutputColumnCount) continue;
    OutputColumn& column = columns[row.column];
    if (!column.isPresent) continue;
    if (takesLowByte(row.kind)) {
      column.delta = byte;
    } else if (takesHighByte(row.kind)) {
      // A high byte without its low byte in the same record is added to a
      // stale change that is never applied; it must still not overflow.
      storeChecked(program, column.delta, std::int64_t{column.delta} + 256 * std::int64_t{byte}, kDeltaOverflow);
    }
  }

  // Pass 2: signs, not-available marks, running values and the spreads.
  float lowA = 9999.0f, highA = -40.0f, lowB = 9999.0f, highB = -40.0f;
  for (std::uint8_t r = 0; r < rowCount; ++r) {
    const ChannelRow& row = table.rows[r];
    if (row.column >= kOutputColumnCount) continue;
    OutputColumn& column = columns[row.column];
    if (!column.isPresent) continue;
    column.code = row.code;
    if (takesLowByte(row.kind)) {
      if (bitIsSet(row.maskByte, row.maskBit, valueMasks, kValueMaskCount)) {
        if (bitIsSet(row.maskByte, row.maskBit, signMasks, kSignMaskCount)) {
          storeChecked(program, column.delta, -std::int64_t{column.delta}, kDeltaOverflow);
        }
        if (column.delta == 0) {
          column.isNotAvailable = true;
        } else {
          column.isNotAvailable = false;
          storeChecked(program, column.value, std::int64_t{column.value} + column.delta, kValueOverflow);
        }
      }
      if (!column.isNotAvailable) {
        const auto value = static_cast<float>(column.value);
        if (row.kind == 0) {
          lowA = std::min(lowA, value);
          highA = std::max(highA, value);
        } else if (row.kind == 1) {
          lowB = std::min(lowB, value);
          highB = std::max(highB, value);
        }
      }
    } else if (row.kind == 22) {
      storeSpread(program, column.value, lowA, highA);
    } else if (row.kind == 23) {
      storeSpread(program, column.value, lowB, highB);
    }
  }
}

}  // namespace torvix
