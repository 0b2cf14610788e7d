/*
 * Steps through the legs' target figures sample by sample and lets the power and temperature
 * readings follow with a lag, the power within seconds and the head temperatures over minutes. A
 * test adjusts a WholeFlight, has flightOf turn it into a FlightInput, then alters single channels
 * through channelNamed and addTo at times taken from startOf. Those times are seconds from the
 * first sample, as in the input itself. The jitter comes from the flight's seed, so equal settings
 * give equal readings.
 */
#pragma once
// A whole flight of known phases for the analysis's tests: taxi, run-up,
// taxi, take-off, climb, cruise, descent, landing, each at its power, with
// the outside air cooling in the climb and warming in the descent, four
// cylinders' exhaust and head temperatures, oil pressure, volts and the
// instrument's fuel count. Tests then change a channel over a stretch.
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/flight_input.h"
#include "analysis/phases.h"

namespace torvix::analysis::testing {

struct Leg {
  Phase phase;
  double seconds;
  double rpm, manifold, fuelFlow;  // GPH
  double outsidePerMinute;         // F a minute
  double egt, cht;
};

struct WholeFlight {
  double interval = 6;
  // The legs add up to 3660 s, 611 samples at 6 s. The climb's ten minutes at -3 F take the
  // outside air from 60 to 30, and the descent brings it back.
  std::vector<Leg> legs{
      {Phase::Taxi, 240, 1000, 12, 3, 0, 1000, 250},      {Phase::Runup, 60, 1800, 18, 6, 0, 1200, 280},
      {Phase::Taxi, 60, 1000, 12, 3, 0, 1050, 280},       {Phase::Takeoff, 60, 2700, 29, 21, 0, 1300, 330},
      {Phase::Climb, 600, 2700, 27, 20, -3.0, 1320, 380}, {Phase::Cruise, 1800, 2400, 23, 11, 0, 1480, 360},
      {Phase::Descent, 600, 2300, 17, 7, 3.0, 1250, 320}, {Phase::Landing, 240, 1000, 12, 3, 0, 1000, 280}};
  int cylinders = 4;
  double volts = 14.1;
  double oilPressure = 75;
  double noise = 1.0;  // share of the usual jitter
  bool twin = false;   // both engines' fuel flow and temperatures, no RPM or manifold pressure
  std::uint64_t seed = 7;

  // Given the number of legs, this is the whole flight's length, which flightOf relies on.
  double startOf(std::size_t leg) const {
    double t = 0;
    for (std::size_t k = 0; k < leg; ++k) t += legs[k].seconds;
    return t;
  }
  // The first leg of that phase counts: Taxi gives 0, not the second taxi at 300 s. A phase
  // without a leg gives -1.
  double startOf(Phase phase) const {
    for (std::size_t k = 0; k < legs.size(); ++k) {
      if (legs[k].phase == phase) return startOf(k);
    }
    return -1;
  }
};

// Twelve even draws between 0 and 1 sum to a mean of 6 and a variance of 1, so taking off 6
// centres them, and no value lies beyond 6 either way.
class Jitter {
 public:
  explicit Jitter(std::uint64_t seed) : state_(seed) {}
  double next() {  // about normal, mean 0, deviation 1
    double sum = 0;
    for (int i = 0; i < 12; ++i) {
      state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
      // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2 to the 53rd,
      // so the share stays below 1.
      sum += static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    return sum - 6;
  }

 private:
  std::uint64_t state_;
};

// Closes a fixed share of the gap each sample: at 6 s with a lag of 4 s it is 0.78, so RPM going
// from 1000 to 2700 reads about 2321 after one step.
inline double lagTowards(double value, double target, double interval, double seconds) {
  return value + (target - value) * (1 - std::exp(-interval / seconds));
}

inline FlightInput flightOf(const WholeFlight& w) {
  FlightInput in;
  in.seed = w.seed;
  Jitter jitter(w.seed);
  const int engines = w.twin ? 2 : 1;
  const char* prefixes[] = {"", "L", "R"};
  for (int e = 0; e < engines; ++e) {
    const std::string p = prefixes[w.twin ? e + 1 : 0];
    const Engine engine = !w.twin ? Engine::None : e == 0 ? Engine::Left : Engine::Right;
    for (int c = 1; c <= w.cylinders; ++c) in.channels.push_back({p + "E" + std::to_string(c), Role::ExhaustTemperature, c, engine, {}});
    for (int c = 1; c <= w.cylinders; ++c) in.channels.push_back({p + "C" + std::to_string(c), Role::CylinderHead, c, engine, {}});
    in.channels.push_back({p + "FF", Role::FuelFlow, 0, engine, {}});
    in.channels.push_back({p + "OILP", Role::OilPressure, 0, engine, {}});
    in.channels.push_back({p + "USD", Role::FuelUsed, 0, engine, {}});
  }
  if (!w.twin) {
    in.channels.push_back({"RPM", Role::Rpm, 0, Engine::None, {}});
    in.channels.push_back({"MAP", Role::ManifoldPressure, 0, Engine::None, {}});
  }
  in.channels.push_back({"OAT", Role::OutsideAir, 0, Engine::None, {}});
  in.channels.push_back({"BAT", Role::Volts, 0, Engine::None, {}});
  const double total = w.startOf(w.legs.size());
  // Starting on the first leg's targets avoids a warm-up transient at the first samples.
  double rpm = w.legs.front().rpm, map = w.legs.front().manifold, ff = w.legs.front().fuelFlow;
  double egt = w.legs.front().egt, cht = w.legs.front().cht, oat = 60, used = 0;
  std::size_t leg = 0;
  for (double t = 0; t <= total; t += w.interval) {
    while (leg + 1 < w.legs.size() && t >= w.startOf(leg + 1)) ++leg;
    const Leg& l = w.legs[leg];
    rpm = lagTowards(rpm, l.rpm, w.interval, 4);
    map = lagTowards(map, l.manifold, w.interval, 4);
    ff = lagTowards(ff, l.fuelFlow, w.interval, 4);
    egt = lagTowards(egt, l.egt, w.interval, 20);
    cht = lagTowards(cht, l.cht, w.interval, 90);
    oat += l.outsidePerMinute * w.interval / 60;
    used += ff * w.interval / 3600;
    in.seconds.push_back(t);
    for (Channel& c : in.channels) {
      // One draw for each channel at each sample, used or not, so adding or moving a channel
      // changes the jitter of the others.
      const double n = w.noise * jitter.next();
      // Cylinders 1 to 4 get 0, +10, -10 and 0 degrees, half that for the heads.
      const double offset = 10.0 * (c.cylinder % 3) - 10;
      switch (c.role) {
        case Role::ExhaustTemperature: c.values.push_back(std::round(egt + offset + 3 * n)); break;
        case Role::CylinderHead: c.values.push_back(std::round(cht + offset / 2 + n)); break;
        case Role::FuelFlow: c.values.push_back(std::round((ff + 0.1 * n) * 10) / 10); break;
        case Role::OilPressure: c.values.push_back(std::round(w.oilPressure + n)); break;
        case Role::FuelUsed: c.values.push_back(std::round(used * 10) / 10); break;
        case Role::Rpm: c.values.push_back(std::round(rpm + 5 * n)); break;
        case Role::ManifoldPressure: c.values.push_back(std::round((map + 0.1 * n) * 10) / 10); break;
        case Role::OutsideAir: c.values.push_back(std::round(oat + 0.3 * n)); break;
        case Role::Volts: c.values.push_back(std::round((w.volts + 0.05 * n) * 10) / 10); break;
        case Role::Other: c.values.push_back(kNotAvailable); break;
      }
    }
  }
  return in;
}

// The reference points into the channels' vector, so adding a channel afterwards can invalidate
// it.
inline Channel& channelNamed(FlightInput& in, const std::string& name) {
  for (Channel& c : in.channels) {
    if (c.name == name) return c;
  }
  throw std::logic_error("no channel " + name);
}

// Adds `amount` to a channel's readings from `from` to `to` seconds,
// ramping in and out over `ramp` seconds.
inline void addTo(FlightInput& in, const std::string& name, double from, double to, double amount, double ramp = 0) {
  Channel& c = channelNamed(in, name);
  for (std::size_t i = 0; i < in.samples(); ++i) {
    const double t = in.seconds[i];
    if (t < from || t > to || !isAvailable(c.values[i])) continue;
    double share = 1;
    // From 420 to 1020 s with a ramp of 120, the share at 480 s is 0.5. A stretch shorter than two
    // ramps does not reach the full amount.
    if (ramp > 0) share = std::min({1.0, (t - from) / ramp, (to - t) / ramp});
    // The addition is rounded, so whole readings stay whole and an amount under a half adds
    // nothing.
    c.values[i] += std::round(amount * share);
  }
}

}  // namespace torvix::analysis::testing
