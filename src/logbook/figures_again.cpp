/*
 * Rebuilds a one-flight data file from each stored flight's bytes and header set, decodes it in
 * memory and hands the resulting copy to a callback. Keys and header sets are read whole first;
 * the bytes are then fetched by key, one flight per turn of the loop. Each query has therefore
 * finished before the callback runs and writes to the same database. The two schema steps are
 * callbacks over that loop: one swaps the figures, the other inserts the story.
 */
#include "logbook/figures_again.h"

#include <map>
#include <string>
#include <vector>

#include "logbook/logbook_add.h"
#include "logbook/logbook_export.h"
#include "logbook/sql_database.h"
#include "logbook/sql_store.h"

namespace torvix::logbook {

namespace {

// What finds a stored flight and makes its data file again; its bytes are
// read one flight at a time, so a large logbook never sits in memory.
struct StoredKey {
  std::string aircraftKey, aircraft, flightHeader;
  std::int64_t headerSet = 0, flightNumber = 0;
};

std::vector<StoredKey> storedKeys(SqlDatabase& db) {
  std::vector<StoredKey> keys;
  db.run("SELECT aircraft_key, aircraft, flight_header, header_set, flight_number FROM flights", {},
         [&keys](const SqlRow& row) {
           keys.push_back({row.bytes("aircraft_key"), row.bytes("aircraft"), row.bytes("flight_header"),
                           row.integer("header_set"), row.integer("flight_number")});
         });
  return keys;
}

std::map<std::int64_t, HeaderSet> headerSets(SqlDatabase& db) {
  std::map<std::int64_t, HeaderSet> sets;
  db.run("SELECT id, lines, \"trailing\" FROM header_sets", {}, [&sets](const SqlRow& row) {
    sets[row.integer("id")] = HeaderSet{row.bytes("lines"), row.bytes("trailing")};
  });
  return sets;
}

NamedValues keyValues(const StoredKey& key) {
  return {{"key", SqlBytes{key.aircraftKey}}, {"header", SqlBytes{key.flightHeader}}};
}

}  // namespace

void forEachFlightDecodedAgain(SqlDatabase& db, const TakeDecodedAgain& take) {
  const std::map<std::int64_t, HeaderSet> sets = headerSets(db);
  for (const StoredKey& key : storedKeys(db)) {
    StoredFlight flight;
    flight.aircraft = key.aircraft;
    flight.facts.flightNumber = static_cast<std::uint16_t>(key.flightNumber);
    // A flight whose header set id is not in the table makes at() throw std::out_of_range, which
    // ends the whole run instead of passing over the flight.
    flight.headerSet = sets.at(key.headerSet);
    db.run(named("SELECT bytes FROM flights WHERE aircraft_key = :key AND flight_header = :header", keyValues(key)),
           [&flight](const SqlRow& row) { flight.bytes = row.bytes("bytes"); });
    const DecodedInput input = decodeInput("stored.DAT", exportFileBytes(ExportBatch{{&flight}}), false);
    // The key handed on is the stored one, not one taken from the new copy, so the callback's
    // writes go to the flight the bytes came from.
    if (input.flights.size() == 1) take(key.aircraft, key.flightHeader, input.flights.front());
  }
}

void figuresWorkedOutAgain(SqlDatabase& db) {
  forEachFlightDecodedAgain(db, [&db](const std::string& aircraft, const std::string& flightHeader, const FlightCopy& copy) {
    // The old figures go first, so a name the new decoding no longer gives does not linger beside
    // the new ones.
    deleteFigures(db, aircraft, flightHeader);
    insertFigures(db, aircraft, flightHeader, copy.figures);
  });
}

void storiesWorkedOutAgain(SqlDatabase& db) {
  forEachFlightDecodedAgain(db, [&db](const std::string& aircraft, const std::string& flightHeader, const FlightCopy& copy) {
    insertStory(db, aircraft, flightHeader, copy.story);
  });
}

}  // namespace torvix::logbook
