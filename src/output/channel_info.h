#pragma once
// What a channel of the channel table measures: its name (the label its
// column goes under), the kind of reading, the cylinder or probe number and
// the engine it belongs to. Everything that needs to know what a column
// holds asks this, never the label's text.
#include <string_view>

namespace torvix {

enum class ChannelKind {
  Egt,
  Tit,
  Cht,
  Dif,
  Cld,
  Oil,
  OilPressure,
  Battery,
  FuelUsed,
  FuelFlow,
  Mark,
  Rpm,
  ManifoldPressure,
  Horsepower,
  OutsideAir,
  CompressorDischarge,
  InductionAir,
  Time,
  Hobbs,
  Other,  // a row that gives no column
};

// What a channel's values are counted in; the report names the unit, from
// the file's temperature and fuel units where those decide it.
enum class ChannelUnit {
  None,
  EngineTemperature,
  EngineTemperaturePerMinute,
  OutsideTemperature,
  Volts,
  Psi,
  InchesOfMercury,
  Rpm,
  Percent,
  FuelFlow,
  FuelQuantity,
};

constexpr ChannelUnit unitOfKind(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::Egt:
    case ChannelKind::Tit:
    case ChannelKind::Cht:
    case ChannelKind::Dif:
    case ChannelKind::Oil:
    case ChannelKind::CompressorDischarge:
    case ChannelKind::InductionAir: return ChannelUnit::EngineTemperature;
    case ChannelKind::Cld: return ChannelUnit::EngineTemperaturePerMinute;
    case ChannelKind::OutsideAir: return ChannelUnit::OutsideTemperature;
    case ChannelKind::Battery: return ChannelUnit::Volts;
    case ChannelKind::OilPressure: return ChannelUnit::Psi;
    case ChannelKind::ManifoldPressure: return ChannelUnit::InchesOfMercury;
    case ChannelKind::Rpm: return ChannelUnit::Rpm;
    case ChannelKind::Horsepower: return ChannelUnit::Percent;
    case ChannelKind::FuelFlow: return ChannelUnit::FuelFlow;
    case ChannelKind::FuelUsed: return ChannelUnit::FuelQuantity;
    case ChannelKind::Mark:
    case ChannelKind::Time:
    case ChannelKind::Hobbs:
    case ChannelKind::Other: break;
  }
  return ChannelUnit::None;
}

inline constexpr char kNoEngine = 0;

struct ChannelInfo {
  std::string_view name;  // "C3", "LE1", "BAT"; empty for a row without a column
  ChannelKind kind = ChannelKind::Other;
  int number = 0;            // cylinder (EGT, CHT) or probe (TIT) number, else 0
  char engine = kNoEngine;  // 'L' or 'R' for an engine's channel on a twin

  constexpr ChannelUnit unit() const { return unitOfKind(kind); }
  // The name without its engine letter: "CLD" for "LCLD".
  constexpr std::string_view nameWithoutEngine() const { return engine == kNoEngine ? name : name.substr(1); }
  constexpr bool operator==(const ChannelInfo&) const = default;
};

}  // namespace torvix
