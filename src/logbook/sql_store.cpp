/*
 * Stores decoded flights through an SqlDatabase and reads them back, filtered and in a fixed
 * order. openLogbookOn settles the schema first and only then hands the database to an SqlStore.
 * Storing needs a transaction opened by beginInput and ended by commitInput or abandonInput, while
 * the lists and the export open their own. A flight's row, its figures and its story share one
 * key, the aircraft's digest with the flight's header, so they are written and replaced together.
 * Lookups go by digest, and storing also compares the full texts behind it.
 */
#include "logbook/sql_store.h"

#include <functional>
#include <map>
#include <utility>

#include "logbook/logbook_schema.h"

namespace torvix::logbook {

namespace {

// A flight's rows of one of its tables (figures, stories, findings, magneto checks):
// each row's values in the order of `columns`, which follow the flight's key.
struct FlightRows {
  // Goes into the SQL as it stands, like the column names, so both must be names fixed in the
  // code; only the values are bound.
  const char* table;
  std::vector<const char*> columns;
  // Each row needs a value for every column: insertFlightRows counts by `columns` and does not
  // look at a row's own length.
  std::vector<std::vector<SqlValue>> rows;
};

// All of them in one statement, the flight keyed by its aircraft's digest
// and its 15-byte header.
void insertFlightRows(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader,
                      const FlightRows& rows) {
  // Without rows the statement would end at "VALUES ", which is not SQL. A flight with no findings
  // therefore has no row in that table.
  if (rows.rows.empty()) return;
  std::string sql = std::string("INSERT INTO ") + rows.table + " (aircraft_key, flight_header";
  for (const char* column : rows.columns) sql += std::string(", \"") + column + "\"";
  sql += ") VALUES ";
  // The key is bound once, however many rows follow: named() gives a repeated name the same
  // number, so every row uses ?1 and ?2 for it.
  NamedValues values = {{"aircraft_key", SqlBytes{aircraftKey(aircraft)}}, {"flight_header", SqlBytes{flightHeader}}};
  std::vector<std::string> names;  // the values' names live while they are bound
  // All names are made before the first view of one is taken. NamedValues holds string_views, and
  // a vector that grew later would move its strings and leave those views dangling.
  names.reserve(rows.rows.size() * rows.columns.size());
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    for (const char* column : rows.columns) names.push_back(std::string(column).append("_").append(std::to_string(r)));
  }
  // With the columns name and value, two rows bind name_0, value_0, name_1 and value_1, and
  // named() makes "(?1, ?2, ?3, ?4), (?1, ?2, ?5, ?6)" of them. Row 1, column 0 finds its name at
  // 1 * 2 + 0 = 2.
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    sql += std::string(r == 0 ? "" : ", ") + "(:aircraft_key, :flight_header";
    for (std::size_t c = 0; c < rows.columns.size(); ++c) {
      const std::string& name = names[r * rows.columns.size() + c];
      sql += ", :" + name;
      values.emplace_back(name, rows.rows[r][c]);
    }
    sql += ")";
  }
  db.run(named(sql, values));
}

NamedValues flightKeyValues(const std::string& aircraft, const std::string& flightHeader) {
  return {{"aircraft_key", SqlBytes{aircraftKey(aircraft)}}, {"flight_header", SqlBytes{flightHeader}}};
}

// A flight without rows in `table` is no error: the statement then deletes nothing.
void deleteFlightRows(SqlDatabase& db, const char* table, const std::string& aircraft, const std::string& flightHeader) {
  db.run(named(std::string("DELETE FROM ") + table + " WHERE aircraft_key = :aircraft_key AND flight_header = :flight_header",
               flightKeyValues(aircraft, flightHeader)));
}

// The tables insertStory fills. One that is written there but not named here would keep the old
// copy's rows when a flight is replaced.
constexpr const char* kStoryTables[] = {"stories", "findings", "magneto_checks"};

}  // namespace

void insertFigures(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader,
                   const std::vector<NamedFigure>& figures) {
  FlightRows rows{"figures", {"name", "value"}, {}};
  for (const NamedFigure& figure : figures) rows.rows.push_back({SqlText{figure.name}, figure.value});
  insertFlightRows(db, aircraft, flightHeader, rows);
}

void deleteFigures(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader) {
  deleteFlightRows(db, "figures", aircraft, flightHeader);
}

// The story's own row is written even when its words are empty; findings and magneto checks leave
// rows only where there are some.
void insertStory(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader,
                 const StoredStory& story) {
  insertFlightRows(db, aircraft, flightHeader, {"stories", {"words"}, {{SqlText{story.words}}}});
  FlightRows findings{"findings", {"place", "kind", "channel", "start_time", "end_time", "words"}, {}};
  for (const report::StoryFinding& f : story.findings) {
    // The place is the number of rows gathered so far, 0 for the first finding. It keeps the
    // vector's order in the table, where forEachFinding sorts by it.
    findings.rows.push_back({static_cast<std::int64_t>(findings.rows.size()), SqlText{f.kind}, SqlText{f.channel},
                             SqlText{f.start}, SqlText{f.end}, SqlText{f.words}});
  }
  insertFlightRows(db, aircraft, flightHeader, findings);
  FlightRows checks{"magneto_checks", {"place", "start_time", "end_time", "verdict", "cylinder", "timing"}, {}};
  // Numbered from 0 like the findings. SqlValue has no truth value, so `timing` is stored as 1 or
  // 0.
  for (const report::StoryMagnetoCheck& m : story.magnetoChecks) {
    checks.rows.push_back({static_cast<std::int64_t>(checks.rows.size()), SqlText{m.start}, SqlText{m.end},
                           SqlText{m.verdict}, SqlText{m.cylinder}, std::int64_t{m.timing ? 1 : 0}});
  }
  insertFlightRows(db, aircraft, flightHeader, checks);
}

// Leaves the figures alone: storeFlight removes those with deleteFigures.
void deleteStory(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader) {
  for (const char* table : kStoryTables) deleteFlightRows(db, table, aircraft, flightHeader);
}

namespace {

std::string noLogbookText(const SqlDatabase& db) { return db.name() + ": holds no logbook yet (torvix-log add makes one)"; }

// The version found, checked against what `use` may do with it.
void checkVersion(const SqlDatabase& db, int version, LogbookUse use) {
  if (version < 0) {
    throw StoreError{db.name() + ": its logbook version is " + std::to_string(version) +
                     ", which no torvix-log writes: it is not a logbook"};
  }
  if (version > kSchemaVersion) {
    throw StoreError{db.name() + ": written by a newer version of torvix-log (logbook version " +
                     std::to_string(version) + ", this one reads " + std::to_string(kSchemaVersion) + ")"};
  }
  // Comes before the test for an older version, which 0 would also meet: a reader of an empty
  // database is told to add flights, not to upgrade.
  if (version == 0 && use != LogbookUse::Add) throw StoreError{noLogbookText(db)};
  // Only a reader is stopped by an older version. The other uses pass, and setUpSchema then runs
  // the steps that are due.
  if (version < kSchemaVersion && use == LogbookUse::Read) {
    throw StoreError{db.name() + ": this logbook is version " + std::to_string(version) +
                     "; torvix-log upgrade brings it to version " + std::to_string(kSchemaVersion)};
  }
}

// Runs every step after the logbook's version, in order, in one transaction.
int setUpSchema(SqlDatabase& db, LogbookUse use) {
  // A reader never gets as far as the schema steps, since checkVersion refuses an older logbook.
  // Its transaction can therefore be one that only reads.
  if (use == LogbookUse::Read) {
    db.readOnly();
    db.beginReading();
  } else {
    db.beginSchemaChange();
  }
  try {
    // Read inside the transaction, not before it: schema changes go one at a time, so a second
    // process that had to wait sees the version the first one left and does not repeat its steps.
    const int version = db.schemaVersion();
    checkVersion(db, version, use);
    if (version < kSchemaVersion) {
      for (const SchemaStep& step : logbookSchemaSteps()) {
        // A logbook at version 2 skips steps 1 and 2 and runs those from 3 on. The steps are taken
        // in the order of the list, which must therefore be ascending.
        if (step.version > version) step.apply(db);
      }
      // Set in the same transaction as the steps, so a step that fails leaves both the old tables
      // and the old number.
      db.setSchemaVersion(kSchemaVersion);
    }
    db.commit();
    // The version found before any step ran; 0 means that the logbook was made just now.
    return version;
  } catch (...) {
    db.rollback();
    throw;
  }
}

// A filter's values by the names kFilter uses.
NamedValues filterValues(const FlightFilter& filter) {
  // With no aircraft asked for, the key and the text are still bound, because named() wants a
  // value for every name in the SQL. any_aircraft = 1 then makes the condition hold whatever they
  // are.
  const std::string aircraft = filter.aircraft.value_or("");
  return {{"any_aircraft", std::int64_t{filter.aircraft ? 0 : 1}},
          {"filter_key", SqlBytes{aircraftKey(aircraft)}},
          {"filter_aircraft", SqlText{aircraft}},
          {"from_date", filter.fromDate.value_or(0)},
          {"to_date", filter.toDate.value_or(99999999)}};
}

// Both dates are included. A missing one arrives as 0 or 99999999, so the same SQL serves a filter
// open at either end. The key finds the aircraft, and its text must match as well.
constexpr const char* kFilter =
    " WHERE (:any_aircraft = 1 OR (aircraft_key = :filter_key AND aircraft = :filter_aircraft))"
    " AND date_key BETWEEN :from_date AND :to_date";
// The list's one order (LogbookStore::listFlights).
constexpr const char* kOrder = " ORDER BY date_key, start_seconds, aircraft, flight_number, flight_header";

// What the list shows of a flight: its columns, read in one place.
constexpr const char* kFactsColumns = "flight_number, year, month, day, start_seconds, rows, seconds";
// The row must come from a SELECT that holds kFactsColumns, as forEachFlight's does.
FlightFacts factsOf(const SqlRow& row) {
  FlightFacts f;
  f.flightNumber = static_cast<std::uint16_t>(row.integer("flight_number"));
  f.year = static_cast<std::uint8_t>(row.integer("year"));
  f.month = static_cast<std::uint8_t>(row.integer("month"));
  f.day = static_cast<std::uint8_t>(row.integer("day"));
  const std::int64_t start = row.integer("start_seconds");
  // Undoes the sum in copyValues: 13:05:09 is stored as 13 * 3600 + 5 * 60 + 9 = 47109, and gives
  // back 47109 / 3600 = 13, 47109 / 60 % 60 = 5 and 47109 % 60 = 9.
  f.hour = static_cast<std::uint8_t>(start / 3600);
  f.minute = static_cast<std::uint8_t>(start / 60 % 60);
  f.second = static_cast<std::uint8_t>(start % 60);
  f.rows = static_cast<std::uint32_t>(row.integer("rows"));
  f.seconds = row.integer("seconds");
  return f;
}

CopyQuality qualityOf(const SqlRow& row) {
  return {row.integer("cut_short") != 0, static_cast<std::uint32_t>(row.integer("bad_records"))};
}

// A flight's key, by the names the statements use.
NamedValues keyValues(const FlightCopy& copy, const std::string& flightHeader) {
  return {{"aircraft_key", SqlBytes{aircraftKey(copy.aircraft)}},
          {"aircraft", SqlText{copy.aircraft}},
          {"flight_header", SqlBytes{flightHeader}}};
}

// The columns of a stored copy, by name: written by the insert and the
// replacement alike.
NamedValues copyValues(const FlightCopy& copy, const std::string& flightHeader, std::int64_t headerSet) {
  const FlightFacts& f = copy.facts;
  // The key's three values must stay in front: storeFlight leaves out exactly the first three when
  // it builds its UPDATE.
  NamedValues values = keyValues(copy, flightHeader);
  const NamedValues rest = {{"bytes", SqlBytes{copy.bytes}},
                            {"header_set", headerSet},
                            {"source_file", SqlText{copy.sourceFile}},
                            {"cut_short", std::int64_t{copy.quality.cutShort ? 1 : 0}},
                            {"bad_records", std::int64_t{copy.quality.badRecords}},
                            {"flight_number", std::int64_t{f.flightNumber}},
                            {"year", std::int64_t{f.year}},
                            {"month", std::int64_t{f.month}},
                            {"day", std::int64_t{f.day}},
                            {"date_key", dateKey(f.year, f.month, f.day)},
                            {"start_seconds", std::int64_t{f.hour * 3600 + f.minute * 60 + f.second}},
                            {"rows", std::int64_t{f.rows}},
                            {"seconds", f.seconds}};
  values.insert(values.end(), rest.begin(), rest.end());
  return values;
}

// "a, b" and ":a, :b", or "a = :a, b = :b", of the values' names.
std::string columnList(const NamedValues& values, const char* form) {
  std::string list;
  for (const auto& [name, value] : values) {
    const std::string column(name);
    // Only the first letter of `form` counts: "columns" gives the bare names, "values" the names
    // with a colon, and anything else, such as "assignments", the pairs for a SET.
    std::string item = form[0] == 'c' ? column : form[0] == 'v' ? ":" + column : column + " = :" + column;
    list += (list.empty() ? "" : ", ") + item;
  }
  return list;
}

// Owns the database and remembers the last header set stored, so that the flights of one input
// need not look it up again.
class SqlStore : public LogbookStore {
 public:
  explicit SqlStore(std::unique_ptr<SqlDatabase> db) : db_(std::move(db)) {}

  void beginInput() override {
    db_->beginWriting();
    // The id remembered may come from an input that was rolled back, and its row would then be
    // gone. Each input therefore looks its header set up afresh.
    headerSetKnown_ = false;
  }
  void commitInput() override { db_->commit(); }
  void abandonInput() override { db_->rollback(); }

  StoreOutcome storeFlight(const FlightCopy& copy) override {
    const std::string flightHeader = flightHeaderOf(copy.bytes);
    // The header set goes in before the flight, whose row carries its id.
    const NamedValues values = copyValues(copy, flightHeader, headerSetId(copy.headerSet));
    // Inserts first and looks afterwards, so no other writer can slip in between a look and an
    // insert. A flight whose key is already there changes 0 rows, and 1 means that it is new.
    const std::int64_t inserted =
        db_->run(named("INSERT INTO flights (" + columnList(values, "columns") + ") VALUES (" +
                           columnList(values, "values") + ") ON CONFLICT (aircraft_key, flight_header) DO NOTHING",
                       values));
    if (inserted == 1) {
      storeWorkedOut(copy, flightHeader);
      return StoreOutcome::New;
    }

    // The copy kept, locked until this input ends: a second writer with a
    // copy of the same flight weighs its copy against this one's outcome.
    bool found = false, same = false;
    CopyQuality keptQuality;
    NamedValues lookup = keyValues(copy, flightHeader);
    lookup.emplace_back("bytes", SqlBytes{copy.bytes});
    db_->run(named(std::string("SELECT aircraft = :aircraft AS same_aircraft, bytes = :bytes AS same_bytes, cut_short,"
                               " bad_records FROM flights WHERE aircraft_key = :aircraft_key AND"
                               " flight_header = :flight_header") +
                       db_->lockForUpdate(),
                   lookup),
             [&](const SqlRow& row) {
               found = true;
               // The key holds only the aircraft's digest. Comparing the number itself keeps two
               // aircraft with the same digest from being taken for one.
               if (row.integer("same_aircraft") == 0) throw digestClash("aircraft number");
               same = row.integer("same_bytes") != 0;
               keptQuality = qualityOf(row);
             });
    // The insert changed nothing because the key was taken, so a missing row here is an error and
    // not a new flight.
    if (!found) throw StoreError{db_->name() + ": lost a flight it holds"};
    // The same bytes need no change, and different bytes replace the kept copy only when
    // isCleanerCopy prefers them.
    if (same || !isCleanerCopy(copy.quality, keptQuality)) return StoreOutcome::AlreadyStored;

    // Leaves out aircraft_key, aircraft and flight_header, so the update never touches the key.
    // The count must follow keyValues if that ever gives more or fewer values.
    NamedValues changed(values.begin() + 3, values.end());
    // Binds the whole of `values`, since the WHERE needs the key too; named() passes over the
    // aircraft, which this SQL does not use.
    db_->run(named("UPDATE flights SET " + columnList(changed, "assignments") +
                       " WHERE aircraft_key = :aircraft_key AND flight_header = :flight_header",
                   values));
    // The old copy's figures and story go before the new ones are written under the same key;
    // otherwise rows of both copies would meet there.
    deleteFigures(*db_, copy.aircraft, flightHeader);
    deleteStory(*db_, copy.aircraft, flightHeader);
    storeWorkedOut(copy, flightHeader);
    return StoreOutcome::Replaced;
  }

  // False also when the flight is not stored at all, as no row then reaches the callback. Opens no
  // transaction of its own.
  bool holdsCopy(const std::string& aircraft, const std::string& bytes) override {
    bool same = false;
    db_->run(named("SELECT aircraft = :aircraft AND bytes = :bytes AS same FROM flights WHERE"
                   " aircraft_key = :aircraft_key AND flight_header = :flight_header",
                   {{"aircraft", SqlText{aircraft}},
                    {"bytes", SqlBytes{bytes}},
                    {"aircraft_key", SqlBytes{aircraftKey(aircraft)}},
                    {"flight_header", SqlBytes{flightHeaderOf(bytes)}}}),
             [&](const SqlRow& row) { same = row.integer("same") != 0; });
    return same;
  }

  std::vector<ListedFlight> listFlights(const FlightFilter& filter) override {
    std::vector<ListedFlight> flights;
    FlightPlaces placeOf;
    // Both queries see one state of the logbook, so a flight added in between cannot bring
    // findings for a list that lacks it.
    reading([&] {
      forEachFlight("aircraft_key, aircraft, flight_header, source_file", "flights", filter, [&](const SqlRow& row) {
        // Taken before the push, the size is the index this flight is about to get.
        placeOf[keyOf(row)] = flights.size();
        flights.push_back({row.bytes("aircraft"), factsOf(row), row.bytes("source_file"), {}});
      });
      forEachFinding(filter, placeOf, [&](std::size_t place, report::StoryFinding finding) {
        flights[place].findings.push_back(std::move(finding));
      });
    });
    return flights;
  }

  // Flights, figures, findings and stories are read by separate queries and put together through
  // placeOf. One join of them all would repeat a flight for every pairing of its figures and
  // findings.
  std::vector<TrendFlight> trendFlights(const FlightFilter& filter) override {
    std::vector<TrendFlight> flights;
    FlightPlaces placeOf;
    reading([&] {
      forEachFlight("aircraft_key, aircraft, flight_header, source_file, cut_short, bad_records", "flights", filter,
                    [&](const SqlRow& row) {
                      placeOf[keyOf(row)] = flights.size();
                      // The empty parts are filled by the queries that follow, which need placeOf
                      // complete; the flights must be read first.
                      flights.push_back(
                          {{row.bytes("aircraft"), factsOf(row), row.bytes("source_file"), {}}, qualityOf(row), {}, {}});
                    });
      forEachRowOfListed("name, value", "figures", "name", filter, placeOf, [&](std::size_t place, const SqlRow& row) {
        flights[place].figures.push_back({row.bytes("name"), row.real("value")});
      });
      forEachFinding(filter, placeOf, [&](std::size_t place, report::StoryFinding finding) {
        flights[place].listed.findings.push_back(std::move(finding));
      });
      // Needs no order within a flight: insertStory writes one story row for each.
      forEachRowOfListed("words", "stories", nullptr, filter, placeOf,
                         [&](std::size_t place, const SqlRow& row) { flights[place].story = row.bytes("words"); });
    });
    return flights;
  }

  std::vector<StoredFlight> flightsForExport(const FlightFilter& filter) override {
    std::vector<StoredFlight> flights;
    reading([&] {
      // kFilter and kOrder name their columns without a table, so a joined table must not have
      // columns of the same names. Each flight carries its own copy of the header lines, along
      // with the id that flights of one set share.
      forEachFlight("aircraft, bytes, header_set, lines, \"trailing\"",
                    "flights JOIN header_sets ON header_sets.id = flights.header_set", filter, [&](const SqlRow& row) {
                      flights.push_back({row.bytes("aircraft"), factsOf(row), row.bytes("bytes"),
                                         {row.bytes("lines"), row.bytes("trailing")}, row.integer("header_set")});
                    });
    });
    return flights;
  }

  std::vector<std::string> storedAircraft() override {
    std::vector<std::string> aircraft;
    reading([&] {
      db_->run("SELECT DISTINCT aircraft FROM flights ORDER BY aircraft", {},
               [&](const SqlRow& row) { aircraft.push_back(row.bytes("aircraft")); });
    });
    return aircraft;
  }

 private:
  // One state of the logbook for all of a read's statements.
  template <typename Work>
  void reading(Work work) {
    // Outside the try: if the transaction cannot begin, there is nothing to roll back.
    db_->beginReading();
    try {
      work();
      db_->commit();
    } catch (...) {
      db_->rollback();
      throw;
    }
  }

  // Each flight the filter takes, in the list's order: `columns` and the
  // list's facts (factsOf) of `tables`.
  void forEachFlight(const std::string& columns, const std::string& tables, const FlightFilter& filter,
                     const EachRow& each) {
    db_->run(named("SELECT " + columns + ", " + kFactsColumns + " FROM " + tables + kFilter + kOrder,
                   filterValues(filter)),
             each);
  }

  // Each listed flight's place in the list, by its key.
  using FlightPlaces = std::map<std::pair<std::string, std::string>, std::size_t>;
  // The query behind `row` must select both columns. placeOf is filled and searched by this same
  // pair.
  static std::pair<std::string, std::string> keyOf(const SqlRow& row) {
    return {row.bytes("aircraft_key"), row.bytes("flight_header")};
  }

  // Each row of a table of the flights' (figures, findings, stories) whose
  // flight the filter takes, with the flight's place in the list. The rows
  // come in the order of the table's key (no sort of the flights), each
  // flight's by `order`.
  void forEachRowOfListed(const std::string& columns, const char* table, const char* order, const FlightFilter& filter,
                          const FlightPlaces& placeOf, const std::function<void(std::size_t, const SqlRow&)>& each) {
    // USING merges the two key columns of both tables into one, so kFilter can name aircraft_key
    // without saying whose it is.
    db_->run(named("SELECT aircraft_key, flight_header, " + columns + " FROM " + table +
                       " JOIN flights USING (aircraft_key, flight_header)" + kFilter +
                       " ORDER BY aircraft_key, flight_header" + (order ? std::string(", ") + order : ""),
                   filterValues(filter)),
             [&](const SqlRow& row) {
               // Rows come in key order and not in the list's, so each looks up its flight's
               // place; a row whose flight is not in the list is passed over.
               if (auto found = placeOf.find(keyOf(row)); found != placeOf.end()) each(found->second, row);
             });
  }

  void forEachFinding(const FlightFilter& filter, const FlightPlaces& placeOf,
                      const std::function<void(std::size_t, report::StoryFinding)>& each) {
    forEachRowOfListed("kind, channel, start_time, end_time, words", "findings", "place", filter, placeOf,
                       [&](std::size_t place, const SqlRow& row) {
                         each(place, {row.bytes("kind"), row.bytes("channel"), row.bytes("start_time"),
                                      row.bytes("end_time"), row.bytes("words")});
                       });
  }

  // Two texts whose digests are the same: never met, and never stored.
  StoreError digestClash(const char* what) const {
    return StoreError{db_->name() + ": holds another " + std::string(what) + " of the same SHA-256 digest"};
  }

  // What was worked out of the copy when it was decoded.
  void storeWorkedOut(const FlightCopy& copy, const std::string& flightHeader) {
    // Expects no figures or story under this key yet: a new flight has none, and a replaced one
    // has just had its own deleted.
    insertFigures(*db_, copy.aircraft, flightHeader, copy.figures);
    insertStory(*db_, copy.aircraft, flightHeader, copy.story);
  }

  // The header lines are kept once; every flight of an input shares them.
  std::int64_t headerSetId(const HeaderSet& set) {
    // Compares the full texts with the set used last, which saves both statements for every
    // further flight with the same header lines.
    if (headerSetKnown_ && knownSet_.lines == set.lines && knownSet_.trailing == set.trailing) return knownSetId_;
    const NamedValues values = {{"digest", SqlBytes{headerSetKey(set.lines, set.trailing)}},
                                {"lines", SqlBytes{set.lines}},
                                {"trailing", SqlBytes{set.trailing}}};
    // Whether the set was new or already there, the SELECT after it fetches the id, since an
    // insert that does nothing gives none. "trailing" is quoted because it is a reserved word in
    // PostgreSQL.
    db_->run(named("INSERT INTO header_sets (digest, lines, \"trailing\") VALUES (:digest, :lines, :trailing)"
                   " ON CONFLICT (digest) DO NOTHING",
                   values));
    bool found = false;
    db_->run(named("SELECT id, lines = :lines AND \"trailing\" = :trailing AS same FROM header_sets"
                   " WHERE digest = :digest",
                   values),
             [&](const SqlRow& row) {
               found = true;
               // The digest alone found this row, so the lines themselves must match before its id
               // is used.
               if (row.integer("same") == 0) throw digestClash("set of header lines");
               knownSetId_ = row.integer("id");
             });
    if (!found) throw StoreError{db_->name() + ": lost the header lines it holds"};
    // Remembered only once the row is found and matches, so a failed lookup does not mark a new
    // set as known.
    knownSet_ = set;
    headerSetKnown_ = true;
    return knownSetId_;
  }

  std::unique_ptr<SqlDatabase> db_;
  // knownSet_ and knownSetId_ count only while this is true.
  bool headerSetKnown_ = false;
  HeaderSet knownSet_;
  std::int64_t knownSetId_ = 0;
};

}  // namespace

// If the schema check throws, no store is made and the database goes with its pointer. `versions`
// may be null, and is written only on success: a new logbook gives 0 and kSchemaVersion, an
// up-to-date one the same number twice.
std::unique_ptr<LogbookStore> openLogbookOn(std::unique_ptr<SqlDatabase> database, LogbookUse use,
                                            SchemaVersions* versions) {
  const int found = setUpSchema(*database, use);
  if (versions) *versions = {found, kSchemaVersion};
  return std::make_unique<SqlStore>(std::move(database));
}

}  // namespace torvix::logbook
