/*
 * Keeps flights, their figures and their shared header lines in the tables of an SqlDatabase,
 * whichever database stands behind it. openLogbookOn brings the schema up to date first and only
 * then gives the connection to an SqlStore, which owns it from there. Writes belong between
 * beginInput and commitInput or abandonInput: storeFlight gets the id of the header lines, tries
 * to insert the flight, and on a key conflict weighs the new copy against the kept one. The
 * listing queries share one filter, one order and one list of fact columns, so parameter numbers
 * and column offsets have to change together.
 */
#include "logbook/sql_store.h"

#include <map>
#include <utility>

#include "logbook/logbook_schema.h"

namespace torvix::logbook {

namespace {

// Version 0 is a database without the logbook; each step brings a schema
// one version up.
void setUpSchema(SqlDatabase& db, WhenMissing missing) {
  // The version is read inside the transaction, so the decision to create the tables rests on a
  // state that another writer cannot change in between.
  db.beginSchemaChange();
  try {
    const int version = db.schemaVersion();
    if (version > kSchemaVersion) {
      throw StoreError{db.name() + ": written by a newer version of torvix-log (schema " + std::to_string(version) +
                       ", this one reads " + std::to_string(kSchemaVersion) + ")"};
    }
    if (version == 0 && missing == WhenMissing::Refuse) {
      throw StoreError{db.name() + ": holds no logbook yet (torvix-log add makes one)"};
    }
    if (version == 0) {
      // The database spells the column types itself through typeName, so nothing here names a type
      // of one particular database.
      for (const std::string& statement : createStatements([&db](ColumnType type) { return db.typeName(type); })) {
        db.run(statement, {});
      }
    }
    // Set in the same transaction as the tables, so the new version number and the tables appear
    // together or not at all.
    if (version < kSchemaVersion) db.setSchemaVersion(kSchemaVersion);
    db.commit();
  } catch (...) {
    // The refusals thrown above leave through here too, so no transaction stays open on the
    // connection.
    db.rollback();
    throw;
  }
}

// Gives ?1 to ?4 of kFilter, in that order. Without an aircraft ?1 is 0, which makes the first
// condition true whatever ?2 holds. A missing date becomes 0 or 99999999, which leaves that end of
// the range open as long as date keys lie between the two; BETWEEN includes both ends.
std::vector<SqlValue> filterValues(const FlightFilter& filter) {
  return {std::int64_t{filter.aircraft ? 1 : 0}, SqlText{filter.aircraft.value_or("")},
          filter.fromDate.value_or(0), filter.toDate.value_or(99999999)};
}

// The bare column name aircraft also works in trendFlights' join, because USING merges the two
// tables' columns into one.
constexpr const char* kFilter = " WHERE (?1 = 0 OR aircraft = ?2) AND date_key BETWEEN ?3 AND ?4";
// The list's one order (LogbookStore::listFlights).
constexpr const char* kOrder = " ORDER BY date_key, start_seconds, aircraft, flight_number, flight_header";

// Reads the seven columns of kFactsColumns from `first` on, so `first` is the number of columns a
// query puts before them. The start is one number of seconds and is split again here: 49530 gives
// hour 13, minute 825 % 60 = 45 and second 30.
FlightFacts factsAt(const SqlRow& row, int first) {
  FlightFacts f;
  f.flightNumber = static_cast<std::uint16_t>(row.integer(first));
  f.year = static_cast<std::uint8_t>(row.integer(first + 1));
  f.month = static_cast<std::uint8_t>(row.integer(first + 2));
  f.day = static_cast<std::uint8_t>(row.integer(first + 3));
  const std::int64_t start = row.integer(first + 4);
  f.hour = static_cast<std::uint8_t>(start / 3600);
  f.minute = static_cast<std::uint8_t>(start / 60 % 60);
  f.second = static_cast<std::uint8_t>(start % 60);
  f.rows = static_cast<std::uint32_t>(row.integer(first + 5));
  f.seconds = row.integer(first + 6);
  return f;
}
constexpr const char* kFactsColumns = "flight_number, year, month, day, start_seconds, rows, seconds";

// ?1 and ?2 are the flight's key; the rest of the copy follows from ?3.
std::vector<SqlValue> copyValues(const FlightCopy& copy, const std::string& flightHeader, std::int64_t headerSet) {
  const FlightFacts& f = copy.facts;
  // The order is that of the column list in storeFlight's INSERT, and its UPDATE uses the same
  // numbers, so a value added in the middle shifts all that follow. The date key and the start in
  // seconds are derived from the facts to let SQL filter and sort by them.
  return {SqlText{copy.aircraft},
          SqlBytes{flightHeader},
          SqlBytes{copy.bytes},
          headerSet,
          SqlText{copy.sourceFile},
          std::int64_t{copy.quality.cutShort ? 1 : 0},
          std::int64_t{copy.quality.badRecords},
          std::int64_t{f.flightNumber},
          std::int64_t{f.year},
          std::int64_t{f.month},
          std::int64_t{f.day},
          dateKey(f.year, f.month, f.day),
          std::int64_t{f.hour * 3600 + f.minute * 60 + f.second},
          std::int64_t{f.rows},
          f.seconds};
}

class SqlStore : public LogbookStore {
 public:
  explicit SqlStore(std::unique_ptr<SqlDatabase> db) : db_(std::move(db)) {}

  void beginInput() override {
    db_->beginWriting();
    // An id learned in an earlier input may have been rolled back with it, so the first flight of
    // each input looks its header lines up afresh.
    headerSetKnown_ = false;
  }
  void commitInput() override { db_->commit(); }
  void abandonInput() override { db_->rollback(); }

  // Inserts first and reads only after a conflict, so a new flight needs no lookup of its key. A
  // replacement takes several statements that must stand or fall together, which is why an input
  // has to be open.
  StoreOutcome storeFlight(const FlightCopy& copy) override {
    const std::string flightHeader = flightHeaderOf(copy.bytes);
    const std::vector<SqlValue> values = copyValues(copy, flightHeader, headerSetId(copy.headerSet));
    const std::int64_t inserted =
        db_->run("INSERT INTO flights (aircraft, flight_header, bytes, header_set, source_file, cut_short,"
                 " bad_records, flight_number, year, month, day, date_key, start_seconds, rows, seconds)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"
                 " ON CONFLICT (aircraft, flight_header) DO NOTHING",
                 values);
    // DO NOTHING changes no row when the key is taken, so a count other than 1 means the flight is
    // already there.
    if (inserted == 1) {
      storeFigures(copy, flightHeader);
      return StoreOutcome::New;
    }

    // The copy kept, locked until this input ends: a second writer with a
    // copy of the same flight weighs its copy against this one's outcome.
    bool found = false, same = false;
    CopyQuality keptQuality;
    // The bytes are compared inside the database, so the kept copy is not fetched just to be
    // compared.
    db_->run(std::string("SELECT bytes = ?3, cut_short, bad_records FROM flights WHERE aircraft = ?1 AND"
                         " flight_header = ?2") +
                 db_->lockForUpdate(),
             {values[0], values[1], values[2]}, [&](const SqlRow& row) {
               found = true;
               same = row.integer(0) != 0;
               keptQuality = {row.integer(1) != 0, static_cast<std::uint32_t>(row.integer(2))};
             });
    if (!found) throw StoreError{db_->name() + ": lost a flight it holds"};
    if (same || !isCleanerCopy(copy.quality, keptQuality)) return StoreOutcome::AlreadyStored;

    // The same values serve again: ?1 and ?2, inserted as the key above, now pick the row.
    db_->run("UPDATE flights SET bytes = ?3, header_set = ?4, source_file = ?5, cut_short = ?6,"
             " bad_records = ?7, flight_number = ?8, year = ?9, month = ?10, day = ?11, date_key = ?12,"
             " start_seconds = ?13, rows = ?14, seconds = ?15 WHERE aircraft = ?1 AND flight_header = ?2",
             values);
    // storeFigures only inserts, so the old copy's figures have to go first; otherwise names would
    // collide, or figures the new copy lacks would stay.
    db_->run("DELETE FROM figures WHERE aircraft = ?1 AND flight_header = ?2", {values[0], values[1]});
    storeFigures(copy, flightHeader);
    return StoreOutcome::Replaced;
  }

  // Gives false both when no flight has this key and when the kept copy differs in its bytes.
  bool holdsCopy(const std::string& aircraft, const std::string& bytes) override {
    bool same = false;
    db_->run("SELECT bytes = ?3 FROM flights WHERE aircraft = ?1 AND flight_header = ?2",
             {SqlText{aircraft}, SqlBytes{flightHeaderOf(bytes)}, SqlBytes{bytes}},
             [&](const SqlRow& row) { same = row.integer(0) != 0; });
    return same;
  }

  std::vector<ListedFlight> listFlights(const FlightFilter& filter) override {
    std::vector<ListedFlight> flights;
    // Two columns come before the facts, hence the 2 given to factsAt.
    forEachFlight("aircraft, source_file", "flights", filter, [&](const SqlRow& row) {
      flights.push_back({row.bytes(0), factsAt(row, 2), row.bytes(1)});
    });
    return flights;
  }

  std::vector<TrendFlight> trendFlights(const FlightFilter& filter) override {
    std::vector<TrendFlight> flights;
    // Each flight's place in the list, by its key. The figures come in the
    // order of their table's key (no sort of them all), each flight's by name.
    std::map<std::pair<std::string, std::string>, std::size_t> placeOf;
    // Both queries run in one transaction, so the figures belong to the same state as the flights.
    // It begins its own, so it cannot run inside an open input on SQLite, which refuses a nested
    // BEGIN.
    db_->beginReading();
    try {
      forEachFlight("aircraft, flight_header, source_file, cut_short, bad_records", "flights", filter,
                    [&](const SqlRow& row) {
                      // Noted before push_back, while size() is still the index the new flight
                      // will get: 0 for the first.
                      placeOf[{row.bytes(0), row.bytes(1)}] = flights.size();
                      flights.push_back({{row.bytes(0), factsAt(row, 5), row.bytes(2)},
                                         {row.integer(3) != 0, static_cast<std::uint32_t>(row.integer(4))},
                                         {}});
                    });
      db_->run(std::string("SELECT aircraft, flight_header, name, value FROM figures JOIN flights"
                           " USING (aircraft, flight_header)") +
                   kFilter + " ORDER BY aircraft, flight_header, name",
               filterValues(filter), [&](const SqlRow& row) {
                 if (auto found = placeOf.find({row.bytes(0), row.bytes(1)}); found != placeOf.end()) {
                   flights[found->second].figures.push_back({row.bytes(2), row.real(3)});
                 }
               });
      db_->commit();
    } catch (...) {
      db_->rollback();
      throw;
    }
    return flights;
  }

  std::vector<StoredFlight> flightsForExport(const FlightFilter& filter) override {
    std::vector<StoredFlight> flights;
    // The word trailing is quoted because it is reserved in standard SQL.
    forEachFlight("aircraft, bytes, header_set, lines, \"trailing\"",
                  "flights JOIN header_sets ON header_sets.id = flights.header_set", filter, [&](const SqlRow& row) {
                    flights.push_back({row.bytes(0), factsAt(row, 5), row.bytes(1), {row.bytes(3), row.bytes(4)},
                                       row.integer(2)});
                  });
    return flights;
  }

 private:
  // Each flight the filter takes, in the list's order: `columns`, then the
  // list's facts (factsAt), of `tables`.
  void forEachFlight(const std::string& columns, const std::string& tables, const FlightFilter& filter,
                     const EachRow& each) {
    // `columns` and `tables` become part of the SQL text, so they must be fixed strings from the
    // code; what the user filters by is bound.
    db_->run("SELECT " + columns + ", " + kFactsColumns + " FROM " + tables + kFilter + kOrder, filterValues(filter),
             each);
  }

  // All of a flight's figures in one statement: ?1 and ?2 its key, then a
  // name and a value for each.
  void storeFigures(const FlightCopy& copy, const std::string& flightHeader) {
    // Without figures the statement would end after VALUES, which is not valid SQL.
    if (copy.figures.empty()) return;
    std::string sql = "INSERT INTO figures (aircraft, flight_header, name, value) VALUES ";
    std::vector<SqlValue> values = {SqlText{copy.aircraft}, SqlBytes{flightHeader}};
    for (const NamedFigure& figure : copy.figures) {
      // The key already fills two places, so the first figure gets ?3 and ?4 and the second ?5 and
      // ?6. Two figures give (?1, ?2, ?3, ?4), (?1, ?2, ?5, ?6).
      const std::string name = "?" + std::to_string(values.size() + 1), value = "?" + std::to_string(values.size() + 2);
      sql += std::string(values.size() == 2 ? "" : ", ") + "(?1, ?2, " + name + ", " + value + ")";
      values.emplace_back(SqlText{figure.name});
      values.emplace_back(figure.value);
    }
    db_->run(sql, values);
  }

  // The header lines are kept once; every flight of an input shares them.
  std::int64_t headerSetId(const HeaderSet& set) {
    // Only the last set is remembered, which spares two statements for each further flight with
    // the same header lines.
    if (headerSetKnown_ && knownSet_.lines == set.lines && knownSet_.trailing == set.trailing) return knownSetId_;
    const std::vector<SqlValue> values = {SqlBytes{set.lines}, SqlBytes{set.trailing}};
    // The insert does not tell the id, and does nothing when the set is already there, so the
    // SELECT fetches it in both cases.
    db_->run("INSERT INTO header_sets (lines, \"trailing\") VALUES (?1, ?2) ON CONFLICT DO NOTHING", values);
    bool found = false;
    db_->run("SELECT id FROM header_sets WHERE lines = ?1 AND \"trailing\" = ?2", values, [&](const SqlRow& row) {
      found = true;
      knownSetId_ = row.integer(0);
    });
    if (!found) throw StoreError{db_->name() + ": lost the header lines it holds"};
    knownSet_ = set;
    headerSetKnown_ = true;
    return knownSetId_;
  }

  std::unique_ptr<SqlDatabase> db_;
  // True only while knownSet_ and knownSetId_ describe a row looked up since the last beginInput.
  bool headerSetKnown_ = false;
  HeaderSet knownSet_;
  std::int64_t knownSetId_ = 0;
};

}  // namespace

std::unique_ptr<LogbookStore> openLogbookOn(std::unique_ptr<SqlDatabase> database, WhenMissing missing) {
  setUpSchema(*database, missing);
  return std::make_unique<SqlStore>(std::move(database));
}

}  // namespace torvix::logbook
