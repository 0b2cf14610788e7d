// Applies one data record to the running channel values: the value bytes
// become changes (pass 1), the changes are signed and added, zero changes
// mark a value as not available, and the exhaust spreads are recomputed
// (pass 2). Runs once per record, so it allocates nothing and walks a plan
// derived from the table instead of the whole table.
#include <algorithm>
#include <bit>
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
constexpr std::uint8_t kNoStep = 255;

using Op = DecodePlan::Op;

bool takesLowByte(std::uint8_t kind) { return kind <= 19 || kind == 26; }
bool takesHighByte(std::uint8_t kind) { return kind == 20 || kind == 21; }

std::uint8_t bitOf(const ChannelRow& row) {
  if (row.maskByte > 7 || row.maskBit > 7) return kPlanNoBit;  // 255: a row without a bit
  return static_cast<std::uint8_t>(row.maskByte * 8 + row.maskBit);
}

template <std::size_t N>
std::uint64_t maskBits(const std::array<std::uint8_t, N>& masks) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < N; ++i) bits |= std::uint64_t{masks[i]} << (8 * i);
  return bits;
}

DecodePlan::RowKey keyOf(const ChannelRow& row) {
  return {std::uint32_t{row.code} | std::uint32_t{row.kind} << 8 | std::uint32_t{row.maskByte} << 16 |
              std::uint32_t{row.maskBit} << 24,
          row.column};
}

bool planMatches(const DecodePlan& plan, const ChannelTable& table, std::uint8_t rowCount, std::uint64_t present) {
  if (!plan.valid || plan.rowCount != rowCount || plan.presentColumns != present) return false;
  for (std::uint8_t r = 0; r < rowCount; ++r) {
    if (!(plan.rows[r] == keyOf(table.rows[r]))) return false;
  }
  return true;
}

void buildPlan(DecodePlan& plan, const ChannelTable& table, std::uint8_t rowCount, std::uint64_t present) {
  plan = DecodePlan{};
  plan.rowCount = rowCount;
  plan.presentColumns = present;
  plan.bitStepOf.fill(kNoStep);
  plan.bitsInRowOrder = true;
  int lastBit = -1;
  for (std::uint8_t r = 0; r < rowCount; ++r) {
    const ChannelRow& row = table.rows[r];
    plan.rows[r] = keyOf(row);
    const std::uint8_t bit = bitOf(row);
    const bool columnPresent = row.column < kOutputColumnCount && ((present >> row.column) & 1u);
    if (bit != kPlanNoBit) {
      Op op = Op::None;
      if (columnPresent && takesLowByte(row.kind)) op = Op::LowByte;
      if (columnPresent && takesHighByte(row.kind)) op = Op::HighByte;
      if (bit <= lastBit) plan.bitsInRowOrder = false;
      lastBit = bit;
      plan.bitStepOf[bit] = plan.bitStepCount;
      plan.bitSteps[plan.bitStepCount++] = {bit, columnPresent ? row.column : kNoColumn, op};
    }
    if (columnPresent) {
      Op op = Op::None;
      if (takesLowByte(row.kind)) op = row.kind == 0 ? Op::LowByteGroupA : row.kind == 1 ? Op::LowByteGroupB : Op::LowByte;
      if (row.kind == 22) op = Op::SpreadA;
      if (row.kind == 23) op = Op::SpreadB;
      plan.rowSteps[plan.rowStepCount++] = {row.column, row.code, bit, op};
    }
  }
  plan.valid = true;
}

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

void takeByte(Program& program, OutputColumn& column, Op op, std::uint8_t byte) {
  if (op == Op::LowByte) {
    column.delta = byte;
  } else if (op == Op::HighByte) {
    // A high byte without its low byte in the same record is added to a
    // stale change that is never applied; it must still not overflow.
    storeChecked(program, column.delta, std::int64_t{column.delta} + 256 * std::int64_t{byte}, kDeltaOverflow);
  }
}

}  // namespace

void decodeRecord(Program& program) {
  const DataRecord& record = program.decoder.record;
  const ChannelTable& table = program.output.table;
  auto& columns = program.output.outputColumns;
  DecodePlan& plan = program.output.decodePlan;
  const std::uint8_t rowCount = std::min<std::uint8_t>(table.rowCount, kMaxChannelRows);

  std::uint64_t present = 0;
  for (int c = 0; c < kOutputColumnCount; ++c) present |= std::uint64_t{columns[c].isPresent} << c;
  if (!planMatches(plan, table, rowCount, present)) buildPlan(plan, table, rowCount, present);

  const std::uint64_t valueBits = maskBits(record.valueMasks);
  const std::uint64_t signBits = maskBits(record.signMasks);  // mask bytes 6 and 7 have no signs

  // Pass 1: every set bit takes the next value byte, in row order, whether
  // or not its row feeds a present column.
  std::size_t next = 0;
  if (plan.bitsInRowOrder) {
    for (std::uint64_t bits = valueBits; bits != 0 && next < record.valueBytes.size(); bits &= bits - 1) {
      const std::uint8_t step = plan.bitStepOf[static_cast<std::size_t>(std::countr_zero(bits))];
      if (step == kNoStep) continue;
      const DecodePlan::BitStep& s = plan.bitSteps[step];
      const std::uint8_t byte = record.valueBytes[next++];
      if (s.column != kNoColumn) takeByte(program, columns[s.column], s.op, byte);
    }
  } else {
    for (std::uint8_t i = 0; i < plan.bitStepCount && next < record.valueBytes.size(); ++i) {
      const DecodePlan::BitStep& s = plan.bitSteps[i];
      if (!((valueBits >> s.bit) & 1u)) continue;
      const std::uint8_t byte = record.valueBytes[next++];
      if (s.column != kNoColumn) takeByte(program, columns[s.column], s.op, byte);
    }
  }

  // Pass 2: signs, not-available marks, running values and the spreads.
  float lowA = 9999.0f, highA = -40.0f, lowB = 9999.0f, highB = -40.0f;
  for (std::uint8_t i = 0; i < plan.rowStepCount; ++i) {
    const DecodePlan::RowStep& s = plan.rowSteps[i];
    OutputColumn& column = columns[s.column];
    column.code = s.code;
    switch (s.op) {
      case Op::LowByte:
      case Op::LowByteGroupA:
      case Op::LowByteGroupB:
        if (s.bit != kPlanNoBit && ((valueBits >> s.bit) & 1u)) {
          if ((signBits >> s.bit) & 1u) storeChecked(program, column.delta, -std::int64_t{column.delta}, kDeltaOverflow);
          if (column.delta == 0) {
            column.isNotAvailable = true;
          } else {
            column.isNotAvailable = false;
            storeChecked(program, column.value, std::int64_t{column.value} + column.delta, kValueOverflow);
          }
        }
        if (!column.isNotAvailable && s.op != Op::LowByte) {
          const auto value = static_cast<float>(column.value);
          if (s.op == Op::LowByteGroupA) {
            lowA = std::min(lowA, value);
            highA = std::max(highA, value);
          } else {
            lowB = std::min(lowB, value);
            highB = std::max(highB, value);
          }
        }
        break;
      case Op::SpreadA: storeSpread(program, column.value, lowA, highA); break;
      case Op::SpreadB: storeSpread(program, column.value, lowB, highB); break;
      default: break;
    }
  }
}

}  // namespace torvix
