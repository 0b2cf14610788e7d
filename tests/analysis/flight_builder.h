#pragma once
// Flights of known sweeps for the analysis's tests: a cruise at a fuel
// flow, legs that lean or richen at a pace, each cylinder's exhaust
// temperature on a curve of known peak (falling faster lean of it).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/flight_input.h"

namespace torvix::analysis::testing {

struct Move {
  double seconds = 0;
  double toFuelFlow = 0;  // where the fuel flow stands at the move's end
  double manifoldTo = 0;  // inHg above the cruise's at the move's end
  double outsideTo = 0;   // outside-air change at the move's end (F)
  double mixtureTo = kNotAvailable;  // where the mixture stands; NaN: at the fuel flow (leaning)
};

struct Cruise {
  double interval = 6;
  double fuelFlow = 14;  // GPH
  double manifold = 24, rpm = 2400, outsideF = 40;
  std::vector<double> peaks{12.0, 12.3, 12.1, 12.6};  // per cylinder, GPH
  double peakF = 1500;
  double curvature = 40;  // F per GPH squared, rich of peak; lean of it 2.2 times as steep
  double noiseF = 0;
  double lagSeconds = 0;
  std::vector<double> lagFactor;  // per cylinder, times lagSeconds; empty: all 1
  std::vector<double> driftFPerSecond;  // per cylinder, all flight long; empty: none
  std::vector<Move> moves;        // after a hold of `hold` seconds
  double hold = 120;
  double tail = 120;
  int engines = 1;  // 2: a twin, both engines alike, the moves on the left
  double fuelFactor = 1;  // the flight's fuel unit per gallon
  bool celsius = false;
};

inline double curve(const Cruise& c, std::size_t cylinder, double ff) {
  const double d = ff - c.peaks[cylinder];
  return c.peakF - c.curvature * d * d * (d < 0 ? 2.2 : 1.0);
}

inline FlightInput flightOf(const Cruise& c) {
  FlightInput in;
  in.fuelUnit = c.fuelFactor == 1 ? FuelUnit::Gph : FuelUnit::Lph;
  in.engineCelsius = in.outsideCelsius = c.celsius;
  double total = c.hold + c.tail;
  for (const Move& m : c.moves) total += m.seconds;
  const auto samples = static_cast<std::size_t>(total / c.interval) + 1;
  const char* prefixes[] = {"", "L", "R"};
  std::uint64_t state = 12345;
  const auto noise = [&]() {
    double sum = 0;
    for (int i = 0; i < 12; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      sum += static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    return sum - 6;
  };
  const auto degrees = [&](double f, bool difference) { return c.celsius ? (difference ? f : f - 32) * 5 / 9 : f; };
  std::vector<Channel> channels;
  for (int e = 0; e < c.engines; ++e) {
    const std::string prefix = prefixes[c.engines == 1 ? 0 : e + 1];
    const Engine engine = c.engines == 1 ? Engine::None : (e == 0 ? Engine::Left : Engine::Right);
    channels.push_back({prefix + "FF", Role::FuelFlow, 0, engine, {}});
    for (std::size_t k = 0; k < c.peaks.size(); ++k) {
      channels.push_back({prefix + "E" + std::to_string(k + 1), Role::ExhaustTemperature, static_cast<int>(k + 1), engine, {}});
    }
  }
  if (c.engines == 1) {
    channels.push_back({"MAP", Role::ManifoldPressure, 0, Engine::None, {}});
    channels.push_back({"RPM", Role::Rpm, 0, Engine::None, {}});
  }
  channels.push_back({"OAT", Role::OutsideAir, 0, Engine::None, {}});
  std::vector<std::vector<double>> seen(static_cast<std::size_t>(c.engines), std::vector<double>(c.peaks.size(), kNotAvailable));
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) * c.interval;
    // Where the moves leave the fuel flow, the mixture, the power and the air.
    double ff = c.fuelFlow, mixture = c.fuelFlow, map = 0, oat = 0, start = c.hold;
    for (const Move& m : c.moves) {
      const double share = std::clamp((t - start) / m.seconds, 0.0, 1.0);
      const double mixTo = std::isnan(m.mixtureTo) ? m.toFuelFlow : m.mixtureTo;
      if (t > start) {
        ff = ff + (m.toFuelFlow - ff) * share;
        mixture = mixture + (mixTo - mixture) * share;
        map = map + (m.manifoldTo - map) * share;
        oat = oat + (m.outsideTo - oat) * share;
      }
      start += m.seconds;
    }
    in.seconds.push_back(t);
    std::size_t ch = 0;
    for (int e = 0; e < c.engines; ++e) {
      const bool moving = e == 0;
      channels[ch++].values.push_back(std::round((moving ? ff : c.fuelFlow) * c.fuelFactor * 10) / 10);
      for (std::size_t k = 0; k < c.peaks.size(); ++k) {
        const double target = curve(c, k, moving ? mixture : c.fuelFlow);
        double& s = seen[static_cast<std::size_t>(e)][k];
        const double lag = c.lagSeconds * (c.lagFactor.empty() ? 1.0 : c.lagFactor[k]);
        s = std::isnan(s) || lag <= 0 ? target : s + (target - s) * std::min(1.0, c.interval / lag);
        const double drift = c.driftFPerSecond.empty() ? 0.0 : c.driftFPerSecond[k] * t;
        channels[ch++].values.push_back(std::round(degrees(s + drift + c.noiseF * noise(), false)));
      }
    }
    if (c.engines == 1) {
      channels[ch++].values.push_back(c.manifold + map);
      channels[ch++].values.push_back(c.rpm);
    }
    channels[ch++].values.push_back(std::round(degrees(c.outsideF + oat, false)));
  }
  in.channels = std::move(channels);
  in.seed = 7;
  return in;
}

// A lean leg from the cruise's fuel flow to `to` in `seconds`.
inline Move lean(double to, double seconds) { return {seconds, to, 0, 0, kNotAvailable}; }

}  // namespace torvix::analysis::testing
