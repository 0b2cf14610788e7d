/*
 * Encodes flights, given row by row as absolute channel values, into a header and records that
 * hold only the changes between rows. ChannelTracker keeps the last value of the channels,
 * starting from the table's initial values, and turns a row into masks, signs and change bytes.
 * FlightEncoder folds runs of unchanged rows into repeat counts and appends the records to an
 * EncodedFlight, whose spans tell which bytes and rows a record covers. Rows must therefore come
 * in flight order, and finish() last, since it writes the rows still pending and moves the result
 * out. resolveRows runs the same tracker but keeps the states instead of the records.
 */
#include "sim/flight_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace torvix::sim {
namespace {

// A code with a bit of its own in channelFlags.
bool hasChannelBit(std::uint8_t code) { return code <= channel_code::LastFlagged; }
// A code every flight records: present even when no channelFlags bit is set.
bool isAlwaysPresent(std::uint8_t code) { return channelIsPresent(code, 0); }

std::string tableName(Engines engines) {
  return engines == Engines::Twin ? "twin-engine" : "single-engine";
}

// One settable channel of a table: its low-byte row and, when it has one,
// its high-byte row.
struct Channel {
  std::string_view label;
  int lowRow = -1;
  // -1 when no high-byte row has the label; one change of the channel is then limited to 255.
  int highRow = -1;
  std::uint8_t code = 0;
  std::int16_t initialValue = 0;
};

// Works in two passes, so a high-byte row finds its channel wherever it stands in the table. Rows
// without a mask bit, a name or a low byte make no channel, and findPresent refuses their labels.
std::vector<Channel> channelsOf(Engines engines) {
  std::vector<Channel> channels;
  const auto rows = tableRows(engines);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const ChannelRow& row = rows[r];
    if (row.maskByte == kNoBit || row.channel.name.empty() || !takesLowByte(row.kind)) continue;
    channels.push_back({row.channel.name, r, -1, row.code, row.initialValue});
  }
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const ChannelRow& row = rows[r];
    if (!takesHighByte(row.kind)) continue;
    for (Channel& c : channels) {
      if (c.label == row.channel.name) c.highRow = r;
    }
  }
  return channels;
}

// A label of up to 8 bytes as one number that orders as the labels do, so
// that a row's labels are found by comparing numbers; 0 for a longer one.
std::uint64_t labelKey(std::string_view label) {
  if (label.empty() || label.size() > 8) return 0;
  std::uint64_t key = 0;
  // Bytes fill the number from the top and missing ones count as 0: "AB" gives 0x4142000000000000,
  // which sorts before "ABC" and "AC".
  for (std::size_t i = 0; i < 8; ++i) key = key << 8 | (i < label.size() ? static_cast<unsigned char>(label[i]) : 0u);
  return key;
}

// The running state of every channel of a flight, advanced row by row
// exactly as a decoder applies the records.
class ChannelTracker {
 public:
  ChannelTracker(Engines engines, std::uint32_t channelFlags)
      : engines_(engines), channelFlags_(channelFlags), channels_(channelsOf(engines)) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
      states_.push_back({channels_[i].initialValue, false});
      if (channelIsPresent(channels_[i].code, channelFlags_)) present_.push_back({labelKey(channels_[i].label), i});
    }
    // findPresent searches this list by halves, so it must be in key order.
    std::sort(present_.begin(), present_.end());
  }

  // Applies one row; returns the record that carries its changes (masks,
  // signs, value bytes; no repeat count yet) and whether it changes anything.
  // `row`: a Row, or RowEntries in the order of their labels.
  template <typename Entries>
  bool applyRow(const Entries& row, std::size_t rowIndex, DataRecord& record) {
    // Bytes are gathered by table row because labels come in their own order while value bytes
    // must leave in table order. The two bit sets hold one bit per table row, so a settable row's
    // index must stay below 64.
    std::array<std::uint8_t, 64> byteOfRow{};
    std::uint64_t setBits = 0;
    std::uint64_t signBits = 0;
    for (const auto& [label, reading] : row) {
      const std::size_t i = findPresent(label, rowIndex);
      const Channel& channel = channels_[i];
      // States advance label by label, so after a throw the tracker may stand in the middle of a
      // row and must not be used further.
      ChannelState& state = states_[i];
      if (!reading) {
        if (state.notAvailable) continue;
        // The old value stays, because the next change counts from it: 300, not available, 310 is
        // written as a change of +10.
        state.notAvailable = true;
        setBits |= 1ull << channel.lowRow;  // a set bit with change 0
        continue;
      }
      // Taken in 64 bits, as the difference of two 32-bit values may not fit in 32.
      const std::int64_t change = std::int64_t{*reading} - state.value;
      if (change == 0) {
        if (state.notAvailable) {
          fail(rowIndex, label,
               "leaves \"not available\" with a change of 0 (it still holds " +
                   std::to_string(state.value) + "), which reads as \"not available\" again");
        }
        continue;
      }
      const std::int64_t magnitude = std::llabs(change);
      if (magnitude > 65535) {
        fail(rowIndex, label,
             "changes by " + std::to_string(change) + ", more than a 16-bit change can carry");
      }
      if (magnitude > 255 && channel.highRow < 0) {
        fail(rowIndex, label,
             "changes by " + std::to_string(change) + " (from " + std::to_string(state.value) +
                 " to " + std::to_string(*reading) +
                 "), more than 255, and the channel has no high byte");
      }
      // A change of -300 has magnitude 300: low byte 44, high byte 1, and the sign set once, on
      // the low row. The low row's bit is set even when its byte is 0, as for +256.
      setBits |= 1ull << channel.lowRow;
      byteOfRow[channel.lowRow] = static_cast<std::uint8_t>(magnitude & 0xFF);
      if (change < 0) signBits |= 1ull << channel.lowRow;
      if (magnitude > 255) {
        setBits |= 1ull << channel.highRow;
        byteOfRow[channel.highRow] = static_cast<std::uint8_t>(magnitude >> 8);
      }
      state.value = *reading;
      state.notAvailable = false;
    }

    record = DataRecord{};
    const auto rows = tableRows(engines_);
    // Going up through the table rows fixes the order of the value bytes. The count rises with
    // every bit set, and appendRecordBytes later compares it with the masks.
    for (int r = 0; r < 64; ++r) {
      if (((setBits >> r) & 1u) == 0) continue;
      const ChannelRow& tableRow = rows[r];
      record.valueMasks[tableRow.maskByte] |= static_cast<std::uint8_t>(1u << tableRow.maskBit);
      if ((signBits >> r) & 1u) {
        // There are only six sign masks, so a low-byte row that takes a negative change must have
        // a mask byte from 0 to 5.
        record.signMasks[tableRow.maskByte] |= static_cast<std::uint8_t>(1u << tableRow.maskBit);
      }
      record.valueBytes[record.valueByteCount++] = byteOfRow[r];
    }
    // Bit i tells that value mask i is written; for i below 6 it brings sign mask i along, even
    // when that is 0.
    for (int i = 0; i < 8; ++i) {
      if (record.valueMasks[i] != 0) record.decodeFlags |= static_cast<std::uint8_t>(1u << i);
    }
    record.decodeFlagsCopy = record.decodeFlags;
    return setBits != 0;
  }

  // Names all channels the flight records, also those the last row left out, since these keep
  // their earlier state.
  std::map<std::string, ChannelState, std::less<>> snapshot() const {
    std::map<std::string, ChannelState, std::less<>> out;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
      if (channelIsPresent(channels_[i].code, channelFlags_)) {
        out.emplace(std::string(channels_[i].label), states_[i]);
      }
    }
    return out;
  }

 private:
  [[noreturn]] static void fail(std::size_t rowIndex, std::string_view label,
                                const std::string& what) {
    throw EncodeError("row " + std::to_string(rowIndex) + ": " + std::string(label) + " " + what);
  }

  // The channel of a label the flight records, found by its label; every
  // other label fails with the reason.
  std::size_t findPresent(std::string_view label, std::size_t rowIndex) const {
    const std::uint64_t key = labelKey(label);
    // Index 0 is the lowest partner a key can have, so the search cannot step past an entry with
    // that key.
    const auto found = std::lower_bound(present_.begin(), present_.end(), std::pair<std::uint64_t, std::size_t>{key, 0});
    if (key != 0 && found != present_.end() && found->first == key) return found->second;
    // Labels longer than 8 bytes, which have no key, are found by this loop. For the rest it looks
    // for the most exact reason to fail: flag bit clear, no column, derived by the decoder, or
    // unknown to the table.
    for (std::size_t i = 0; i < channels_.size(); ++i) {
      if (channels_[i].label != label) continue;
      const std::uint8_t code = channels_[i].code;
      if (channelIsPresent(code, channelFlags_)) return i;
      if (hasChannelBit(code)) {
        fail(rowIndex, label,
             "is not recorded in this flight: bit " + std::to_string(code) +
                 " of channelFlags is clear");
      }
      fail(rowIndex, label, "never gets a column in the " + tableName(engines_) + " table");
    }
    for (const ChannelRow& row : tableRows(engines_)) {
      if (row.channel.name == label) {
        fail(rowIndex, label, "is not a recorded channel (the decoder derives it)");
      }
    }
    fail(rowIndex, label, "is not a channel of the " + tableName(engines_) + " table");
  }

  Engines engines_;
  std::uint32_t channelFlags_;
  std::vector<Channel> channels_;
  std::vector<ChannelState> states_;
  std::vector<std::pair<std::uint64_t, std::size_t>> present_;  // by labelKey
};

// The limits are the widths of the packed date and time fields, not a calendar check: month 0 or
// 15 passes. Seconds are stored halved, so they must be even, and 62 gives 31, the most that 5
// bits hold.
void checkHeaderFields(const FlightHeader& h) {
  auto require = [](bool ok, const std::string& what) {
    if (!ok) throw EncodeError("flight header: " + what);
  };
  require(h.month <= 15, "month " + std::to_string(h.month) + " does not fit 4 bits");
  require(h.day <= 31, "day " + std::to_string(h.day) + " does not fit 5 bits");
  require(h.year <= 127, "year " + std::to_string(h.year) + " does not fit 7 bits");
  require(h.hour <= 31, "hour " + std::to_string(h.hour) + " does not fit 5 bits");
  require(h.minute <= 63, "minute " + std::to_string(h.minute) + " does not fit 6 bits");
  require(h.second % 2 == 0 && h.second <= 62,
          "second " + std::to_string(h.second) + " is not an even number from 0 to 62");
}

void putWord(std::uint8_t* at, std::uint16_t word) {
  at[0] = static_cast<std::uint8_t>(word >> 8);
  at[1] = static_cast<std::uint8_t>(word & 0xFF);
}

// Takes 4 bytes when written (two flag bytes, the repeat count, the checksum) and stands for
// repeatCount + 1 rows without a change.
DataRecord emptyRecord(std::uint8_t repeatCount) {
  DataRecord record{};
  record.repeatCount = repeatCount;
  return record;
}

}  // namespace

std::span<const ChannelRow> tableRows(Engines engines) {
  if (engines == Engines::Twin) {
    // The table's last entry is left out of the span for both engines, so loops over it do not
    // meet that entry.
    return std::span<const ChannelRow>(kTwinEngineRows).first(kTwinEngineRows.size() - 1);
  }
  return std::span<const ChannelRow>(kSingleEngineRows).first(kSingleEngineRows.size() - 1);
}

FlightHeader makeHeader(std::uint16_t flightNumber, std::uint32_t channelFlags) {
  FlightHeader h{};
  h.flightNumber = flightNumber;
  // The Fahrenheit bit is added whatever the argument holds; a caller who wants it clear must
  // clear it in the returned header.
  h.channelFlags = channelFlags | kEngineFahrenheitBit;
  h.unitFlags = kOatFahrenheitBit;
  h.interval = 6;
  h.month = 8;
  h.day = 15;
  h.year = 18;
  h.hour = 11;
  h.minute = 16;
  h.second = 58;
  return h;
}

std::uint32_t channelFlagsFor(std::initializer_list<std::string_view> labels, Engines engines,
                              bool engineFahrenheit) {
  std::uint32_t flags = engineFahrenheit ? kEngineFahrenheitBit : 0;
  for (std::string_view label : labels) {
    bool found = false;
    // The loop does not stop at a match, so when rows of one name have different codes, the bits
    // of all of them are set. A channel that is always present counts as found but adds no bit.
    for (const ChannelRow& row : tableRows(engines)) {
      if (row.channel.name != label) continue;
      if (hasChannelBit(row.code)) {
        flags |= 1u << row.code;
        found = true;
      } else if (isAlwaysPresent(row.code)) {
        found = true;
      }
    }
    if (!found) {
      throw EncodeError("no channelFlags bit brings " + std::string(label) + " in the " +
                        tableName(engines) + " table");
    }
  }
  return flags;
}

std::array<std::uint8_t, 15> flightHeaderBytes(const FlightHeader& h) {
  checkHeaderFields(h);
  std::array<std::uint8_t, 15> b{};
  putWord(&b[0], h.flightNumber);
  // The low word goes first, though each word is big-endian: 0x12345678 is written as 56 78 12 34.
  putWord(&b[2], static_cast<std::uint16_t>(h.channelFlags & 0xFFFF));
  putWord(&b[4], static_cast<std::uint16_t>(h.channelFlags >> 16));
  b[6] = h.spare;
  b[7] = h.unitFlags;
  putWord(&b[8], h.interval);
  // Day in bits 0 to 4, month in 5 to 8, year from 9 up: day 15, month 8, year 18 give 0x250F. The
  // time below is packed alike, and 11:16:58 gives 0x5A1D.
  putWord(&b[10], static_cast<std::uint16_t>(h.day | (h.month << 5) | (h.year << 9)));
  putWord(&b[12], static_cast<std::uint16_t>((h.second / 2) | (h.minute << 5) | (h.hour << 11)));
  std::uint8_t x = 0;
  for (int i = 0; i < 14; ++i) x ^= b[i];
  // The header's checksum field is a deviation: 0 writes the right checksum, another value puts it
  // off by that XOR.
  b[14] = static_cast<std::uint8_t>(x ^ h.checksum);
  return b;
}

DataRecord rawRecord(std::uint8_t repeatCount, const std::array<std::uint8_t, 8>& valueMasks,
                     const std::array<std::uint8_t, 6>& signMasks,
                     std::span<const std::uint8_t> valueBytes) {
  DataRecord record{};
  record.repeatCount = repeatCount;
  record.valueMasks = valueMasks;
  record.signMasks = signMasks;
  int bits = 0;
  for (int i = 0; i < 8; ++i) {
    // A mask byte with only sign bits must be flagged too, as appendRecordBytes writes a sign mask
    // only under its flag. The tracker never makes such a record; a caller of rawRecord can.
    const bool carried = valueMasks[i] != 0 || (i < 6 && signMasks[i] != 0);
    if (carried) record.decodeFlags |= static_cast<std::uint8_t>(1u << i);
    bits += std::popcount(valueMasks[i]);
  }
  if (valueBytes.size() != static_cast<std::size_t>(bits)) {
    throw EncodeError("raw record: " + std::to_string(valueBytes.size()) +
                      " value bytes for " + std::to_string(bits) + " set mask bits");
  }
  std::copy(valueBytes.begin(), valueBytes.end(), record.valueBytes.begin());
  record.valueByteCount = static_cast<std::uint8_t>(bits);
  record.decodeFlagsCopy = record.decodeFlags;
  return record;
}

namespace {

// Appends the record's bytes to `out`.
void appendRecordBytes(std::vector<std::uint8_t>& out, const DataRecord& record) {
  // `out` may already hold a whole flight, and the checksum must cover this record alone.
  const std::size_t start = out.size();
  out.insert(out.end(), {record.decodeFlags, record.decodeFlagsCopy, record.repeatCount});
  int carriedBits = 0;
  for (int i = 0; i < 8; ++i) {
    if ((record.decodeFlags >> i) & 1u) {
      out.push_back(record.valueMasks[i]);
      carriedBits += std::popcount(record.valueMasks[i]);
    }
  }
  for (int i = 0; i < 6; ++i) {
    if ((record.decodeFlags >> i) & 1u) out.push_back(record.signMasks[i]);
  }
  // Catches a record whose masks, flags or count were changed by hand and no longer agree; a
  // reader takes the number of value bytes from the masks.
  if (carriedBits != record.valueByteCount) {
    throw EncodeError("record: valueByteCount " + std::to_string(record.valueByteCount) +
                      " but the carried masks have " + std::to_string(carriedBits) +
                      " set bits");
  }
  out.insert(out.end(), record.valueBytes.begin(),
             record.valueBytes.begin() + record.valueByteCount);
  std::uint8_t x = 0;
  for (std::size_t i = start; i < out.size(); ++i) x ^= out[i];
  // An empty record with repeat count 255 comes out as 00 00 FF FF.
  out.push_back(static_cast<std::uint8_t>(x ^ record.checksum));
}

}  // namespace

std::vector<std::uint8_t> recordBytes(const DataRecord& record) {
  std::vector<std::uint8_t> out;
  appendRecordBytes(out, record);
  return out;
}

void appendRecord(EncodedFlight& flight, const DataRecord& record) {
  RecordSpan span;
  span.offset = flight.bytes.size();
  appendRecordBytes(flight.bytes, record);
  span.size = flight.bytes.size() - span.offset;
  span.firstRow = flight.rowCount;
  // The repeated rows come first and the record's own row last: with 5 rows so far, a repeat count
  // of 2 covers rows 5 to 7.
  span.rowCount = std::size_t{record.repeatCount} + 1;
  flight.records.push_back(span);
  flight.rowCount += span.rowCount;
}

struct FlightEncoder::State {
  State(Engines engines, const FlightHeader& header, bool compress)
      : tracker(engines, header.channelFlags), compressRepeats(compress) {
    // The header is written on construction, so record offsets count from the start of the flight
    // and the first one is 15.
    const auto bytes = flightHeaderBytes(header);
    out.bytes.assign(bytes.begin(), bytes.end());
  }
  ChannelTracker tracker;
  bool compressRepeats;
  EncodedFlight out;
  std::size_t rows = 0;
  std::size_t pendingRepeats = 0;  // identical rows not yet written
};

FlightEncoder::FlightEncoder(Engines engines, const FlightHeader& header, bool compressRepeats)
    : state_(std::make_unique<State>(engines, header, compressRepeats)) {}

// Defaulted at this point because unique_ptr needs the complete State to destroy it.
FlightEncoder::~FlightEncoder() = default;

void FlightEncoder::addRow(const Row& row) { addRowOf(row); }
void FlightEncoder::addRow(std::span<const RowEntry> row) { addRowOf(row); }

// An unchanged row is only counted; the next changed row carries the count. Rows A, A, A, B,
// compressed, give a record for A with count 0 and one for B with count 2.
template <typename Entries>
void FlightEncoder::addRowOf(const Entries& row) {
  State& s = *state_;
  DataRecord record;
  const std::size_t index = s.rows++;
  const bool changes = s.tracker.applyRow(row, index, record);
  // The first row gets a record even when it matches the initial values, as there is no earlier
  // row to repeat. Without compression each unchanged row becomes an empty record of its own.
  if (!changes && index > 0 && s.compressRepeats) {
    ++s.pendingRepeats;
    return;
  }
  // A repeat count holds at most 255; longer runs go into empty records
  // of 256 rows each.
  while (s.pendingRepeats > 255) {
    appendRecord(s.out, emptyRecord(255));
    s.pendingRepeats -= 256;
  }
  // At most 255 are left by now: 300 unchanged rows before a change give one empty record for 256
  // of them and a count of 44 in this one.
  record.repeatCount = static_cast<std::uint8_t>(s.pendingRepeats);
  s.pendingRepeats = 0;
  appendRecord(s.out, record);
}

EncodedFlight FlightEncoder::finish(const std::vector<std::size_t>& badRecordChecksums) {
  State& s = *state_;
  while (s.pendingRepeats > 0) {
    // No changed row follows to carry these, so empty records cover them, each counting itself as
    // a row: 300 rows become counts 255 and 43.
    const std::size_t rows = std::min<std::size_t>(s.pendingRepeats, 256);
    appendRecord(s.out, emptyRecord(static_cast<std::uint8_t>(rows - 1)));
    s.pendingRepeats -= rows;
  }
  // Indices count the records as written, including the empty ones just added, so this must follow
  // the loop above.
  for (std::size_t index : badRecordChecksums) {
    if (index >= s.out.records.size()) {
      throw EncodeError("bad checksum asked for record " + std::to_string(index) + " of " +
                        std::to_string(s.out.records.size()));
    }
    const RecordSpan& span = s.out.records[index];
    // The record's last byte is its checksum. Naming an index twice would flip the bit back.
    s.out.bytes[span.offset + span.size - 1] ^= 0x01;
  }
  // The encoder gives its bytes away, so it must take no more rows after this.
  return std::move(s.out);
}

EncodedFlight encodeFlight(const Flight& flight) {
  FlightEncoder encoder(flight.engines, flight.header, flight.compressRepeats);
  for (const Row& row : flight.rows) encoder.addRow(row);
  return encoder.finish(flight.badRecordChecksums);
}

// Fills with records of 7, 6 and 4 bytes, each of which adds one row without a change: a gap of 17
// becomes 7 + 6 + 4. Gaps of 1, 2, 3, 5 and 9 have no such sum and throw.
void fillToLength(EncodedFlight& flight, std::size_t length, Engines engines) {
  if (length < flight.bytes.size()) {
    throw EncodeError("flight is already " + std::to_string(flight.bytes.size()) +
                      " bytes, longer than " + std::to_string(length));
  }
  std::size_t gap = length - flight.bytes.size();
  const std::size_t original = gap;
  auto cannot = [&] {
    throw EncodeError("a gap of " + std::to_string(original) +
                      " bytes cannot be filled with whole records");
  };
  if (gap % 2 == 1) {
    if (gap < 7) cannot();
    // Seven bytes: one value byte on a position that feeds no column.
    std::array<std::uint8_t, 8> masks{};
    for (const ChannelRow& row : tableRows(engines)) {
      if (row.code == channel_code::NoColumn && row.maskByte < 6) {
        // Mask bytes 0 to 5 bring a sign mask, which makes the seventh byte: three leading bytes,
        // mask, sign mask, value, checksum. If the table had no such position, the masks would
        // stay 0 and rawRecord would throw.
        masks[row.maskByte] = static_cast<std::uint8_t>(1u << row.maskBit);
        break;
      }
    }
    const std::uint8_t value = 0;
    appendRecord(flight, rawRecord(0, masks, {}, std::span(&value, 1)));
    gap -= 7;
  }
  if (gap == 2) cannot();
  if (gap % 4 == 2) {
    // Six bytes: a high byte of 0, which adds nothing to any change.
    std::array<std::uint8_t, 8> masks{};
    // Mask byte 6 has no sign mask, so the record is one byte shorter than the one above.
    masks[6] = 0x01;
    const std::uint8_t value = 0;
    appendRecord(flight, rawRecord(0, masks, {}, std::span(&value, 1)));
    gap -= 6;
  }
  // The gap is a multiple of 4 by now, so it comes out at exactly 0 and the unsigned count cannot
  // wrap.
  for (; gap > 0; gap -= 4) appendRecord(flight, emptyRecord(0));
}

void cutInsideRecord(EncodedFlight& flight, std::size_t record) {
  if (record >= flight.records.size()) {
    throw EncodeError("cannot cut record " + std::to_string(record) + " of " +
                      std::to_string(flight.records.size()));
  }
  // The two flag bytes stay and the data ends before the repeat count. The cut record and those
  // after it leave the list, and the row count falls back to the end of the last whole record.
  flight.bytes.resize(flight.records[record].offset + 2);  // records are at least 4 bytes
  flight.records.resize(record);
  flight.rowCount = flight.records.empty()
                        ? 0
                        : flight.records.back().firstRow + flight.records.back().rowCount;
}

std::vector<std::map<std::string, ChannelState, std::less<>>> resolveRows(const Flight& flight) {
  std::vector<std::map<std::string, ChannelState, std::less<>>> out;
  out.reserve(flight.rows.size());
  // Using the encoder's tracker means the same rows are refused with the same errors, and the
  // states match what the records would carry.
  ChannelTracker tracker(flight.engines, flight.header.channelFlags);
  for (std::size_t i = 0; i < flight.rows.size(); ++i) {
    DataRecord ignored;
    tracker.applyRow(flight.rows[i], i, ignored);
    out.push_back(tracker.snapshot());
  }
  return out;
}

}  // namespace torvix::sim
