#pragma once
// The two built-in channel tables and the active table, with the channel
// codes and decoding kinds their rows use.
#include <array>
#include <cstdint>
#include <string_view>

namespace torvix {

inline constexpr int kOutputColumnCount = 50;
inline constexpr int kMaxChannelRows = 71;
inline constexpr std::uint8_t kNoColumn = 255;
inline constexpr std::uint8_t kNoBit = 255;

// Channel codes. 0 to 31 name the bit of a flight's channelFlags that says
// whether the channel was recorded; 32 to 35 are always present.
namespace channel_code {
inline constexpr std::uint8_t Battery = 0;
inline constexpr std::uint8_t LastFlagged = 31;
inline constexpr std::uint8_t Fuel = 27;  // "USD", "FF" and their L/R forms
inline constexpr std::uint8_t ManifoldPressure = 30;
inline constexpr std::uint8_t FirstAlwaysPresent = 32;
inline constexpr std::uint8_t Mark = 35;
inline constexpr std::uint8_t LastAlwaysPresent = 35;
inline constexpr std::uint8_t NoColumn = 128;    // a position that never gets a column
inline constexpr std::uint8_t Terminator = 255;  // the row after the table's last
}  // namespace channel_code

// Decoding kinds: how a row's value byte is used. In the twin-engine table
// even kinds belong to the left engine, odd kinds to the right one.
namespace channel_kind {
inline constexpr std::uint8_t ExhaustGroupA = 0;  // low byte; in the first spread group
inline constexpr std::uint8_t ExhaustGroupB = 1;  // low byte; in the second spread group
inline constexpr std::uint8_t LastLowByte = 19;   // kinds 0 to 19 take the low byte of a change
inline constexpr std::uint8_t HighByteLeft = 20;  // 256 x the byte adds to the change
inline constexpr std::uint8_t HighByteRight = 21;
inline constexpr std::uint8_t SpreadA = 22;  // computed: spread of the first group
inline constexpr std::uint8_t SpreadB = 23;  // computed: spread of the second group
inline constexpr std::uint8_t Time = 24;     // no value; the row time
inline constexpr std::uint8_t Mark = 26;     // low byte, shown as a mark
inline constexpr std::uint8_t Hobbs = 28;    // no value
inline constexpr std::uint8_t Nothing = 255;
}  // namespace channel_kind

// The row's value byte is the low byte of its column's change.
constexpr bool takesLowByte(std::uint8_t kind) {
  return kind <= channel_kind::LastLowByte || kind == channel_kind::Mark;
}
// The row's value byte is the high byte of its column's change.
constexpr bool takesHighByte(std::uint8_t kind) {
  return kind == channel_kind::HighByteLeft || kind == channel_kind::HighByteRight;
}
// The flight recorded the row's channel.
constexpr bool channelIsPresent(std::uint8_t code, std::uint32_t channelFlags) {
  if (code <= channel_code::LastFlagged) return (channelFlags >> code) & 1u;
  return code >= channel_code::FirstAlwaysPresent && code <= channel_code::LastAlwaysPresent;
}

// The column's values are written in tenths: BAT and MAP always, fuel
// flow unless the header says it is kept whole (fuelFlowTenths != 0). The
// CSV writer formats by it and the report divides by it.
constexpr bool columnInTenths(std::uint8_t code, std::uint8_t fuelFlowTenths) {
  if (code == channel_code::Battery || code == channel_code::ManifoldPressure) return true;
  return code == channel_code::Fuel && fuelFlowTenths == 0;
}

struct ChannelRow {
  std::uint8_t code;
  std::uint8_t kind;
  std::uint8_t maskByte;
  std::uint8_t maskBit;
  std::string_view label;
  std::uint8_t column;
  std::int16_t initialValue;
};

inline constexpr std::array<ChannelRow, 68> kSingleEngineRows = {{
    {2, 0, 0, 0, "E1", 2, 240},  // row 0
    {3, 0, 0, 1, "E2", 3, 240},  // row 1
    {4, 0, 0, 2, "E3", 4, 240},  // row 2
    {5, 0, 0, 3, "E4", 5, 240},  // row 3
    {6, 0, 0, 4, "E5", 6, 240},  // row 4
    {7, 0, 0, 5, "E6", 7, 240},  // row 5
    {21, 2, 0, 6, "T1", 20, 240},  // row 6
    {22, 2, 0, 7, "T2", 21, 240},  // row 7
    {11, 4, 1, 0, "C1", 11, 240},  // row 8
    {12, 4, 1, 1, "C2", 12, 240},  // row 9
    {13, 4, 1, 2, "C3", 13, 240},  // row 10
    {14, 4, 1, 3, "C4", 14, 240},  // row 11
    {15, 4, 1, 4, "C5", 15, 240},  // row 12
    {16, 4, 1, 5, "C6", 16, 240},  // row 13
    {33, 18, 1, 6, "CLD", 24, 240},  // row 14
    {20, 4, 1, 7, "OIL", 22, 240},  // row 15
    {35, 26, 2, 0, "MARK", 35, 240},  // row 16
    {29, 12, 2, 1, "OILP", 34, 240},  // row 17
    {23, 4, 2, 2, "CDT", 26, 240},  // row 18
    {24, 4, 2, 3, "IAT", 27, 240},  // row 19
    {0, 16, 2, 4, "BAT", 28, 240},  // row 20
    {25, 14, 2, 5, "OAT", 25, 240},  // row 21
    {27, 6, 2, 6, "USD", 30, 240},  // row 22
    {27, 6, 2, 7, "FF", 29, 240},  // row 23
    {8, 0, 3, 0, "E7", 8, 240},  // row 24
    {9, 0, 3, 1, "E8", 9, 240},  // row 25
    {10, 0, 3, 2, "E9", 10, 240},  // row 26
    {17, 4, 3, 3, "C7", 17, 240},  // row 27
    {18, 4, 3, 4, "C8", 18, 240},  // row 28
    {19, 4, 3, 5, "C9", 19, 240},  // row 29
    {26, 4, 3, 6, "HP", 33, 0},  // row 30
    {128, 255, 3, 7, "", 255, 0},  // row 31
    {128, 255, 4, 0, "", 255, 0},  // row 32
    {128, 255, 4, 1, "", 255, 0},  // row 33
    {128, 255, 4, 2, "", 255, 0},  // row 34
    {128, 255, 4, 3, "", 255, 0},  // row 35
    {128, 255, 4, 4, "", 255, 0},  // row 36
    {128, 255, 4, 5, "", 255, 0},  // row 37
    {128, 255, 4, 6, "", 255, 0},  // row 38
    {128, 255, 4, 7, "", 255, 0},  // row 39
    {30, 8, 5, 0, "MAP", 32, 240},  // row 40
    {26, 10, 5, 1, "RPM", 31, 240},  // row 41
    {26, 20, 5, 2, "RPM", 31, 240},  // row 42
    {128, 255, 5, 3, "", 255, 0},  // row 43
    {128, 255, 5, 4, "", 255, 0},  // row 44
    {128, 255, 5, 5, "", 255, 0},  // row 45
    {128, 255, 5, 6, "", 255, 0},  // row 46
    {128, 255, 5, 7, "", 255, 0},  // row 47
    {2, 20, 6, 0, "E1", 2, 240},  // row 48
    {3, 20, 6, 1, "E2", 3, 240},  // row 49
    {4, 20, 6, 2, "E3", 4, 240},  // row 50
    {5, 20, 6, 3, "E4", 5, 240},  // row 51
    {6, 20, 6, 4, "E5", 6, 240},  // row 52
    {7, 20, 6, 5, "E6", 7, 240},  // row 53
    {21, 20, 6, 6, "T1", 20, 240},  // row 54
    {22, 20, 6, 7, "T2", 21, 240},  // row 55
    {8, 20, 7, 0, "E7", 8, 240},  // row 56
    {9, 20, 7, 1, "E8", 9, 240},  // row 57
    {10, 20, 7, 2, "E9", 10, 240},  // row 58
    {128, 255, 7, 3, "", 255, 0},  // row 59
    {128, 255, 7, 4, "", 255, 0},  // row 60
    {128, 255, 7, 5, "", 255, 0},  // row 61
    {128, 255, 7, 6, "", 255, 0},  // row 62
    {128, 255, 7, 7, "", 255, 0},  // row 63
    {32, 22, 255, 255, "DIF", 23, 0},  // row 64
    {34, 24, 255, 255, "TIME", 0, 0},  // row 65
    {128, 28, 255, 255, "HOBBS", 1, 0},  // row 66
    {255, 255, 255, 255, "", 255, 0},  // row 67
}};

inline constexpr std::array<ChannelRow, 69> kTwinEngineRows = {{
    {2, 0, 0, 0, "LE1", 2, 240},  // row 0
    {3, 0, 0, 1, "LE2", 3, 240},  // row 1
    {4, 0, 0, 2, "LE3", 4, 240},  // row 2
    {5, 0, 0, 3, "LE4", 5, 240},  // row 3
    {6, 0, 0, 4, "LE5", 6, 240},  // row 4
    {7, 0, 0, 5, "LE6", 7, 240},  // row 5
    {21, 2, 0, 6, "LT1", 14, 240},  // row 6
    {22, 2, 0, 7, "LT2", 15, 240},  // row 7
    {11, 4, 1, 0, "LC1", 8, 240},  // row 8
    {12, 4, 1, 1, "LC2", 9, 240},  // row 9
    {13, 4, 1, 2, "LC3", 10, 240},  // row 10
    {14, 4, 1, 3, "LC4", 11, 240},  // row 11
    {15, 4, 1, 4, "LC5", 12, 240},  // row 12
    {16, 4, 1, 5, "LC6", 13, 240},  // row 13
    {33, 18, 1, 6, "LCLD", 19, 240},  // row 14
    {20, 4, 1, 7, "LOIL", 16, 240},  // row 15
    {35, 26, 2, 0, "MARK", 48, 240},  // row 16
    {128, 255, 2, 1, "", 255, 0},  // row 17
    {23, 4, 2, 2, "LCDT", 17, 240},  // row 18
    {128, 9, 2, 3, "RMAP", 45, 240},  // row 19
    {0, 16, 2, 4, "BAT", 47, 240},  // row 20
    {25, 14, 2, 5, "OAT", 46, 240},  // row 21
    {27, 6, 2, 6, "LUSD", 21, 240},  // row 22
    {27, 6, 2, 7, "LFF", 20, 240},  // row 23
    {2, 1, 3, 0, "RE1", 24, 240},  // row 24
    {3, 1, 3, 1, "RE2", 25, 240},  // row 25
    {4, 1, 3, 2, "RE3", 26, 240},  // row 26
    {5, 1, 3, 3, "RE4", 27, 240},  // row 27
    {6, 1, 3, 4, "RE5", 28, 240},  // row 28
    {7, 1, 3, 5, "RE6", 29, 240},  // row 29
    {21, 3, 3, 6, "RT1", 36, 240},  // row 30
    {22, 3, 3, 7, "RT2", 37, 240},  // row 31
    {11, 5, 4, 0, "RC1", 30, 240},  // row 32
    {12, 5, 4, 1, "RC2", 31, 240},  // row 33
    {13, 5, 4, 2, "RC3", 32, 240},  // row 34
    {14, 5, 4, 3, "RC4", 33, 240},  // row 35
    {15, 5, 4, 4, "RC5", 34, 240},  // row 36
    {16, 5, 4, 5, "RC6", 35, 240},  // row 37
    {33, 19, 4, 6, "RCLD", 41, 240},  // row 38
    {20, 5, 4, 7, "ROIL", 38, 240},  // row 39
    {128, 8, 5, 0, "LMAP", 23, 240},  // row 40
    {128, 10, 5, 1, "LRPM", 22, 240},  // row 41
    {128, 20, 5, 2, "LRPM", 22, 240},  // row 42
    {128, 11, 5, 3, "RRPM", 44, 240},  // row 43
    {128, 21, 5, 4, "RRPM", 44, 240},  // row 44
    {23, 5, 5, 5, "RCDT", 39, 240},  // row 45
    {27, 7, 5, 6, "RUSD", 43, 240},  // row 46
    {27, 7, 5, 7, "RFF", 42, 240},  // row 47
    {2, 20, 6, 0, "LE1", 2, 240},  // row 48
    {3, 20, 6, 1, "LE2", 3, 240},  // row 49
    {4, 20, 6, 2, "LE3", 4, 240},  // row 50
    {5, 20, 6, 3, "LE4", 5, 240},  // row 51
    {6, 20, 6, 4, "LE5", 6, 240},  // row 52
    {7, 20, 6, 5, "LE6", 7, 240},  // row 53
    {21, 20, 6, 6, "LT1", 14, 240},  // row 54
    {22, 20, 6, 7, "LT2", 15, 240},  // row 55
    {2, 21, 7, 0, "RE1", 24, 240},  // row 56
    {3, 21, 7, 1, "RE2", 25, 240},  // row 57
    {4, 21, 7, 2, "RE3", 26, 240},  // row 58
    {5, 21, 7, 3, "RE4", 27, 240},  // row 59
    {6, 21, 7, 4, "RE5", 28, 240},  // row 60
    {7, 21, 7, 5, "RE6", 29, 240},  // row 61
    {21, 21, 7, 6, "RT1", 36, 240},  // row 62
    {22, 21, 7, 7, "RT2", 37, 240},  // row 63
    {32, 22, 255, 255, "LDIF", 18, 0},  // row 64
    {32, 23, 255, 255, "RDIF", 40, 0},  // row 65
    {34, 24, 255, 255, "TIME", 0, 0},  // row 66
    {128, 28, 255, 255, "HOBBS", 1, 0},  // row 67
    {255, 255, 255, 255, "", 255, 0},  // row 68
}};

struct ChannelTable {
  std::array<ChannelRow, kMaxChannelRows> rows{};
  std::uint8_t rowCount = 0;  // rows before the terminator
};

// Loads the twin-engine table when `isTwinEngine`, else the single-engine one.
void loadChannelTable(ChannelTable& table, bool isTwinEngine);

}  // namespace torvix
