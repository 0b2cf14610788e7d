// Applies one data record to the running channel values: the value bytes
// become changes (pass 1), the changes are signed and added, zero changes
// mark a value as not available (pass 2), and the exhaust spreads are
// recomputed. A record without high bytes needs no second pass: each change
// is applied as its byte is read. Runs once per record, so it allocates
// nothing and walks a plan derived from the table instead of the whole table.
//
// Both tables list their 64 bit positions in bit order (row r is mask byte
// r / 8, bit r % 8) and every column has one low-byte row at most, so
// walking the set bits in increasing order is walking the rows in order.
#include "output/record_decompression.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/errors.h"

namespace torvix {

namespace {

using Op = DecodePlan::Op;

// Mask byte i as bits 8i to 8i + 7. On a little-endian machine the bytes
// are read in the pieces the framing stored them in: a word read over
// freshly stored smaller pieces stalls the processor.
template <std::size_t N>
std::uint64_t maskBits(const std::array<std::uint8_t, N>& masks) {
  static_assert(N <= 8);
  std::uint64_t bits = 0;
  if constexpr (N == 8 && std::endian::native == std::endian::little) {
    std::memcpy(&bits, masks.data(), N);
  } else if constexpr (N == 6 && std::endian::native == std::endian::little) {
    // As the framing stores six bytes: four, then two.
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, masks.data(), sizeof low);
    std::memcpy(&high, masks.data() + 4, sizeof high);
    bits = low | std::uint64_t{high} << 32;
  } else {
    for (std::size_t i = 0; i < N; ++i) bits |= std::uint64_t{masks[i]} << (8 * i);
  }
  return bits;
}

void buildPlan(DecodePlan& plan, const ChannelTable& table,
               const std::array<OutputColumn, kOutputColumnCount>& columns) {
  plan = DecodePlan{};
  for (std::uint8_t r = 0; r < table.rowCount; ++r) {
    const ChannelRow& row = table.rows[r];
    const bool present = row.column < kOutputColumnCount && columns[row.column].isPresent;
    if (!present) continue;
    if (row.maskByte <= 7 && row.maskBit <= 7) {
      DecodePlan::BitStep& step = plan.bits[row.maskByte * 8 + row.maskBit];
      if (takesLowByte(row.kind)) {
        step = {Op::LowByte, row.column};
        plan.lowByteBits |= std::uint64_t{1} << (row.maskByte * 8 + row.maskBit);
      }
      if (takesHighByte(row.kind)) {
        step = {Op::HighByte, row.column};
        plan.lowByteBits &= ~(std::uint64_t{1} << (row.maskByte * 8 + row.maskBit));
      }
      if (row.kind == channel_kind::ExhaustGroupA) plan.groupA[plan.groupACount++] = row.column;
      if (row.kind == channel_kind::ExhaustGroupB) plan.groupB[plan.groupBCount++] = row.column;
    }
    if (row.kind == channel_kind::SpreadA && plan.spreadACount < plan.spreadA.size())
      plan.spreadA[plan.spreadACount++] = row.column;
    if (row.kind == channel_kind::SpreadB && plan.spreadBCount < plan.spreadB.size())
      plan.spreadB[plan.spreadBCount++] = row.column;
  }
  plan.valid = true;
}

// A numeric overflow is a failure the error handler lets pass with nothing
// shown: the field keeps its value and decoding goes on. So the record
// decoder needs no handler, and runs the same on a worker thread.
static_assert(!endsTheProgram(ErrorCode::NumericOverflow));

// Stores `wide` when it fits the 32-bit field; otherwise the field keeps its
// value (a numeric overflow).
void storeChecked(std::int32_t& field, std::int64_t wide) {
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) return;
  field = static_cast<std::int32_t>(wide);
}

// The sign, the not-available mark and the running value of a changed
// channel. Every change is stored, negated or not, so that the sign (as
// likely set as not) chooses a value rather than a branch.
inline void applyChange(OutputColumn& column, bool negative) {
  const std::int64_t delta = column.delta;
  storeChecked(column.delta, negative ? -delta : delta);
  if (column.delta == 0) {
    column.isNotAvailable = true;
  } else {
    column.isNotAvailable = false;
    storeChecked(column.value, std::int64_t{column.value} + column.delta);
  }
}

// The same for a change that is one value byte, as in a record of low bytes
// only: a byte's negation always fits, so only the sum is checked.
inline void applyByteChange(OutputColumn& column, std::uint8_t byte, bool negative) {
  const std::int32_t delta = negative ? -std::int32_t{byte} : std::int32_t{byte};
  column.delta = delta;
  column.isNotAvailable = delta == 0;
  if (delta != 0) storeChecked(column.value, std::int64_t{column.value} + delta);
}

// The spread of an exhaust group from its valid values, taken in single
// precision from the start values 9999 (low) and -40 (high). Values within
// 2^23 of zero are exact in single precision and so is their difference:
// then whole numbers give the same spread, without the conversions.
// Returns whether the field's value changed.
bool storeSpread(std::int32_t& field, const std::array<OutputColumn, kOutputColumnCount>& columns,
                 const std::uint8_t* group, std::uint8_t count) {
  const std::int32_t before = field;
  std::int32_t lowest = 9999, highest = -40;
  for (std::uint8_t i = 0; i < count; ++i) {
    const OutputColumn& column = columns[group[i]];
    if (column.isNotAvailable) continue;
    lowest = std::min(lowest, column.value);
    highest = std::max(highest, column.value);
  }
  constexpr std::int32_t kExact = 1 << 23;
  if (lowest > -kExact && highest < kExact) {
    field = std::max(highest - lowest, 0);
    return field != before;
  }
  const float spread = static_cast<float>(highest) - static_cast<float>(lowest);
  if (!(spread > 0.0f)) {
    field = 0;
    return field != before;
  }
  // 2^31 is the first float that no 32-bit value holds.
  if (spread >= 2147483648.0f) return false;  // a numeric overflow: the field keeps its value
  field = static_cast<std::int32_t>(spread);
  return field != before;
}

}  // namespace

void decodeRecord(OutputState& output, const DataRecord& record) {
  auto& columns = output.outputColumns;
  DecodePlan& plan = output.decodePlan;
  if (!plan.valid) buildPlan(plan, output.table, columns);
  ++output.valuesVersion;
  std::uint64_t changed = 0;  // the columns this record changes

  const std::uint64_t valueBits = maskBits(record.valueMasks);
  const std::uint64_t signBits = maskBits(record.signMasks);  // mask bytes 6 and 7 have no signs

  if ((valueBits & ~plan.lowByteBits) == 0) {
    // Only low bytes, the common record: each change is applied as its
    // byte is read (a column has one low-byte row at most).
    std::size_t next = 0;
    for (std::uint64_t bits = valueBits; bits != 0; bits &= bits - 1) {
      const int bit = std::countr_zero(bits);
      const std::uint8_t c = plan.bits[static_cast<std::size_t>(bit)].column;
      applyByteChange(columns[c], record.valueBytes[next++], (signBits >> bit) & 1u);
      changed |= std::uint64_t{1} << c;
    }
  } else {
    // Pass 1: every set bit takes the next value byte, whether or not its
    // row feeds a present column; high bytes come after every low byte.
    std::size_t next = 0;
    for (std::uint64_t bits = valueBits; bits != 0 && next < record.valueBytes.size(); bits &= bits - 1) {
      const DecodePlan::BitStep& step = plan.bits[static_cast<std::size_t>(std::countr_zero(bits))];
      const std::uint8_t byte = record.valueBytes[next++];
      OutputColumn& column = columns[step.column];
      if (step.op == Op::LowByte) {
        column.delta = byte;
      } else if (step.op == Op::HighByte) {
        // A high byte without its low byte in the same record is added to a
        // stale change that is never applied; it must still not overflow.
        storeChecked(column.delta, std::int64_t{column.delta} + 256 * std::int64_t{byte});
      }
    }
    // Pass 2: the changes of the low-byte rows.
    for (std::uint64_t bits = valueBits & plan.lowByteBits; bits != 0; bits &= bits - 1) {
      const int bit = std::countr_zero(bits);
      const std::uint8_t c = plan.bits[static_cast<std::size_t>(bit)].column;
      applyChange(columns[c], (signBits >> bit) & 1u);
      changed |= std::uint64_t{1} << c;
    }
  }
  // Then the spreads over every valid exhaust value; a spread counts as
  // changed only when its value did.
  for (std::uint8_t i = 0; i < plan.spreadACount; ++i) {
    changed |= storeSpread(columns[plan.spreadA[i]].value, columns, plan.groupA.data(), plan.groupACount)
                   ? std::uint64_t{1} << plan.spreadA[i]
                   : 0;
  }
  for (std::uint8_t i = 0; i < plan.spreadBCount; ++i) {
    changed |= storeSpread(columns[plan.spreadB[i]].value, columns, plan.groupB.data(), plan.groupBCount)
                   ? std::uint64_t{1} << plan.spreadB[i]
                   : 0;
  }
  output.changedColumns = changed;
  output.changesVersion = output.valuesVersion;
}

}  // namespace torvix
