#include "sim/realistic.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace torvix::sim {

std::uint64_t Prng::next() {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int Prng::between(int low, int high) {
  const std::uint64_t span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<int>(next() % span);
}

double Prng::unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

double Prng::around(double spread) { return (unit() * 2.0 - 1.0) * spread; }

bool Prng::chance(int percent) { return between(1, 100) <= percent; }

namespace {

// The phases of a flight, in the order they come.
enum class Phase { Off, WarmUp, RunUp, Climb, Cruise, Descent, TaxiIn, ShutDown };
constexpr int kPhaseCount = 8;

// What the seed settles before the engine starts: the aircraft, its cruise
// setting and the weather.
struct FlightPlan {
  Engines engines = Engines::Single;
  int engineCount = 1;
  int cylinders = 6;
  bool turbo = false;
  bool secondTurbine = false;  // T2 beside T1
  double ambientMap = 0;  // tenths of inches
  double cruiseRpm = 0, cruiseMap = 0, cruiseFf = 0, cruiseEgt = 0, cruiseCht = 0, climbCht = 0;
  double groundOatC = 0, altitudeDropC = 0;
  double ambientF = 0;  // the air on the ground in F, where a cold engine starts
};

// What the engine settles towards in each phase, in degrees F, tenths of
// inches (MAP) and tenths of gallons per hour (FF).
struct Targets {
  double rpm, map, ff, egt, cht, oil, oilp;
};

Targets targetsFor(Phase phase, const FlightPlan& p) {
  const double ambientF = p.ambientF;
  switch (phase) {
    case Phase::Off: return {0, p.ambientMap, 0, ambientF + 5, ambientF, ambientF, 0};
    case Phase::WarmUp: return {1100, 135, 42, 1050, 250, 140, 70};
    case Phase::RunUp: return {1750, 180, 70, 1250, 300, 160, 76};
    case Phase::Climb:
      return {2700, p.turbo ? 345.0 : p.ambientMap - 8, 205, 1280, p.climbCht, 195, 80};
    case Phase::Cruise:
      return {p.cruiseRpm, p.cruiseMap, p.cruiseFf, p.cruiseEgt, p.cruiseCht, 185, 72};
    case Phase::Descent: return {2300, 180, 75, 1200, 300, 175, 68};
    case Phase::TaxiIn: return {1000, 130, 35, 1000, 280, 170, 55};
    case Phase::ShutDown: return {0, p.ambientMap, 0, ambientF + 40, ambientF + 150, 150, 0};
  }
  return {};
}

double oatTargetC(Phase phase, const FlightPlan& p) {
  switch (phase) {
    case Phase::Climb: return p.groundOatC - p.altitudeDropC * 0.5;
    case Phase::Cruise: return p.groundOatC - p.altitudeDropC;
    case Phase::Descent: return p.groundOatC - p.altitudeDropC * 0.4;
    default: return p.groundOatC;
  }
}

// The engine turns in every phase but the first and the last.
bool isRunning(Phase phase) { return phase != Phase::Off && phase != Phase::ShutDown; }

// First-order lag towards a target, the per-row share from a per-second rate.
double lag(double value, double target, double ratePerSecond, int interval) {
  const double k = std::min(0.5, ratePerSecond * interval);
  return value + (target - value) * k;
}

long roundToLong(double v) { return v < 0 ? static_cast<long>(v - 0.5) : static_cast<long>(v + 0.5); }

double toC(double f) { return (f - 32.0) * 5.0 / 9.0; }

// Labels of the exhaust and head channels of one engine.
std::string egtLabel(Engines e, int engine, int cyl) {
  if (e == Engines::Single) return "E" + std::to_string(cyl + 1);
  return std::string(engine == 0 ? "LE" : "RE") + std::to_string(cyl + 1);
}
std::string chtLabel(Engines e, int engine, int cyl) {
  if (e == Engines::Single) return "C" + std::to_string(cyl + 1);
  return std::string(engine == 0 ? "LC" : "RC") + std::to_string(cyl + 1);
}
std::string engineLabel(Engines e, int engine, const char* base) {
  if (e == Engines::Single) return base;
  return std::string(engine == 0 ? "L" : "R") + base;
}

bool hasHighByte(Engines engines, std::string_view label) {
  for (const ChannelRow& row : tableRows(engines)) {
    if (takesHighByte(row.kind) && row.channel.name == label) return true;
  }
  return false;
}

std::int16_t initialValueOf(Engines engines, std::string_view label) {
  for (const ChannelRow& row : tableRows(engines)) {
    if (row.channel.name == label) return row.initialValue;
  }
  return 0;
}

// What the seed decides before the first row. Each of these draws from the
// flight's one generator, and realisticFlight calls them in a fixed order:
// moving a draw changes the bytes of every seed.

// The ground's air in C by season: winter flights can start below zero.
double groundOatForMonth(Prng& rng, int month) {
  if (month == 12 || month <= 2) return rng.between(-10, 5);
  if (month >= 6 && month <= 8) return rng.between(18, 32);
  return rng.between(4, 20);
}

int cylinderCount(Prng& rng, bool twin) {
  static constexpr std::array<int, 6> kSingleEngineChoices{4, 6, 6, 6, 7, 9};  // mostly six
  return twin ? (rng.chance(50) ? 4 : 6) : kSingleEngineChoices[rng.between(0, 5)];
}

FlightPlan planFlight(Prng& rng, const RealisticOptions& o) {
  const bool twin = o.engines == Engines::Twin;
  FlightPlan plan;
  plan.engines = o.engines;
  plan.engineCount = twin ? 2 : 1;
  plan.turbo = rng.chance(33);
  // A forced choice still takes its draw, so the other draws keep their values.
  if (o.turbo) plan.turbo = *o.turbo;
  plan.secondTurbine = plan.turbo && o.secondTurbine;
  plan.ambientMap = rng.between(270, 300);
  const int cruiseHundreds = rng.between(23, 25);
  const bool cruiseAndFifty = rng.chance(50);
  plan.cruiseRpm = cruiseHundreds * 100 + (cruiseAndFifty ? 50 : 0);
  plan.cruiseMap = plan.turbo ? rng.between(280, 300) : rng.between(215, 245);
  plan.cruiseFf = rng.between(95, 140);
  plan.cruiseEgt = rng.between(1360, 1480);
  plan.cruiseCht = rng.between(330, 380);
  plan.climbCht = rng.between(385, 400);
  plan.groundOatC = groundOatForMonth(rng, o.month);
  plan.altitudeDropC = rng.between(12, 25);
  plan.ambientF = plan.groundOatC * 9.0 / 5.0 + 32.0;
  plan.cylinders = cylinderCount(rng, twin);
  if (o.cylinders != 0) plan.cylinders = o.cylinders;
  return plan;
}

// The cylinders and turbocharger a flight of the options draws (or is
// given): the same draws as the flight itself, in the same order.
std::pair<int, bool> engineOfFlight(const RealisticOptions& o) {
  Prng rng(o.seed * 0x2545F4914F6CDD1Dull + 0x1234567ull);
  if (o.rows == 0) rng.between(300, 900);
  const FlightPlan plan = planFlight(rng, o);
  return {plan.cylinders, plan.turbo};
}

struct EngineState {
  std::vector<double> egtOffset, chtOffset, egt, cht;
  double oil = 0, oilp = 0, rpm = 0, map = 0, ff = 0, usdTenths = 0, cdt = 0, iat = 0;
  double egtBias = 0;  // the second engine of a twin runs a little differently
};

// Engines standing cold at the ground's temperature. Each cylinder runs a
// little hotter or cooler than the engine's targets: that gives the spread.
std::vector<EngineState> coldEngines(Prng& rng, const FlightPlan& plan) {
  std::vector<EngineState> engines(plan.engineCount);
  for (int n = 0; n < plan.engineCount; ++n) {
    EngineState& s = engines[n];
    for (int c = 0; c < plan.cylinders; ++c) {
      s.egtOffset.push_back(rng.around(55));
      s.chtOffset.push_back(rng.around(20));
      s.egt.push_back(plan.ambientF + 5);
      s.cht.push_back(plan.ambientF);
    }
    s.oil = plan.ambientF;
    s.map = plan.ambientMap;
    s.cdt = plan.ambientF;
    s.iat = plan.ambientF;
    s.egtBias = n == 0 ? 0 : rng.around(25);
  }
  return engines;
}

// Where each phase ends, in rows: engine off and shut-down take a few rows,
// the phases in between fixed shares of the rest.
class PhaseSchedule {
 public:
  PhaseSchedule(Prng& rng, std::size_t rowCount) {
    const std::size_t off = std::min<std::size_t>(rowCount, rng.between(4, 10));
    const std::size_t shut = std::min<std::size_t>(rowCount - off, rng.between(2, 4));
    const std::size_t middle = rowCount - off - shut;
    // Warm-up, run-up, climb, cruise, descent, taxi-in.
    const std::array<double, 6> shares{0.10, 0.03, 0.12, 0.55, 0.13, 0.07};
    end_[0] = off;
    double cumulative = 0;
    for (int i = 0; i < 6; ++i) {
      cumulative += shares[i];
      end_[i + 1] = off + std::min(middle, static_cast<std::size_t>(middle * cumulative));
    }
    end_[6] = off + middle;  // the shares' rounding never leaves a row out
    end_[7] = rowCount;
  }

  Phase phaseOf(std::size_t row) const {
    int p = 0;
    while (p < kPhaseCount - 1 && row >= end_[p]) ++p;
    return static_cast<Phase>(p);
  }
  std::size_t firstRow(Phase phase) const {
    return phase == Phase::Off ? 0 : end_[static_cast<int>(phase) - 1];
  }
  std::size_t endRow(Phase phase) const { return end_[static_cast<int>(phase)]; }

 private:
  std::array<std::size_t, kPhaseCount> end_{};
};

// Things that happen on the way: an exhaust probe that drops out for a while
// in cruise, and the pilot's MARK presses in climb and cruise.
struct FlightEvents {
  std::string droppedProbe;  // empty: every probe works
  std::size_t dropFrom = 0, dropTo = 0;
  std::vector<std::size_t> marks;

  bool isDropped(std::string_view label, std::size_t row) const {
    return label == droppedProbe && row >= dropFrom && row < dropTo;
  }
  bool isMarked(std::size_t row) const {
    return std::find(marks.begin(), marks.end(), row) != marks.end();
  }
};

void drawProbeDropout(Prng& rng, const PhaseSchedule& schedule, const FlightPlan& plan,
                      FlightEvents& events) {
  const std::size_t cruiseStart = schedule.firstRow(Phase::Cruise);
  const std::size_t cruiseRows = schedule.endRow(Phase::Cruise) - cruiseStart;
  if (cruiseRows < 40 || !rng.chance(25)) return;
  // The cylinder is drawn first (the seeds' bytes depend on the order).
  const int cylinder = rng.between(0, plan.cylinders - 1);
  const int engine = rng.between(0, plan.engineCount - 1);
  events.droppedProbe = egtLabel(plan.engines, engine, cylinder);
  events.dropFrom = cruiseStart + rng.between(0, static_cast<int>(cruiseRows / 2));
  events.dropTo = events.dropFrom + rng.between(10, static_cast<int>(cruiseRows / 3));
}

void drawMarks(Prng& rng, const PhaseSchedule& schedule, FlightEvents& events) {
  const std::size_t from = schedule.firstRow(Phase::Climb);
  const std::size_t to = schedule.endRow(Phase::Cruise);
  if (to <= from + 2) return;
  for (int m = rng.between(1, 3); m > 0; --m) {
    events.marks.push_back(rng.between(static_cast<int>(from), static_cast<int>(to) - 1));
  }
}

FlightEvents drawEvents(Prng& rng, const PhaseSchedule& schedule, const FlightPlan& plan) {
  FlightEvents events;
  drawProbeDropout(rng, schedule, plan, events);
  drawMarks(rng, schedule, events);
  return events;
}

// What is common to the aircraft rather than to one engine.
struct Airframe {
  double oatC = 0;
  double bat = 0;          // tenths of volts: resting before the start
  double chargingBat = 0;  // what the alternator holds it at once running
};

Airframe airframeOnTheGround(Prng& rng, const FlightPlan& plan) {
  Airframe air;
  air.oatC = plan.groundOatC;
  air.bat = rng.between(123, 126);
  air.chargingBat = rng.between(139, 143);
  return air;
}

// The channels the aircraft of the plan records.
std::vector<std::string> recordedChannels(const FlightPlan& plan) {
  const Engines e = plan.engines;
  std::vector<std::string> labels;
  for (int n = 0; n < plan.engineCount; ++n) {
    for (int c = 0; c < plan.cylinders; ++c) labels.push_back(egtLabel(e, n, c));
    for (int c = 0; c < plan.cylinders; ++c) labels.push_back(chtLabel(e, n, c));
    for (const char* base : {"OIL", "FF", "USD", "CLD"}) labels.push_back(engineLabel(e, n, base));
    if (plan.turbo) {
      labels.push_back(engineLabel(e, n, "T1"));
      if (plan.secondTurbine) labels.push_back(engineLabel(e, n, "T2"));
      labels.push_back(engineLabel(e, n, "CDT"));
    }
  }
  labels.insert(labels.end(), {"OAT", "BAT", "MARK"});
  if (e == Engines::Single) {
    labels.insert(labels.end(), {"RPM", "HP", "MAP", "OILP"});
    if (plan.turbo) labels.push_back("IAT");
  }
  return labels;
}

FlightHeader headerFor(const RealisticOptions& o, const std::vector<std::string>& labels) {
  std::uint32_t flags = 0;
  for (const std::string& label : labels) {
    for (const ChannelRow& row : tableRows(o.engines)) {
      if (row.channel.name == label && row.code <= channel_code::LastFlagged) flags |= 1u << row.code;
    }
  }
  FlightHeader header = makeHeader(o.flightNumber, flags);
  if (!o.engineFahrenheit) header.channelFlags &= ~kEngineFahrenheitBit;
  header.unitFlags = o.oatFahrenheit ? kOatFahrenheitBit : 0;
  header.interval = o.interval;
  header.month = o.month;
  header.day = o.day;
  header.year = o.year;
  header.hour = o.hour;
  header.minute = o.minute;
  header.second = static_cast<std::uint8_t>(o.second & ~1u);
  return header;
}

// The channels a flight records, their labels in the order a Row keeps
// them; a channel's slot is its place in that order.
class ChannelSlots {
 public:
  explicit ChannelSlots(std::vector<std::string> labels) : labels_(std::move(labels)) {
    std::sort(labels_.begin(), labels_.end());
  }
  int of(std::string_view label) const {
    const auto found = std::lower_bound(labels_.begin(), labels_.end(), label);
    return found != labels_.end() && *found == label ? static_cast<int>(found - labels_.begin()) : -1;
  }
  std::size_t size() const { return labels_.size(); }
  const std::string& label(std::size_t slot) const { return labels_[slot]; }

 private:
  std::vector<std::string> labels_;
};

// The readings of one row, a slot per channel, before rounding.
using Readings = std::vector<double>;

// The slots one engine's readings go to.
struct EngineSlots {
  std::vector<int> egt, cht;
  int oil = -1, ff = -1, usd = -1, cld = -1, t1 = -1, t2 = -1, cdt = -1;
};

// The slots of the aircraft's own readings (the panel's only on a single).
struct AirframeSlots {
  int oat = -1, bat = -1, mark = -1, rpm = -1, map = -1, oilp = -1, hp = -1, iat = -1;
};

// Moves the aircraft on by one row: every value follows the targets of the
// row's phase with a lag, plus a little noise once the engine has started.
class FlightSimulation {
 public:
  FlightSimulation(Prng& rng, const RealisticOptions& options, const FlightPlan& plan,
                   std::vector<EngineState> engines, const Airframe& air, const ChannelSlots& slots)
      : rng_(rng),
        options_(options),
        plan_(plan),
        interval_(std::max<int>(1, options.interval)),
        noise_(options.noisePercent / 100.0),
        engines_(std::move(engines)),
        air_(air),
        values_(slots.size(), 0.0) {
    for (int n = 0; n < plan_.engineCount; ++n) engineSlots_.push_back(engineSlotsOf(slots, n));
    airSlots_ = {slots.of("OAT"), slots.of("BAT"), slots.of("MARK"), slots.of("RPM"),
                 slots.of("MAP"), slots.of("OILP"), slots.of("HP"), slots.of("IAT")};
  }

  // The next row's readings; valid until the next step.
  const Readings& step(Phase phase, bool marked) {
    Readings& values = values_;
    stepAirframe(phase, values);
    at(values, airSlots_.mark) = marked ? 1 : 0;
    const Targets t = targetsFor(phase, plan_);
    for (int n = 0; n < plan_.engineCount; ++n) stepEngine(n, phase, t, values);
    return values;
  }

 private:
  // With the engine off nothing moves, so those rows repeat; shut-down still
  // shows the instruments settling.
  static double noiseOf(Phase phase) { return phase == Phase::Off ? 0.0 : 1.0; }
  // Speed, fuel flow and oil pressure only jitter while the engine turns.
  static double turningNoiseOf(Phase phase) { return isRunning(phase) ? 1 : 0; }

  double engineTemperature(double fahrenheit) const {
    return options_.engineFahrenheit ? fahrenheit : toC(fahrenheit);
  }
  // A reading's noise, scaled by the options: the draw is taken whatever
  // the scale, so the other draws keep their values.
  double jitter(double spread) { return rng_.around(spread) * noise_; }

  static double& at(Readings& values, int slot) { return values[static_cast<std::size_t>(slot)]; }

  EngineSlots engineSlotsOf(const ChannelSlots& slots, int n) const {
    EngineSlots e;
    for (int c = 0; c < plan_.cylinders; ++c) {
      e.egt.push_back(slots.of(egtLabel(plan_.engines, n, c)));
      e.cht.push_back(slots.of(chtLabel(plan_.engines, n, c)));
    }
    auto slot = [&](const char* base) { return slots.of(engineLabel(plan_.engines, n, base)); };
    e.oil = slot("OIL");
    e.ff = slot("FF");
    e.usd = slot("USD");
    e.cld = slot("CLD");
    e.t1 = slot("T1");
    e.t2 = slot("T2");
    e.cdt = slot("CDT");
    return e;
  }

  void stepAirframe(Phase phase, Readings& values) {
    air_.oatC = lag(air_.oatC, oatTargetC(phase, plan_), 0.004, interval_);
    at(values, airSlots_.oat) = options_.oatFahrenheit ? air_.oatC * 9.0 / 5.0 + 32.0 : air_.oatC;
    if (isRunning(phase)) {
      air_.bat = lag(air_.bat, air_.chargingBat, 0.2, interval_) + jitter(0.6);
    }
    at(values, airSlots_.bat) = air_.bat;
  }

  void stepEngine(int n, Phase phase, const Targets& t, Readings& values) {
    EngineState& s = engines_[n];
    const EngineSlots& slots = engineSlots_[static_cast<std::size_t>(n)];
    startOrStop(s, phase, t);
    stepSpeedAndFuel(s, phase, t);
    stepOil(s, phase, t);
    const double cld = stepCylinders(s, phase, t);
    readCylinders(s, slots, phase, values);
    at(values, slots.oil) = engineTemperature(s.oil);
    at(values, slots.ff) = s.ff;
    at(values, slots.usd) = s.usdTenths;
    at(values, slots.cld) = cld;
    if (plan_.turbo) stepTurbo(s, slots, phase, values);
    if (plan_.engines == Engines::Single) readPanel(s, airSlots_, values);
  }

  // Starting and stopping are steps; in between the engine follows its targets.
  static void startOrStop(EngineState& s, Phase phase, const Targets& t) {
    if (isRunning(phase) && s.rpm < 500) s.rpm = t.rpm;
    if (!isRunning(phase)) s.rpm = 0;
  }

  void stepSpeedAndFuel(EngineState& s, Phase phase, const Targets& t) {
    s.rpm = lag(s.rpm, t.rpm, 0.3, interval_) + jitter(8) * turningNoiseOf(phase);
    s.map = lag(s.map, t.map, 0.1, interval_) + jitter(1.5) * noiseOf(phase);
    s.ff = lag(s.ff, t.ff, 0.15, interval_) + jitter(1.5) * turningNoiseOf(phase);
    s.ff = std::max(0.0, s.ff);
    s.usdTenths += s.ff * interval_ / 3600.0;
  }

  void stepOil(EngineState& s, Phase phase, const Targets& t) {
    s.oil = lag(s.oil, t.oil, 0.003, interval_) + jitter(0.6) * noiseOf(phase);
    s.oilp = std::max(0.0, lag(s.oilp, t.oilp, 0.1, interval_) +
                               jitter(1.2) * turningNoiseOf(phase));
  }

  // Exhaust and heads towards their targets; returns the cooling rate (CLD,
  // degrees a minute) of the fastest-cooling head.
  double stepCylinders(EngineState& s, Phase phase, const Targets& t) const {
    // Before the start every cylinder stands at the same temperature.
    const bool cold = phase == Phase::Off;
    double largestDrop = 0;
    for (int c = 0; c < plan_.cylinders; ++c) {
      const double egtTarget = cold ? t.egt : t.egt + s.egtOffset[c] + s.egtBias;
      s.egt[c] = lag(s.egt[c], egtTarget, 0.04, interval_);
      const double before = s.cht[c];
      s.cht[c] = lag(s.cht[c], cold ? t.cht : t.cht + s.chtOffset[c], 0.006, interval_);
      largestDrop = std::max(largestDrop, before - s.cht[c]);
    }
    return -largestDrop * 60.0 / interval_;
  }

  void readCylinders(const EngineState& s, const EngineSlots& slots, Phase phase, Readings& values) {
    for (int c = 0; c < plan_.cylinders; ++c) {
      const double egt = s.egt[c] + jitter(4) * noiseOf(phase);
      const double cht = s.cht[c] + jitter(0.8) * noiseOf(phase);
      at(values, slots.egt[static_cast<std::size_t>(c)]) = engineTemperature(egt);
      at(values, slots.cht[static_cast<std::size_t>(c)]) = engineTemperature(cht);
    }
  }

  // Turbine inlet above the hottest exhaust; compressor discharge and
  // intake air warm with the boost.
  void stepTurbo(EngineState& s, const EngineSlots& slots, Phase phase, Readings& values) {
    double hottest = -1000;
    for (double v : s.egt) hottest = std::max(hottest, v);
    const double tit = phase == Phase::Off ? hottest : hottest + 90 + jitter(5);
    const double ambientF = plan_.ambientF;
    const bool running = isRunning(phase);
    s.cdt = lag(s.cdt, running ? ambientF + s.map * 0.45 : ambientF, 0.01, interval_);
    s.iat = lag(s.iat, running ? ambientF + s.map * 0.2 : ambientF, 0.01, interval_);
    at(values, slots.t1) = engineTemperature(tit);
    // The second turbine runs a little cooler than the first.
    if (plan_.secondTurbine) at(values, slots.t2) = engineTemperature(tit - 15 + jitter(5) * noiseOf(phase));
    at(values, slots.cdt) = engineTemperature(s.cdt);
    if (plan_.engines == Engines::Single) at(values, airSlots_.iat) = engineTemperature(s.iat);
  }

  // The single-engine table's speed, pressures and power.
  static void readPanel(const EngineState& s, const AirframeSlots& slots, Readings& values) {
    at(values, slots.rpm) = s.rpm;
    at(values, slots.map) = s.map;
    at(values, slots.oilp) = s.oilp;
    at(values, slots.hp) = s.rpm < 500 ? 0.0 : std::min(100.0, s.rpm / 2700.0 * s.map / 295.0 * 100.0);
  }

  Prng& rng_;
  const RealisticOptions& options_;
  const FlightPlan& plan_;
  const int interval_;
  const double noise_;
  std::vector<EngineState> engines_;
  Airframe air_;
  Readings values_;
  std::vector<EngineSlots> engineSlots_;
  AirframeSlots airSlots_;
};

// Rounds readings into rows the records can carry: a channel without a high
// byte moves at most 250 a row, and a probe back from "not available" needs a
// change that is not 0. The first row names every channel; a later row only
// those whose value changes, which the records carry alike (a channel a row
// leaves out shows what it showed before), at a fraction of the memory.
class RowWriter {
 public:
  RowWriter(Engines engines, const ChannelSlots& slots, const FlightEvents& events) : slots_(slots) {
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      const std::string& label = slots.label(slot);
      channels_.push_back({initialValueOf(engines, label), hasHighByte(engines, label), false});
    }
    droppedSlot_ = events.droppedProbe.empty() ? -1 : slots.of(events.droppedProbe);
  }

  // The row's entries, in the order of their labels; valid until the next
  // row.
  std::span<const RowEntry> write(const Readings& values, const FlightEvents& events, std::size_t rowIndex) {
    std::vector<RowEntry>& row = entries_;
    row.clear();
    const bool dropping = droppedSlot_ >= 0 && events.isDropped(events.droppedProbe, rowIndex);
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
      Channel& channel = channels_[slot];
      const bool first = rowIndex == 0;
      if (dropping && static_cast<int>(slot) == droppedSlot_) {
        if (first || !channel.wasNotAvailable) row.emplace_back(slots_.label(slot), kNotAvailable);
        channel.wasNotAvailable = true;
        continue;
      }
      std::int32_t next = static_cast<std::int32_t>(roundToLong(values[slot]));
      std::int32_t& prev = channel.previous;
      if (!channel.highByte) next = std::clamp(next, prev - 250, prev + 250);
      if (channel.wasNotAvailable && next == prev) ++next;
      const bool changes = first || next != prev || channel.wasNotAvailable;
      channel.wasNotAvailable = false;
      prev = next;
      if (changes) row.emplace_back(slots_.label(slot), next);
    }
    return row;
  }

 private:
  struct Channel {
    std::int32_t previous;  // last value written
    bool highByte;
    bool wasNotAvailable;
  };
  const ChannelSlots& slots_;
  std::vector<Channel> channels_;
  int droppedSlot_ = -1;
  std::vector<RowEntry> entries_;
};

}  // namespace

namespace {

// Where a flight's cruise lies (from `first` up to below `end`) and where
// each of its phases begins.
struct FlightRows {
  std::size_t first = 0, end = 0;
  PhaseRows phases;
};

// Makes the flight of the options: tells `header` the flight's engines and
// header, then `row` each row in turn; returns where its cruise lies.
template <typename HeaderSink, typename RowSink>
FlightRows makeRealisticFlight(const RealisticOptions& o, HeaderSink&& header, RowSink&& row) {
  Prng rng(o.seed * 0x2545F4914F6CDD1Dull + 0x1234567ull);
  // The draws, in the order every seed's bytes depend on (engineOfFlight
  // takes the first of them again).
  const std::size_t rowCount = o.rows != 0 ? o.rows : static_cast<std::size_t>(rng.between(300, 900));
  const FlightPlan plan = planFlight(rng, o);
  std::vector<EngineState> engines = coldEngines(rng, plan);
  const PhaseSchedule schedule(rng, rowCount);
  const FlightEvents events = drawEvents(rng, schedule, plan);
  const Airframe air = airframeOnTheGround(rng, plan);

  const std::vector<std::string> labels = recordedChannels(plan);
  header(rowCount, headerFor(o, labels));

  // Then the rows, which draw their noise as they go.
  const ChannelSlots slots(labels);
  FlightSimulation simulation(rng, o, plan, std::move(engines), air, slots);
  RowWriter writer(o.engines, slots, events);
  for (std::size_t r = 0; r < rowCount; ++r) {
    row(writer.write(simulation.step(schedule.phaseOf(r), events.isMarked(r)), events, r));
  }
  const PhaseRows phases{schedule.firstRow(Phase::WarmUp),  schedule.firstRow(Phase::RunUp),
                         schedule.firstRow(Phase::Climb),   schedule.firstRow(Phase::Cruise),
                         schedule.firstRow(Phase::Descent), schedule.firstRow(Phase::TaxiIn),
                         schedule.firstRow(Phase::ShutDown)};
  return FlightRows{schedule.firstRow(Phase::Cruise), schedule.endRow(Phase::Cruise), phases};
}

}  // namespace

Flight realisticFlight(const RealisticOptions& o) {
  Flight flight;
  flight.engines = o.engines;
  const FlightRows cruise = makeRealisticFlight(
      o,
      [&](std::size_t rowCount, const FlightHeader& header) {
        flight.header = header;
        flight.rows.reserve(rowCount);
      },
      [&](std::span<const RowEntry> entries) {
        Row& row = flight.rows.emplace_back();
        for (const auto& [label, reading] : entries) row.emplace_hint(row.end(), label, reading);
      });
  // The sweeps and the story's events rewrite parts of the whole flight,
  // reading every channel of every row: the rows given whole (a row written
  // only with the readings that changed carries the others on), one
  // flight's at a time.
  if (o.shapeCruise || o.shapeFlight) {
    Row carried;
    for (Row& row : flight.rows) {
      for (const auto& [label, reading] : row) carried[label] = reading;
      row = carried;
    }
  }
  if (o.shapeCruise) o.shapeCruise(flight, cruise.first, cruise.end, o.seed);
  if (o.shapeFlight) o.shapeFlight(flight, cruise.phases, o.seed);
  return flight;
}

EncodedFlight encodedRealisticFlight(const RealisticOptions& o, std::uint8_t headerChecksum) {
  if (o.shapeCruise || o.shapeFlight) {
    // A flight to shape needs its whole rows at once.
    Flight flight = realisticFlight(o);
    flight.header.checksum = headerChecksum;
    return encodeFlight(flight);
  }
  std::optional<FlightEncoder> encoder;
  makeRealisticFlight(
      o,
      [&](std::size_t, FlightHeader header) {
        header.checksum = headerChecksum;
        encoder.emplace(o.engines, header);
      },
      [&](std::span<const RowEntry> row) { encoder->addRow(row); });
  return encoder->finish();
}

namespace {

int daysInMonth(int month, int year) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;  // two-digit years of 2000 to 2099
  return days[month - 1];
}

void addDays(int& month, int& day, int& year, int count) {
  for (; count > 0; --count) {
    if (++day > daysInMonth(month, year)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        year = (year + 1) % 128;
      }
    }
  }
}

// What every flight of the file shares: the table, the length, the units and
// the engine the options ask for.
RealisticOptions flightOptionsOf(const RealisticFileOptions& o) {
  RealisticOptions f;
  f.engines = o.twin ? Engines::Twin : Engines::Single;
  f.rows = o.rows;
  f.interval = o.interval;
  f.engineFahrenheit = o.engineFahrenheit;
  f.oatFahrenheit = o.oatFahrenheit;
  f.cylinders = o.cylinders;
  f.turbo = o.turbo;
  f.secondTurbine = o.secondTurbine;
  f.noisePercent = o.noisePercent;
  f.shapeCruise = o.shapeCruise;
  f.shapeFlight = o.shapeFlight;
  return f;
}

struct Date {
  int month = 1, day = 1, year = 10;
};

// A flight of the aircraft's engine; a forced choice still takes its
// draw, so the flight's other draws keep their values.
void withEngine(RealisticOptions& f, std::pair<int, bool> engine) {
  f.cylinders = engine.first;
  f.turbo = engine.second;
}

// The flight's date and start time; the second is the generator's next draw.
void startFlightAt(RealisticOptions& f, const Date& date, int startMinute, Prng& rng) {
  f.month = static_cast<std::uint8_t>(date.month);
  f.day = static_cast<std::uint8_t>(date.day);
  f.year = static_cast<std::uint8_t>(date.year);
  f.hour = static_cast<std::uint8_t>(startMinute / 60);
  f.minute = static_cast<std::uint8_t>(startMinute % 60);
  f.second = static_cast<std::uint8_t>(rng.between(0, 29) * 2);
}

// Flights that follow each other as the file's generator draws them: a few
// a day, with rest days between; leaves `date` on the last flight's day.
void appendDrawnFlights(Prng& rng, const RealisticFileOptions& o, DataFile& file, Date& date,
                        const FlightFinisher& finish) {
  int& month = date.month;
  int& day = date.day;
  int& year = date.year;
  int flightNumber = rng.between(20, 400);
  int earliestMinute = 7 * 60;  // of the day: flights of one day follow each other
  std::pair<int, bool> engine;
  for (std::size_t i = 0; i < o.flights; ++i) {
    int startMinute = earliestMinute + rng.between(20, 240);
    if (startMinute > 19 * 60) {
      addDays(month, day, year, 1);
      startMinute = rng.between(7 * 60, 12 * 60);
    }
    RealisticOptions f = flightOptionsOf(o);
    f.seed = rng.next();
    f.flightNumber = static_cast<std::uint16_t>(flightNumber++);
    startFlightAt(f, date, startMinute, rng);
    // The aircraft's engine is the one its first flight draws.
    if (i == 0) engine = engineOfFlight(f);
    withEngine(f, engine);
    Flight flight = realisticFlight(f);
    earliestMinute = startMinute + static_cast<int>(flight.rows.size() * o.interval / 60);
    file.flights.push_back(finish(i, f, std::move(flight)));
    const int restDays = rng.between(0, 3);
    if (restDays > 0) {
      addDays(month, day, year, restDays);
      earliestMinute = 7 * 60;
    }
  }
}

// FNV-1a: the aircraft number as part of a numbered flight's seed.
std::uint64_t textHash(std::string_view text) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001B3ull;
  }
  return h;
}

constexpr int kDaysBetweenNumberedFlights = 3;
// Past this number flights come kLaterFlightsPerDay a day, one in each of
// the day's slots, so that flight 65535 still falls before 2100.
constexpr unsigned kLastFlightDaysApart = 9999;
constexpr unsigned kLaterFlightsPerDay = 20;
constexpr int kLaterFlightSlotMinutes = 24 * 60 / kLaterFlightsPerDay;

Date numberedFlightDate(unsigned number) {
  Date date;  // 1 January 2010
  const unsigned daysApart = std::min(number, kLastFlightDaysApart);
  addDays(date.month, date.day, date.year, kDaysBetweenNumberedFlights * (static_cast<int>(daysApart) - 1));
  if (number > kLastFlightDaysApart) {
    addDays(date.month, date.day, date.year, static_cast<int>((number - kLastFlightDaysApart - 1) / kLaterFlightsPerDay + 1));
  }
  return date;
}

// The minute of the day a numbered flight starts at, the generator's next
// draw: between 07:00 and 16:00, or in its slot of the day past flight 9999.
int numberedFlightStart(unsigned number, Prng& rng) {
  if (number <= kLastFlightDaysApart) return rng.between(7 * 60, 16 * 60);
  const int slot = static_cast<int>((number - kLastFlightDaysApart - 1) % kLaterFlightsPerDay);
  return slot * kLaterFlightSlotMinutes + rng.between(0, 10);
}

// The options of flight `number` of the aircraft: its seed, date and start
// time come from the file's seed, the aircraft and the number alone, never
// from the flights around it.
RealisticOptions numberedFlightOptions(const RealisticFileOptions& o, std::string_view aircraft, unsigned number) {
  RealisticOptions f = flightOptionsOf(o);
  Prng rng(o.seed * 0x9E3779B97F4A7C15ull ^ textHash(aircraft) ^ (std::uint64_t{number} << 40));
  f.seed = rng.next();
  f.flightNumber = static_cast<std::uint16_t>(number);
  const int startMinute = numberedFlightStart(number, rng);
  startFlightAt(f, numberedFlightDate(number), startMinute, rng);
  return f;
}

// Flights `first` to `end` - 1 of the aircraft, with the engine its flight 1
// draws.
void appendNumberedFlights(const RealisticFileOptions& o, DataFile& file, unsigned first, unsigned end,
                           const FlightFinisher& finish) {
  const std::pair<int, bool> engine = engineOfFlight(numberedFlightOptions(o, file.unitId, 1));
  for (unsigned n = first; n < end; ++n) {
    RealisticOptions f = numberedFlightOptions(o, file.unitId, n);
    withEngine(f, engine);
    file.flights.push_back(finish(n - first, f, realisticFlight(f)));
  }
}

// The instrument keeps its alarm limits in the engine's own degrees: those
// of the Fahrenheit defaults, in C (a spread and a cooling rate as
// differences, the other temperatures as readings).
std::array<std::uint16_t, 8> celsiusLimitsOf(const std::array<std::uint16_t, 8>& fahrenheit) {
  const auto difference = [](std::uint16_t f) { return static_cast<std::uint16_t>(roundToLong(f * 5.0 / 9.0)); };
  const auto reading = [](std::uint16_t f) { return static_cast<std::uint16_t>(roundToLong(toC(f))); };
  // Vhi, Vlo, DIF, Chi, CLD, Thi, Ohi, Olo
  return {fahrenheit[0], fahrenheit[1], difference(fahrenheit[2]), reading(fahrenheit[3]),
          difference(fahrenheit[4]), reading(fahrenheit[5]), reading(fahrenheit[6]), reading(fahrenheit[7])};
}

}  // namespace

DataFile realisticDataFile(const RealisticFileOptions& o) {
  return realisticDataFile(o, [](std::size_t, const RealisticOptions&, Flight flight) -> FlightSource { return flight; });
}

DataFile realisticDataFile(const RealisticFileOptions& o, const FlightFinisher& finish) {
  Prng rng(o.seed ^ 0xD1B54A32D192ED03ull);
  DataFile file;
  file.modelText = !o.modelText.empty() ? o.modelText : (o.twin ? "760" : "830");
  if (file.isTwinEngine() != o.twin) {
    throw EncodeError("model " + file.modelText + (o.twin ? " is not" : " is") +
                      " the twin-engine model");
  }
  file.versionText = !o.versionText.empty() ? o.versionText : (o.twin ? "140" : "300");
  static constexpr std::array<const char*, 6> kUnits{"N4417T", "N21GX", "N735PW",
                                                     "N88SK", "N6192A", "C-GTVX"};
  // A given aircraft still takes the draw, so the other draws keep their values.
  file.unitId = kUnits[rng.between(0, static_cast<int>(kUnits.size()) - 1)];
  if (!o.aircraft.empty()) file.unitId = o.aircraft;
  file.fuelMain = static_cast<std::uint16_t>(rng.between(40, 90));
  file.fuelAux = static_cast<std::uint16_t>(rng.chance(30) ? rng.between(10, 30) : 0);
  file.fuelKFactor = static_cast<std::uint16_t>(rng.between(2800, 3100));
  file.trailingFuelUnitCode = 0;  // GPH
  if (!o.engineFahrenheit) file.alarmLimits = celsiusLimitsOf(file.alarmLimits);

  Date date;
  date.month = rng.between(1, 12);
  date.day = rng.between(1, 28);
  date.year = rng.between(15, 24);
  if (o.firstFlight) {
    const unsigned first = *o.firstFlight, end = first + static_cast<unsigned>(o.flights);
    if (first == 0 || end > kLastNumberedFlight + 1) {
      throw EncodeError("numbered flights run from 1 to " + std::to_string(kLastNumberedFlight));
    }
    appendNumberedFlights(o, file, first, end, finish);
    if (end > first) date = numberedFlightDate(end - 1);
  } else {
    appendDrawnFlights(rng, o, file, date, finish);
  }
  addDays(date.month, date.day, date.year, 1);
  file.downloadMonth = static_cast<std::uint8_t>(date.month);
  file.downloadDay = static_cast<std::uint8_t>(date.day);
  file.downloadYear = static_cast<std::uint8_t>(date.year);
  file.downloadHour = static_cast<std::uint8_t>(rng.between(8, 19));
  file.downloadMinute = static_cast<std::uint8_t>(rng.between(0, 59));
  return file;
}

}  // namespace torvix::sim
