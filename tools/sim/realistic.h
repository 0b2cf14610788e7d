#pragma once
// Realistic flights and data files from a seed. The same seed gives the same
// bytes on every machine: the generator uses its own integer PRNG and plain
// arithmetic only (no library distributions or transcendental functions).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/data_file_builder.h"
#include "sim/flight_encoder.h"

namespace torvix::sim {

// Called with each flight once made, the rows of its cruise [first, end) and
// its seed: the simulator's sweeps rewrite the cruise through it.
using CruiseShaper = std::function<void(Flight&, std::size_t cruiseFirst, std::size_t cruiseEnd, std::uint64_t seed)>;

// The first row of each phase of a realistic flight, as it was flown: the
// engine starts at `taxi` (warm-up and taxi), then the run-up, the take-off
// (full power, the climb following it), the cruise, the descent, the landing
// (taxi in) and the shut-down.
struct PhaseRows {
  std::size_t taxi = 0, runup = 0, takeoff = 0, cruise = 0, descent = 0, landing = 0, shutDown = 0;
};

// Called with each flight once made (after the cruise's shaper) and where
// its phases lie: the simulator's story events rewrite the flight through it.
using FlightShaper = std::function<void(Flight&, const PhaseRows& phases, std::uint64_t seed)>;

// splitmix64
class Prng {
 public:
  explicit Prng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  int between(int low, int high);  // inclusive
  double unit();                   // [0, 1)
  double around(double spread);    // (-spread, +spread)
  bool chance(int percent);

 private:
  std::uint64_t state_;
};

struct RealisticOptions {
  std::uint64_t seed = 1;
  Engines engines = Engines::Single;
  std::uint16_t flightNumber = 1;
  std::size_t rows = 0;  // 0: 300 to 900 rows, chosen by the seed
  std::uint16_t interval = 6;
  bool engineFahrenheit = true;
  bool oatFahrenheit = true;
  int cylinders = 0;                // 0: chosen by the seed
  std::optional<bool> turbo;        // empty: chosen by the seed
  bool secondTurbine = false;       // T2 beside T1 (turbocharged flights only)
  int noisePercent = 100;           // the readings' noise, as a share of the usual
  CruiseShaper shapeCruise;         // empty: the cruise as drawn
  FlightShaper shapeFlight;         // empty: the flight as drawn
  std::uint8_t month = 8, day = 15, year = 18, hour = 11, minute = 16, second = 58;
};

// A flight from engine start to shut-down: engine off (identical rows, so
// repeat counts), start and warm-up, run-up, take-off and climb, cruise with
// leaned exhaust temperatures and a spread between cylinders, descent with
// cooling heads, landing and taxi. Some seeds add a turbocharger (T1, CDT,
// IAT), 7 or 9 cylinders, an exhaust probe that is "not available" for a
// while, and MARK events.
Flight realisticFlight(const RealisticOptions& options);
// The same flight encoded as it is made, its rows never all kept: for the
// longest flights. `headerChecksum` is what the header's bytes XOR to, as
// in Flight's header.
EncodedFlight encodedRealisticFlight(const RealisticOptions& options, std::uint8_t headerChecksum = 0);

struct RealisticFileOptions {
  std::uint64_t seed = 1;
  std::size_t flights = 3;
  bool twin = false;
  std::string modelText;    // empty: "760" for twin, else "830"
  std::string versionText;  // empty: one whose flights carry their interval
  std::size_t rows = 0;     // per flight; 0: chosen by the seed
  std::uint16_t interval = 6;
  bool engineFahrenheit = true;
  bool oatFahrenheit = true;
  // The aircraft's engine, the same in all its flights: per engine; 0: the
  // one its first flight draws (flight 1's for numbered flights).
  int cylinders = 0;
  std::optional<bool> turbo;   // empty: as the cylinders
  bool secondTurbine = false;  // T2 beside T1 on turbocharged flights
  int noisePercent = 100;      // the readings' noise, as a share of the usual
  CruiseShaper shapeCruise;    // every flight's, as in RealisticOptions
  FlightShaper shapeFlight;    // every flight's, as in RealisticOptions
  std::string aircraft;        // the "U" line's aircraft number; empty: chosen by the seed
  // Numbered flights: flight numbers from firstFlight on, flight N dated 3 (N - 1) days after
  // 1 January 2010, each flight made from the seed, the aircraft and its number alone, so
  // that files of overlapping numbers hold the same bytes for the flights they share.
  // Empty: numbers, dates and flights follow each other as the seed draws them.
  std::optional<std::uint16_t> firstFlight;
};

// The highest flight number of numbered flights: all a flight header holds.
// Flights 1 to 9999 are 3 days apart; later ones come 20 a day, so that
// flight 65535 still falls before 2100.
inline constexpr unsigned kLastNumberedFlight = 65535;

// What becomes of each flight as it is made: flight `index` of the file
// (from 0), made with `options`, given over as the file keeps it. The file
// then holds one flight's rows at a time at most.
using FlightFinisher = std::function<FlightSource(std::size_t index, const RealisticOptions& options, Flight flight)>;

// Throws EncodeError when the model contradicts `twin`, or for numbered flights
// outside 1 to kLastNumberedFlight.
DataFile realisticDataFile(const RealisticFileOptions& options);
DataFile realisticDataFile(const RealisticFileOptions& options, const FlightFinisher& finish);

}  // namespace torvix::sim
