#pragma once
// The two built-in channel tables and the active table, with the channel
// codes and decoding kinds their rows use.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "output/channel_info.h"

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
  ChannelInfo channel;  // its name is the column's label
  std::uint8_t column;
  std::int16_t initialValue;
};

inline constexpr std::array<ChannelRow, 68> kSingleEngineRows = {{
    {2, 0, 0, 0, {"E1", ChannelKind::Egt, 1, kNoEngine}, 2, 240},  // row 0
    {3, 0, 0, 1, {"E2", ChannelKind::Egt, 2, kNoEngine}, 3, 240},  // row 1
    {4, 0, 0, 2, {"E3", ChannelKind::Egt, 3, kNoEngine}, 4, 240},  // row 2
    {5, 0, 0, 3, {"E4", ChannelKind::Egt, 4, kNoEngine}, 5, 240},  // row 3
    {6, 0, 0, 4, {"E5", ChannelKind::Egt, 5, kNoEngine}, 6, 240},  // row 4
    {7, 0, 0, 5, {"E6", ChannelKind::Egt, 6, kNoEngine}, 7, 240},  // row 5
    {21, 2, 0, 6, {"T1", ChannelKind::Tit, 1, kNoEngine}, 20, 240},  // row 6
    {22, 2, 0, 7, {"T2", ChannelKind::Tit, 2, kNoEngine}, 21, 240},  // row 7
    {11, 4, 1, 0, {"C1", ChannelKind::Cht, 1, kNoEngine}, 11, 240},  // row 8
    {12, 4, 1, 1, {"C2", ChannelKind::Cht, 2, kNoEngine}, 12, 240},  // row 9
    {13, 4, 1, 2, {"C3", ChannelKind::Cht, 3, kNoEngine}, 13, 240},  // row 10
    {14, 4, 1, 3, {"C4", ChannelKind::Cht, 4, kNoEngine}, 14, 240},  // row 11
    {15, 4, 1, 4, {"C5", ChannelKind::Cht, 5, kNoEngine}, 15, 240},  // row 12
    {16, 4, 1, 5, {"C6", ChannelKind::Cht, 6, kNoEngine}, 16, 240},  // row 13
    {33, 18, 1, 6, {"CLD", ChannelKind::Cld, 0, kNoEngine}, 24, 240},  // row 14
    {20, 4, 1, 7, {"OIL", ChannelKind::Oil, 0, kNoEngine}, 22, 240},  // row 15
    {35, 26, 2, 0, {"MARK", ChannelKind::Mark, 0, kNoEngine}, 35, 240},  // row 16
    {29, 12, 2, 1, {"OILP", ChannelKind::OilPressure, 0, kNoEngine}, 34, 240},  // row 17
    {23, 4, 2, 2, {"CDT", ChannelKind::CompressorDischarge, 0, kNoEngine}, 26, 240},  // row 18
    {24, 4, 2, 3, {"IAT", ChannelKind::InductionAir, 0, kNoEngine}, 27, 240},  // row 19
    {0, 16, 2, 4, {"BAT", ChannelKind::Battery, 0, kNoEngine}, 28, 240},  // row 20
    {25, 14, 2, 5, {"OAT", ChannelKind::OutsideAir, 0, kNoEngine}, 25, 240},  // row 21
    {27, 6, 2, 6, {"USD", ChannelKind::FuelUsed, 0, kNoEngine}, 30, 240},  // row 22
    {27, 6, 2, 7, {"FF", ChannelKind::FuelFlow, 0, kNoEngine}, 29, 240},  // row 23
    {8, 0, 3, 0, {"E7", ChannelKind::Egt, 7, kNoEngine}, 8, 240},  // row 24
    {9, 0, 3, 1, {"E8", ChannelKind::Egt, 8, kNoEngine}, 9, 240},  // row 25
    {10, 0, 3, 2, {"E9", ChannelKind::Egt, 9, kNoEngine}, 10, 240},  // row 26
    {17, 4, 3, 3, {"C7", ChannelKind::Cht, 7, kNoEngine}, 17, 240},  // row 27
    {18, 4, 3, 4, {"C8", ChannelKind::Cht, 8, kNoEngine}, 18, 240},  // row 28
    {19, 4, 3, 5, {"C9", ChannelKind::Cht, 9, kNoEngine}, 19, 240},  // row 29
    {26, 4, 3, 6, {"HP", ChannelKind::Horsepower, 0, kNoEngine}, 33, 0},  // row 30
    {128, 255, 3, 7, {}, 255, 0},  // row 31
    {128, 255, 4, 0, {}, 255, 0},  // row 32
    {128, 255, 4, 1, {}, 255, 0},  // row 33
    {128, 255, 4, 2, {}, 255, 0},  // row 34
    {128, 255, 4, 3, {}, 255, 0},  // row 35
    {128, 255, 4, 4, {}, 255, 0},  // row 36
    {128, 255, 4, 5, {}, 255, 0},  // row 37
    {128, 255, 4, 6, {}, 255, 0},  // row 38
    {128, 255, 4, 7, {}, 255, 0},  // row 39
    {30, 8, 5, 0, {"MAP", ChannelKind::ManifoldPressure, 0, kNoEngine}, 32, 240},  // row 40
    {26, 10, 5, 1, {"RPM", ChannelKind::Rpm, 0, kNoEngine}, 31, 240},  // row 41
    {26, 20, 5, 2, {"RPM", ChannelKind::Rpm, 0, kNoEngine}, 31, 240},  // row 42
    {128, 255, 5, 3, {}, 255, 0},  // row 43
    {128, 255, 5, 4, {}, 255, 0},  // row 44
    {128, 255, 5, 5, {}, 255, 0},  // row 45
    {128, 255, 5, 6, {}, 255, 0},  // row 46
    {128, 255, 5, 7, {}, 255, 0},  // row 47
    {2, 20, 6, 0, {"E1", ChannelKind::Egt, 1, kNoEngine}, 2, 240},  // row 48
    {3, 20, 6, 1, {"E2", ChannelKind::Egt, 2, kNoEngine}, 3, 240},  // row 49
    {4, 20, 6, 2, {"E3", ChannelKind::Egt, 3, kNoEngine}, 4, 240},  // row 50
    {5, 20, 6, 3, {"E4", ChannelKind::Egt, 4, kNoEngine}, 5, 240},  // row 51
    {6, 20, 6, 4, {"E5", ChannelKind::Egt, 5, kNoEngine}, 6, 240},  // row 52
    {7, 20, 6, 5, {"E6", ChannelKind::Egt, 6, kNoEngine}, 7, 240},  // row 53
    {21, 20, 6, 6, {"T1", ChannelKind::Tit, 1, kNoEngine}, 20, 240},  // row 54
    {22, 20, 6, 7, {"T2", ChannelKind::Tit, 2, kNoEngine}, 21, 240},  // row 55
    {8, 20, 7, 0, {"E7", ChannelKind::Egt, 7, kNoEngine}, 8, 240},  // row 56
    {9, 20, 7, 1, {"E8", ChannelKind::Egt, 8, kNoEngine}, 9, 240},  // row 57
    {10, 20, 7, 2, {"E9", ChannelKind::Egt, 9, kNoEngine}, 10, 240},  // row 58
    {128, 255, 7, 3, {}, 255, 0},  // row 59
    {128, 255, 7, 4, {}, 255, 0},  // row 60
    {128, 255, 7, 5, {}, 255, 0},  // row 61
    {128, 255, 7, 6, {}, 255, 0},  // row 62
    {128, 255, 7, 7, {}, 255, 0},  // row 63
    {32, 22, 255, 255, {"DIF", ChannelKind::Dif, 0, kNoEngine}, 23, 0},  // row 64
    {34, 24, 255, 255, {"TIME", ChannelKind::Time, 0, kNoEngine}, 0, 0},  // row 65
    {128, 28, 255, 255, {"HOBBS", ChannelKind::Hobbs, 0, kNoEngine}, 1, 0},  // row 66
    {255, 255, 255, 255, {}, 255, 0},  // row 67
}};

inline constexpr std::array<ChannelRow, 69> kTwinEngineRows = {{
    {2, 0, 0, 0, {"LE1", ChannelKind::Egt, 1, 'L'}, 2, 240},  // row 0
    {3, 0, 0, 1, {"LE2", ChannelKind::Egt, 2, 'L'}, 3, 240},  // row 1
    {4, 0, 0, 2, {"LE3", ChannelKind::Egt, 3, 'L'}, 4, 240},  // row 2
    {5, 0, 0, 3, {"LE4", ChannelKind::Egt, 4, 'L'}, 5, 240},  // row 3
    {6, 0, 0, 4, {"LE5", ChannelKind::Egt, 5, 'L'}, 6, 240},  // row 4
    {7, 0, 0, 5, {"LE6", ChannelKind::Egt, 6, 'L'}, 7, 240},  // row 5
    {21, 2, 0, 6, {"LT1", ChannelKind::Tit, 1, 'L'}, 14, 240},  // row 6
    {22, 2, 0, 7, {"LT2", ChannelKind::Tit, 2, 'L'}, 15, 240},  // row 7
    {11, 4, 1, 0, {"LC1", ChannelKind::Cht, 1, 'L'}, 8, 240},  // row 8
    {12, 4, 1, 1, {"LC2", ChannelKind::Cht, 2, 'L'}, 9, 240},  // row 9
    {13, 4, 1, 2, {"LC3", ChannelKind::Cht, 3, 'L'}, 10, 240},  // row 10
    {14, 4, 1, 3, {"LC4", ChannelKind::Cht, 4, 'L'}, 11, 240},  // row 11
    {15, 4, 1, 4, {"LC5", ChannelKind::Cht, 5, 'L'}, 12, 240},  // row 12
    {16, 4, 1, 5, {"LC6", ChannelKind::Cht, 6, 'L'}, 13, 240},  // row 13
    {33, 18, 1, 6, {"LCLD", ChannelKind::Cld, 0, 'L'}, 19, 240},  // row 14
    {20, 4, 1, 7, {"LOIL", ChannelKind::Oil, 0, 'L'}, 16, 240},  // row 15
    {35, 26, 2, 0, {"MARK", ChannelKind::Mark, 0, kNoEngine}, 48, 240},  // row 16
    {128, 255, 2, 1, {}, 255, 0},  // row 17
    {23, 4, 2, 2, {"LCDT", ChannelKind::CompressorDischarge, 0, 'L'}, 17, 240},  // row 18
    {128, 9, 2, 3, {"RMAP", ChannelKind::ManifoldPressure, 0, 'R'}, 45, 240},  // row 19
    {0, 16, 2, 4, {"BAT", ChannelKind::Battery, 0, kNoEngine}, 47, 240},  // row 20
    {25, 14, 2, 5, {"OAT", ChannelKind::OutsideAir, 0, kNoEngine}, 46, 240},  // row 21
    {27, 6, 2, 6, {"LUSD", ChannelKind::FuelUsed, 0, 'L'}, 21, 240},  // row 22
    {27, 6, 2, 7, {"LFF", ChannelKind::FuelFlow, 0, 'L'}, 20, 240},  // row 23
    {2, 1, 3, 0, {"RE1", ChannelKind::Egt, 1, 'R'}, 24, 240},  // row 24
    {3, 1, 3, 1, {"RE2", ChannelKind::Egt, 2, 'R'}, 25, 240},  // row 25
    {4, 1, 3, 2, {"RE3", ChannelKind::Egt, 3, 'R'}, 26, 240},  // row 26
    {5, 1, 3, 3, {"RE4", ChannelKind::Egt, 4, 'R'}, 27, 240},  // row 27
    {6, 1, 3, 4, {"RE5", ChannelKind::Egt, 5, 'R'}, 28, 240},  // row 28
    {7, 1, 3, 5, {"RE6", ChannelKind::Egt, 6, 'R'}, 29, 240},  // row 29
    {21, 3, 3, 6, {"RT1", ChannelKind::Tit, 1, 'R'}, 36, 240},  // row 30
    {22, 3, 3, 7, {"RT2", ChannelKind::Tit, 2, 'R'}, 37, 240},  // row 31
    {11, 5, 4, 0, {"RC1", ChannelKind::Cht, 1, 'R'}, 30, 240},  // row 32
    {12, 5, 4, 1, {"RC2", ChannelKind::Cht, 2, 'R'}, 31, 240},  // row 33
    {13, 5, 4, 2, {"RC3", ChannelKind::Cht, 3, 'R'}, 32, 240},  // row 34
    {14, 5, 4, 3, {"RC4", ChannelKind::Cht, 4, 'R'}, 33, 240},  // row 35
    {15, 5, 4, 4, {"RC5", ChannelKind::Cht, 5, 'R'}, 34, 240},  // row 36
    {16, 5, 4, 5, {"RC6", ChannelKind::Cht, 6, 'R'}, 35, 240},  // row 37
    {33, 19, 4, 6, {"RCLD", ChannelKind::Cld, 0, 'R'}, 41, 240},  // row 38
    {20, 5, 4, 7, {"ROIL", ChannelKind::Oil, 0, 'R'}, 38, 240},  // row 39
    {128, 8, 5, 0, {"LMAP", ChannelKind::ManifoldPressure, 0, 'L'}, 23, 240},  // row 40
    {128, 10, 5, 1, {"LRPM", ChannelKind::Rpm, 0, 'L'}, 22, 240},  // row 41
    {128, 20, 5, 2, {"LRPM", ChannelKind::Rpm, 0, 'L'}, 22, 240},  // row 42
    {128, 11, 5, 3, {"RRPM", ChannelKind::Rpm, 0, 'R'}, 44, 240},  // row 43
    {128, 21, 5, 4, {"RRPM", ChannelKind::Rpm, 0, 'R'}, 44, 240},  // row 44
    {23, 5, 5, 5, {"RCDT", ChannelKind::CompressorDischarge, 0, 'R'}, 39, 240},  // row 45
    {27, 7, 5, 6, {"RUSD", ChannelKind::FuelUsed, 0, 'R'}, 43, 240},  // row 46
    {27, 7, 5, 7, {"RFF", ChannelKind::FuelFlow, 0, 'R'}, 42, 240},  // row 47
    {2, 20, 6, 0, {"LE1", ChannelKind::Egt, 1, 'L'}, 2, 240},  // row 48
    {3, 20, 6, 1, {"LE2", ChannelKind::Egt, 2, 'L'}, 3, 240},  // row 49
    {4, 20, 6, 2, {"LE3", ChannelKind::Egt, 3, 'L'}, 4, 240},  // row 50
    {5, 20, 6, 3, {"LE4", ChannelKind::Egt, 4, 'L'}, 5, 240},  // row 51
    {6, 20, 6, 4, {"LE5", ChannelKind::Egt, 5, 'L'}, 6, 240},  // row 52
    {7, 20, 6, 5, {"LE6", ChannelKind::Egt, 6, 'L'}, 7, 240},  // row 53
    {21, 20, 6, 6, {"LT1", ChannelKind::Tit, 1, 'L'}, 14, 240},  // row 54
    {22, 20, 6, 7, {"LT2", ChannelKind::Tit, 2, 'L'}, 15, 240},  // row 55
    {2, 21, 7, 0, {"RE1", ChannelKind::Egt, 1, 'R'}, 24, 240},  // row 56
    {3, 21, 7, 1, {"RE2", ChannelKind::Egt, 2, 'R'}, 25, 240},  // row 57
    {4, 21, 7, 2, {"RE3", ChannelKind::Egt, 3, 'R'}, 26, 240},  // row 58
    {5, 21, 7, 3, {"RE4", ChannelKind::Egt, 4, 'R'}, 27, 240},  // row 59
    {6, 21, 7, 4, {"RE5", ChannelKind::Egt, 5, 'R'}, 28, 240},  // row 60
    {7, 21, 7, 5, {"RE6", ChannelKind::Egt, 6, 'R'}, 29, 240},  // row 61
    {21, 21, 7, 6, {"RT1", ChannelKind::Tit, 1, 'R'}, 36, 240},  // row 62
    {22, 21, 7, 7, {"RT2", ChannelKind::Tit, 2, 'R'}, 37, 240},  // row 63
    {32, 22, 255, 255, {"LDIF", ChannelKind::Dif, 0, 'L'}, 18, 0},  // row 64
    {32, 23, 255, 255, {"RDIF", ChannelKind::Dif, 0, 'R'}, 40, 0},  // row 65
    {34, 24, 255, 255, {"TIME", ChannelKind::Time, 0, kNoEngine}, 0, 0},  // row 66
    {128, 28, 255, 255, {"HOBBS", ChannelKind::Hobbs, 0, kNoEngine}, 1, 0},  // row 67
    {255, 255, 255, 255, {}, 255, 0},  // row 68
}};

struct ChannelTable {
  std::array<ChannelRow, kMaxChannelRows> rows{};
  std::uint8_t rowCount = 0;  // rows before the terminator
};

// Loads the twin-engine table when `isTwinEngine`, else the single-engine one.
void loadChannelTable(ChannelTable& table, bool isTwinEngine);

// The channel named `name` in the twin-engine table when `isTwinEngine`,
// else in the single-engine one; nothing when no row has that name.
std::optional<ChannelInfo> channelNamed(std::string_view name, bool isTwinEngine);
// The same over both tables, for a label kept without its table: a name
// both tables have means the same channel in each.
std::optional<ChannelInfo> channelNamed(std::string_view name);

}  // namespace torvix
