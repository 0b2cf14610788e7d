#pragma once
// One flight's series as the analysis reads them: a time in seconds per
// sample and, per channel, what it measures and its values in the flight's
// own units (not-available readings are NaN). The report and the logbook
// turn their series into this.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace torvix::analysis {

inline constexpr double kNotAvailable = std::numeric_limits<double>::quiet_NaN();
inline bool isAvailable(double v) { return !std::isnan(v); }

enum class Role {
  ExhaustTemperature,
  FuelFlow,
  ManifoldPressure,
  Rpm,
  OutsideAir,
  CylinderHead,  // a cylinder's head temperature
  OilPressure,   // psi
  Volts,         // the electrical system's
  FuelUsed,      // the instrument's own count, in the fuel unit
  Other
};

// The engine a channel belongs to: None on a single-engine aircraft.
enum class Engine { None, Left, Right };

enum class FuelUnit { Gph, Lph, Pph, Kph };

struct Channel {
  std::string name;  // "E3", "LE1", "FF"
  Role role = Role::Other;
  int cylinder = 0;  // exhaust and head temperatures: the cylinder's number
  Engine engine = Engine::None;
  std::vector<double> values;  // one per sample
};

struct FlightInput {
  std::vector<double> seconds;  // since the flight's start, rising
  std::vector<Channel> channels;
  bool engineCelsius = false;
  bool outsideCelsius = false;
  FuelUnit fuelUnit = FuelUnit::Gph;
  std::uint64_t seed = 0;  // the flight's own: the same flight gives the same intervals
  double dayClock = 0;     // the first sample's time of day, in seconds after midnight
  std::size_t samples() const { return seconds.size(); }
};

// The flight's first channel of a role, or null when it records none.
inline const Channel* channelOf(const FlightInput& f, Role role) {
  for (const Channel& c : f.channels) {
    if (c.role == role) return &c;
  }
  return nullptr;
}

// Fuel-flow figures given in gallons an hour, in the flight's fuel unit.
constexpr double perGallon(FuelUnit unit) {
  switch (unit) {
    case FuelUnit::Gph: return 1.0;
    case FuelUnit::Lph: return 3.785;
    case FuelUnit::Pph: return 6.0;
    case FuelUnit::Kph: return 2.72;
  }
  return 1.0;
}
// Temperature differences given in degrees F, in the flight's engine or
// outside-air unit.
constexpr double perFahrenheitDegree(bool celsius) { return celsius ? 5.0 / 9.0 : 1.0; }

}  // namespace torvix::analysis
