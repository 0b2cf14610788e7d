#pragma once
// The unit each channel's values are shown in, on the page and in the JSON:
// temperatures in the file's unit, BAT in V, OILP in psi, MAP in inHg, HP in
// %, FF in the fuel-flow unit of the file's fuel unit code and USD in its
// quantity. Empty where a value has no unit to name.
#include <cstdint>
#include <string>
#include <string_view>

#include "output/channel_info.h"

namespace torvix::report {

struct UnitContext {
  std::string_view engineTempUnit;  // "F" or "C"
  std::string_view oatTempUnit;
  std::uint8_t fuelUnitCode = 0;
};

// "GPH", "LPH", "PPH", "KPH"; empty for a code with no label.
std::string fuelFlowUnit(std::uint8_t fuelUnitCode);
// "gal", "L", "lb", "kg"; empty for a code with no label.
std::string fuelQuantityUnit(std::uint8_t fuelUnitCode);
// "°F" or "°C" (UTF-8).
std::string degrees(std::string_view tempUnit);

std::string unitOfChannel(ChannelUnit unit, const UnitContext& context);

}  // namespace torvix::report
