#pragma once
// The channels of one engine that the sweeps and the magneto check read:
// its fuel flow, its exhausts in cylinder order, and the manifold pressure
// and RPM where recorded.
#include <vector>

#include "analysis/flight_input.h"

namespace torvix::analysis {

struct EngineChannels {
  Engine engine = Engine::None;
  const Channel* fuelFlow = nullptr;
  const Channel* manifoldPressure = nullptr;
  const Channel* rpm = nullptr;
  std::vector<const Channel*> exhaust;  // in cylinder order
};

// The engines a flight records: a twin's two, or the single's one.
std::vector<Engine> enginesOf(const FlightInput& flight);

// A twin's engine channels carry their engine; the manifold pressure and
// RPM, where recorded, may be the aircraft's.
EngineChannels channelsOf(const FlightInput& flight, Engine engine);

}  // namespace torvix::analysis
