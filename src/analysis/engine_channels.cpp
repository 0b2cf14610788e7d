/*
 * Sorts a flight's channels by engine. The results point into flight.channels, so they hold only
 * while that flight stays in place.
 */
#include "analysis/engine_channels.h"

#include <algorithm>

namespace torvix::analysis {

namespace {

bool belongs(const Channel& c, Engine engine) { return c.engine == engine || c.engine == Engine::None; }

}  // namespace

std::vector<Engine> enginesOf(const FlightInput& flight) {
  // One channel that names an engine is enough to make the flight a twin's.
  for (const Channel& c : flight.channels) {
    if (c.engine != Engine::None) return {Engine::Left, Engine::Right};
  }
  return {Engine::None};
}

EngineChannels channelsOf(const FlightInput& flight, Engine engine) {
  EngineChannels e;
  e.engine = engine;
  for (const Channel& c : flight.channels) {
    if (!belongs(c, engine)) continue;
    // A twin's fuel flow must name its engine, while pressure and RPM may be shared; the last
    // match wins.
    if (c.role == Role::FuelFlow && c.engine == engine) e.fuelFlow = &c;
    if (c.role == Role::ManifoldPressure) e.manifoldPressure = &c;
    if (c.role == Role::Rpm) e.rpm = &c;
    if (c.role == Role::ExhaustTemperature && c.engine == engine) e.exhaust.push_back(&c);
  }
  // Stable, so channels with equal cylinder numbers keep the flight's order.
  std::stable_sort(e.exhaust.begin(), e.exhaust.end(),
                   [](const Channel* a, const Channel* b) { return a->cylinder < b->cylinder; });
  return e;
}

}  // namespace torvix::analysis
