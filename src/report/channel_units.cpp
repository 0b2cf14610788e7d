/*
 * Chooses the unit text for a channel, first by its kind and then, for kinds without a unit of
 * their own, by its bare label. Temperature and fuel units come from the caller's context, the
 * others are fixed.
 */
#include "report/channel_units.h"

#include <array>

#include "output/text_formats.h"

namespace torvix::report {

std::string fuelFlowUnit(std::uint8_t fuelUnitCode) { return std::string(fuelUnitName(fuelUnitCode)); }

std::string fuelQuantityUnit(std::uint8_t fuelUnitCode) {
  // In the order of the fuel-flow units: gallons, litres, pounds, kilograms.
  constexpr std::array<std::string_view, kFuelUnitNames.size()> kQuantities = {"gal", "L", "lb", "kg"};
  // A code beyond the table gives an empty string; code 2 gives "lb".
  return fuelUnitCode < kQuantities.size() ? std::string(kQuantities[fuelUnitCode]) : std::string();
}

// The literal ends before the unit is added, because a "C" right after \xB0 would be read as one
// more hex digit.
std::string degrees(std::string_view tempUnit) { return "\xC2\xB0" + std::string(tempUnit); }

std::string unitOfChannel(const ChannelRole& role, const UnitContext& context) {
  switch (role.kind) {
    case ChannelKind::Egt:
    case ChannelKind::Tit:
    case ChannelKind::Cht:
    case ChannelKind::Dif:
    case ChannelKind::Oil: return degrees(context.engineTempUnit);
    case ChannelKind::Cld: return degrees(context.engineTempUnit) + "/min";
    case ChannelKind::Battery: return "V";
    case ChannelKind::OilPressure: return "psi";
    case ChannelKind::FuelFlow: return fuelFlowUnit(context.fuelUnitCode);
    case ChannelKind::FuelUsed: return fuelQuantityUnit(context.fuelUnitCode);
    case ChannelKind::Mark:
    case ChannelKind::Other: break;
  }
  // The base has lost its engine letter, so "LMAP" on a twin matches "MAP" here.
  if (role.base == "OAT") return degrees(context.oatTempUnit);
  if (role.base == "CDT" || role.base == "IAT") return degrees(context.engineTempUnit);
  if (role.base == "MAP") return "inHg";
  if (role.base == "RPM") return "RPM";
  if (role.base == "HP") return "%";
  return "";
}

}  // namespace torvix::report
