/*
 * Turns a channel's unit into the text shown for it. unitOfChannel answers fixed units itself and
 * passes temperatures to degrees and fuel units to the two lookups by fuel unit code, with the
 * file's own settings coming in through the context.
 */
#include "report/channel_units.h"

#include <array>

#include "output/text_formats.h"

namespace torvix::report {

std::string fuelFlowUnit(std::uint8_t fuelUnitCode) { return std::string(fuelUnitName(fuelUnitCode)); }

std::string fuelQuantityUnit(std::uint8_t fuelUnitCode) {
  // In the order of the fuel-flow units: gallons, litres, pounds, kilograms.
  constexpr std::array<std::string_view, kFuelUnitNames.size()> kQuantities = {"gal", "L", "lb", "kg"};
  // The same code picks the flow unit and the quantity, so both tables must keep one order. A code
  // past the end gives an empty text instead of reading beyond the array.
  return fuelUnitCode < kQuantities.size() ? std::string(kQuantities[fuelUnitCode]) : std::string();
}

std::string degrees(std::string_view tempUnit) { return "\xC2\xB0" + std::string(tempUnit); }

std::string unitOfChannel(ChannelUnit unit, const UnitContext& context) {
  switch (unit) {
    case ChannelUnit::EngineTemperature: return degrees(context.engineTempUnit);
    case ChannelUnit::EngineTemperaturePerMinute: return degrees(context.engineTempUnit) + "/min";
    case ChannelUnit::OutsideTemperature: return degrees(context.oatTempUnit);
    case ChannelUnit::Volts: return "V";
    case ChannelUnit::Psi: return "psi";
    case ChannelUnit::InchesOfMercury: return "inHg";
    case ChannelUnit::Rpm: return "RPM";
    case ChannelUnit::Percent: return "%";
    case ChannelUnit::FuelFlow: return fuelFlowUnit(context.fuelUnitCode);
    case ChannelUnit::FuelQuantity: return fuelQuantityUnit(context.fuelUnitCode);
    case ChannelUnit::None: break;
  }
  return "";
}

}  // namespace torvix::report
