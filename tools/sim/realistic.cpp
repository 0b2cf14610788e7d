#include "sim/realistic.h"

#include <algorithm>
#include <array>
#include <map>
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

enum class Phase { Off, WarmUp, RunUp, Climb, Cruise, Descent, TaxiIn, ShutDown };

// What the engine settles towards in each phase, in degrees F, tenths of
// inches (MAP) and tenths of gallons per hour (FF).
struct Targets {
  double rpm, map, ff, egt, cht, oil, oilp;
};

struct FlightPlan {
  double ambientMap;  // tenths of inches
  double cruiseRpm, cruiseMap, cruiseFf, cruiseEgt, cruiseCht, climbCht;
  double groundOatC, altitudeDropC;
  bool turbo;
};

Targets targetsFor(Phase phase, const FlightPlan& p, double ambientF) {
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

// First-order lag towards a target, the per-row share from a per-second rate.
double lag(double value, double target, double ratePerSecond, int interval) {
  const double k = std::min(0.5, ratePerSecond * interval);
  return value + (target - value) * k;
}

struct EngineState {
  int cylinders = 6;
  std::vector<double> egtOffset, chtOffset, egt, cht;
  double oil = 0, oilp = 0, rpm = 0, map = 0, ff = 0, usdTenths = 0, cdt = 0, iat = 0;
  double egtBias = 0;  // the second engine of a twin runs a little differently
};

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
    if ((row.kind == 20 || row.kind == 21) && row.label == label) return true;
  }
  return false;
}

std::int16_t initialValueOf(Engines engines, std::string_view label) {
  for (const ChannelRow& row : tableRows(engines)) {
    if (row.label == label) return row.initialValue;
  }
  return 0;
}

}  // namespace

Flight realisticFlight(const RealisticOptions& o) {
  Prng rng(o.seed * 0x2545F4914F6CDD1Dull + 0x1234567ull);
  const Engines e = o.engines;
  const bool twin = e == Engines::Twin;
  const int interval = std::max<int>(1, o.interval);
  const std::size_t rowCount = o.rows != 0 ? o.rows : static_cast<std::size_t>(rng.between(300, 900));

  FlightPlan plan{};
  plan.turbo = rng.chance(33);
  plan.ambientMap = rng.between(270, 300);
  plan.cruiseRpm = rng.between(23, 25) * 100 + (rng.chance(50) ? 50 : 0);
  plan.cruiseMap = plan.turbo ? rng.between(280, 300) : rng.between(215, 245);
  plan.cruiseFf = rng.between(95, 140);
  plan.cruiseEgt = rng.between(1360, 1480);
  plan.cruiseCht = rng.between(330, 380);
  plan.climbCht = rng.between(385, 400);
  if (o.month == 12 || o.month <= 2) {
    plan.groundOatC = rng.between(-10, 5);
  } else if (o.month >= 6 && o.month <= 8) {
    plan.groundOatC = rng.between(18, 32);
  } else {
    plan.groundOatC = rng.between(4, 20);
  }
  plan.altitudeDropC = rng.between(12, 25);
  const double ambientF = plan.groundOatC * 9.0 / 5.0 + 32.0;

  static constexpr std::array<int, 6> kCylinderChoices{4, 6, 6, 6, 7, 9};
  const int cylinders = twin ? (rng.chance(50) ? 4 : 6) : kCylinderChoices[rng.between(0, 5)];
  const int engineCount = twin ? 2 : 1;

  std::vector<EngineState> engines(engineCount);
  for (int n = 0; n < engineCount; ++n) {
    EngineState& s = engines[n];
    s.cylinders = cylinders;
    for (int c = 0; c < cylinders; ++c) {
      s.egtOffset.push_back(rng.around(55));
      s.chtOffset.push_back(rng.around(20));
      s.egt.push_back(ambientF + 5);
      s.cht.push_back(ambientF);
    }
    s.oil = ambientF;
    s.map = plan.ambientMap;
    s.cdt = ambientF;
    s.iat = ambientF;
    s.egtBias = n == 0 ? 0 : rng.around(25);
  }

  // Channels.
  std::vector<std::string> labels;
  for (int n = 0; n < engineCount; ++n) {
    for (int c = 0; c < cylinders; ++c) labels.push_back(egtLabel(e, n, c));
    for (int c = 0; c < cylinders; ++c) labels.push_back(chtLabel(e, n, c));
    for (const char* base : {"OIL", "FF", "USD", "CLD"}) labels.push_back(engineLabel(e, n, base));
    if (plan.turbo) {
      labels.push_back(engineLabel(e, n, "T1"));
      labels.push_back(engineLabel(e, n, "CDT"));
    }
  }
  labels.insert(labels.end(), {"OAT", "BAT", "MARK"});
  if (!twin) {
    labels.insert(labels.end(), {"RPM", "HP", "MAP", "OILP"});
    if (plan.turbo) labels.push_back("IAT");
  }

  Flight flight;
  flight.engines = e;
  std::uint32_t flags = 0;
  for (const std::string& label : labels) {
    for (const ChannelRow& row : tableRows(e)) {
      if (row.label == label && row.code <= 31) flags |= 1u << row.code;
    }
  }
  flight.header = makeHeader(o.flightNumber, flags);
  if (!o.engineFahrenheit) flight.header.channelFlags &= ~kEngineFahrenheitBit;
  flight.header.unitFlags = o.oatFahrenheit ? kOatFahrenheitBit : 0;
  flight.header.interval = o.interval;
  flight.header.month = o.month;
  flight.header.day = o.day;
  flight.header.year = o.year;
  flight.header.hour = o.hour;
  flight.header.minute = o.minute;
  flight.header.second = static_cast<std::uint8_t>(o.second & ~1u);

  // Phase boundaries.
  const std::size_t off = std::min<std::size_t>(rowCount, rng.between(4, 10));
  const std::size_t shut = std::min<std::size_t>(rowCount - off, rng.between(2, 4));
  const std::size_t middle = rowCount - off - shut;
  const std::array<double, 6> shares{0.10, 0.03, 0.12, 0.55, 0.13, 0.07};
  std::array<std::size_t, 8> phaseEnd{};
  phaseEnd[0] = off;
  double cumulative = 0;
  for (int i = 0; i < 6; ++i) {
    cumulative += shares[i];
    phaseEnd[i + 1] = off + std::min(middle, static_cast<std::size_t>(middle * cumulative));
  }
  phaseEnd[6] = off + middle;
  phaseEnd[7] = rowCount;
  auto phaseOf = [&](std::size_t row) {
    int p = 0;
    while (p < 7 && row >= phaseEnd[p]) ++p;
    return static_cast<Phase>(p);
  };

  // An exhaust probe that drops out for a while in cruise, and MARK events.
  std::string droppedProbe;
  std::size_t dropFrom = 0, dropTo = 0;
  const std::size_t cruiseRows = phaseEnd[4] - phaseEnd[3];
  if (cruiseRows >= 40 && rng.chance(25)) {
    droppedProbe = egtLabel(e, rng.between(0, engineCount - 1), rng.between(0, cylinders - 1));
    dropFrom = phaseEnd[3] + rng.between(0, static_cast<int>(cruiseRows / 2));
    dropTo = dropFrom + rng.between(10, static_cast<int>(cruiseRows / 3));
  }
  std::vector<std::size_t> marks;
  if (phaseEnd[4] > phaseEnd[2] + 2) {
    for (int m = rng.between(1, 3); m > 0; --m) {
      marks.push_back(rng.between(static_cast<int>(phaseEnd[2]), static_cast<int>(phaseEnd[4]) - 1));
    }
  }

  double oatC = plan.groundOatC;
  double bat = rng.between(123, 126);
  const double chargingBat = rng.between(139, 143);

  std::map<std::string, std::int32_t, std::less<>> previous;  // last value written
  for (const std::string& label : labels) previous[label] = initialValueOf(e, label);
  std::map<std::string, bool, std::less<>> wasNotAvailable;

  flight.rows.reserve(rowCount);
  for (std::size_t r = 0; r < rowCount; ++r) {
    const Phase phase = phaseOf(r);
    const bool running = phase != Phase::Off && phase != Phase::ShutDown;
    // Engine off: nothing moves, so these rows repeat.
    const double noise = phase == Phase::Off ? 0.0 : 1.0;
    const Targets t = targetsFor(phase, plan, ambientF);
    std::map<std::string, double, std::less<>> values;

    oatC = lag(oatC, oatTargetC(phase, plan), 0.004, interval);
    values["OAT"] = o.oatFahrenheit ? oatC * 9.0 / 5.0 + 32.0 : oatC;
    bat = running ? lag(bat, chargingBat, 0.2, interval) + rng.around(0.6) * noise : bat;
    values["BAT"] = bat;
    values["MARK"] = std::find(marks.begin(), marks.end(), r) != marks.end() ? 1 : 0;

    for (int n = 0; n < engineCount; ++n) {
      EngineState& s = engines[n];
      // Starting and stopping are steps; in between the engine follows its targets.
      if (running && s.rpm < 500) s.rpm = t.rpm;
      if (!running) s.rpm = 0;
      s.rpm = lag(s.rpm, t.rpm, 0.3, interval) + rng.around(8) * (running ? 1 : 0);
      s.map = lag(s.map, t.map, 0.1, interval) + rng.around(1.5) * noise;
      s.ff = lag(s.ff, t.ff, 0.15, interval) + rng.around(1.5) * (running ? 1 : 0);
      s.ff = std::max(0.0, s.ff);
      s.usdTenths += s.ff * interval / 3600.0;
      s.oil = lag(s.oil, t.oil, 0.003, interval) + rng.around(0.6) * noise;
      s.oilp = std::max(0.0, lag(s.oilp, t.oilp, 0.1, interval) + rng.around(1.2) * (running ? 1 : 0));
      double largestDrop = 0;
      for (int c = 0; c < cylinders; ++c) {
        const double egtTarget =
            phase == Phase::Off ? t.egt : t.egt + s.egtOffset[c] + s.egtBias;
        s.egt[c] = lag(s.egt[c], egtTarget, 0.04, interval);
        const double before = s.cht[c];
        s.cht[c] = lag(s.cht[c], phase == Phase::Off ? t.cht : t.cht + s.chtOffset[c], 0.006,
                       interval);
        largestDrop = std::max(largestDrop, before - s.cht[c]);
      }
      const double cld = -largestDrop * 60.0 / interval;
      for (int c = 0; c < cylinders; ++c) {
        double egt = s.egt[c] + rng.around(4) * noise;
        double cht = s.cht[c] + rng.around(0.8) * noise;
        if (!o.engineFahrenheit) {
          egt = toC(egt);
          cht = toC(cht);
        }
        values[egtLabel(e, n, c)] = egt;
        values[chtLabel(e, n, c)] = cht;
      }
      values[engineLabel(e, n, "OIL")] = o.engineFahrenheit ? s.oil : toC(s.oil);
      values[engineLabel(e, n, "FF")] = s.ff;
      values[engineLabel(e, n, "USD")] = s.usdTenths;
      values[engineLabel(e, n, "CLD")] = cld;
      if (plan.turbo) {
        double hottest = -1000;
        for (double v : s.egt) hottest = std::max(hottest, v);
        const double tit = phase == Phase::Off ? hottest : hottest + 90 + rng.around(5);
        s.cdt = lag(s.cdt, running ? ambientF + s.map * 0.45 : ambientF, 0.01, interval);
        s.iat = lag(s.iat, running ? ambientF + s.map * 0.2 : ambientF, 0.01, interval);
        values[engineLabel(e, n, "T1")] = o.engineFahrenheit ? tit : toC(tit);
        values[engineLabel(e, n, "CDT")] = o.engineFahrenheit ? s.cdt : toC(s.cdt);
        if (!twin) values["IAT"] = o.engineFahrenheit ? s.iat : toC(s.iat);
      }
      if (!twin) {
        values["RPM"] = s.rpm;
        values["MAP"] = s.map;
        values["OILP"] = s.oilp;
        values["HP"] = s.rpm < 500 ? 0.0 : std::min(100.0, s.rpm / 2700.0 * s.map / 295.0 * 100.0);
      }
    }

    Row row;
    for (const auto& [label, v] : values) {
      const bool dropped = label == droppedProbe && r >= dropFrom && r < dropTo;
      if (dropped) {
        row[label] = kNotAvailable;
        wasNotAvailable[label] = true;
        continue;
      }
      std::int32_t next = static_cast<std::int32_t>(roundToLong(v));
      std::int32_t& prev = previous[label];
      if (!hasHighByte(e, label)) next = std::clamp(next, prev - 250, prev + 250);
      // Back from "not available" takes a change that is not 0.
      if (wasNotAvailable[label] && next == prev) ++next;
      wasNotAvailable[label] = false;
      prev = next;
      row[label] = next;
    }
    flight.rows.push_back(std::move(row));
  }
  return flight;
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

}  // namespace

DataFile realisticDataFile(const RealisticFileOptions& o) {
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
  file.unitId = kUnits[rng.between(0, static_cast<int>(kUnits.size()) - 1)];
  file.fuelMain = static_cast<std::uint16_t>(rng.between(40, 90));
  file.fuelAux = static_cast<std::uint16_t>(rng.chance(30) ? rng.between(10, 30) : 0);
  file.fuelKFactor = static_cast<std::uint16_t>(rng.between(2800, 3100));
  file.trailingFuelUnitCode = 0;  // GPH

  int month = rng.between(1, 12), day = rng.between(1, 28), year = rng.between(15, 24);
  int flightNumber = rng.between(20, 400);
  int earliestMinute = 7 * 60;  // of the day: flights of one day follow each other
  for (std::size_t i = 0; i < o.flights; ++i) {
    int startMinute = earliestMinute + rng.between(20, 240);
    if (startMinute > 19 * 60) {
      addDays(month, day, year, 1);
      startMinute = rng.between(7 * 60, 12 * 60);
    }
    RealisticOptions f;
    f.seed = rng.next();
    f.engines = o.twin ? Engines::Twin : Engines::Single;
    f.flightNumber = static_cast<std::uint16_t>(flightNumber++);
    f.rows = o.rows;
    f.interval = o.interval;
    f.engineFahrenheit = o.engineFahrenheit;
    f.oatFahrenheit = o.oatFahrenheit;
    f.month = static_cast<std::uint8_t>(month);
    f.day = static_cast<std::uint8_t>(day);
    f.year = static_cast<std::uint8_t>(year);
    f.hour = static_cast<std::uint8_t>(startMinute / 60);
    f.minute = static_cast<std::uint8_t>(startMinute % 60);
    f.second = static_cast<std::uint8_t>(rng.between(0, 29) * 2);
    const Flight& flight = std::get<Flight>(file.flights.emplace_back(realisticFlight(f)));
    earliestMinute = startMinute + static_cast<int>(flight.rows.size() * o.interval / 60);
    const int restDays = rng.between(0, 3);
    if (restDays > 0) {
      addDays(month, day, year, restDays);
      earliestMinute = 7 * 60;
    }
  }
  addDays(month, day, year, 1);
  file.downloadMonth = static_cast<std::uint8_t>(month);
  file.downloadDay = static_cast<std::uint8_t>(day);
  file.downloadYear = static_cast<std::uint8_t>(year);
  file.downloadHour = static_cast<std::uint8_t>(rng.between(8, 19));
  file.downloadMinute = static_cast<std::uint8_t>(rng.between(0, 59));
  return file;
}

}  // namespace torvix::sim
