#pragma once
// A plain reader of flight bytes for the simulator's own tests: frames the
// header and records and applies them to channel values by label, written
// straight from the record layout and independent of the encoder.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/big_endian.h"
#include "sim/flight_encoder.h"

namespace torvix::sim::testing {

struct ReadFlight {
  std::vector<std::map<std::string, ChannelState, std::less<>>> rows;  // one per written row
  std::size_t records = 0;
  std::size_t badRecords = 0;
  bool endedInsideRecord = false;
  std::uint8_t headerXor = 0;
};

inline ReadFlight readFlight(const std::vector<std::uint8_t>& bytes, Engines engines) {
  ReadFlight out;
  const auto table = tableRows(engines);
  for (std::size_t i = 0; i < 15 && i < bytes.size(); ++i) out.headerXor ^= bytes[i];
  // channelFlags: the low word first, then the high word.
  const std::uint32_t flags =
      readBigEndianWord(bytes, 2) | std::uint32_t{readBigEndianWord(bytes, 4)} << 16;
  auto present = [&](const ChannelRow& r) { return channelIsPresent(r.code, flags); };
  // State per label of the low-byte rows of present channels.
  std::map<std::string, ChannelState, std::less<>> state;
  for (const ChannelRow& r : table) {
    if (r.maskByte < 8 && takesLowByte(r.kind) && present(r)) {
      state[std::string(r.channel.name)] = {r.initialValue, false};
    }
  }
  std::size_t at = 15;
  while (at < bytes.size()) {
    const std::size_t start = at;
    auto take = [&](std::uint8_t& b) {
      if (at >= bytes.size()) return false;
      b = bytes[at++];
      return true;
    };
    std::uint8_t decodeFlags, copy, repeat, value[8]{}, sign[8]{}, vb[64]{}, cs;
    bool ok = take(decodeFlags) && take(copy) && take(repeat);
    int count = 0;
    for (int i = 0; ok && i < 8; ++i) {
      if ((decodeFlags >> i) & 1u) ok = take(value[i]);
      count += __builtin_popcount(value[i]);
    }
    for (int i = 0; ok && i < 6; ++i) {
      if ((decodeFlags >> i) & 1u) ok = take(sign[i]);
    }
    for (int j = 0; ok && j < count; ++j) ok = take(vb[j]);
    ok = ok && take(cs);
    if (!ok) {
      out.endedInsideRecord = true;
      break;
    }
    std::uint8_t x = 0;
    for (std::size_t i = start; i < at; ++i) x ^= bytes[i];
    ++out.records;
    if (x != 0) {
      ++out.badRecords;
      continue;
    }
    for (int k = 0; k < repeat && !out.rows.empty(); ++k) out.rows.push_back(out.rows.back());
    // Changes: every set bit takes the next value byte; high bytes add 256x.
    std::map<std::string, std::int32_t, std::less<>> change;
    std::map<std::string, bool, std::less<>> negative;
    int j = 0;
    for (const ChannelRow& r : table) {
      if (r.maskByte >= 8 || ((value[r.maskByte] >> r.maskBit) & 1u) == 0) continue;
      const std::uint8_t b = vb[j++];
      if (!present(r) || r.column >= kOutputColumnCount) continue;
      const std::string label(r.channel.name);
      if (takesHighByte(r.kind)) {
        change[label] += 256 * b;
      } else if (takesLowByte(r.kind)) {
        change[label] += b;
        negative[label] = (sign[r.maskByte] >> r.maskBit) & 1u;
      }
    }
    for (auto& [label, delta] : change) {
      if (!negative.count(label)) continue;  // a high byte alone changes nothing
      ChannelState& s = state[label];
      if (delta == 0) {
        s.notAvailable = true;
      } else {
        s.notAvailable = false;
        s.value += negative[label] ? -delta : delta;
      }
    }
    out.rows.push_back(state);
  }
  return out;
}

}  // namespace torvix::sim::testing
