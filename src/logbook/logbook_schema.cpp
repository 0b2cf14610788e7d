#include "logbook/logbook_schema.h"

#include <map>
#include <utility>

#include "core/sha256.h"
#include "logbook/figures_again.h"
#include "logbook/logbook_store.h"
#include "logbook/sql_database.h"

namespace torvix::logbook {

namespace {

// The columns of a flight after its key, the same in every version.
std::vector<Column> flightColumnsAfter(std::vector<Column> key) {
  const std::vector<Column> rest = {{"bytes", ColumnType::Bytes},        {"header_set", ColumnType::Integer},
                                    {"source_file", ColumnType::Text},   {"cut_short", ColumnType::Integer},
                                    {"bad_records", ColumnType::Integer}, {"flight_number", ColumnType::Integer},
                                    {"year", ColumnType::Integer},       {"month", ColumnType::Integer},
                                    {"day", ColumnType::Integer},        {"date_key", ColumnType::Integer},
                                    {"start_seconds", ColumnType::Integer}, {"rows", ColumnType::Integer},
                                    {"seconds", ColumnType::Integer}};
  key.insert(key.end(), rest.begin(), rest.end());
  return key;
}

// Version 1: the texts themselves in the keys.
std::vector<Table> version1Tables() {
  return {
      {"header_sets",
       {{"id", ColumnType::Id}, {"lines", ColumnType::Bytes}, {"trailing", ColumnType::Bytes}},
       "UNIQUE (lines, \"trailing\")"},
      {"flights", flightColumnsAfter({{"aircraft", ColumnType::Text}, {"flight_header", ColumnType::Bytes}}),
       "PRIMARY KEY (aircraft, flight_header), FOREIGN KEY (header_set) REFERENCES header_sets (id)"},
      {"figures",
       {{"aircraft", ColumnType::Text},
        {"flight_header", ColumnType::Bytes},
        {"name", ColumnType::Text},
        {"value", ColumnType::Real}},
       "PRIMARY KEY (aircraft, flight_header, name),"
       " FOREIGN KEY (aircraft, flight_header) REFERENCES flights (aircraft, flight_header) ON DELETE CASCADE"},
  };
}

// Version 2: digests in the keys, the tables named with `suffix` while
// they are filled beside the old ones.
std::vector<Table> version2Tables(const std::string& suffix) {
  return {
      {"header_sets" + suffix,
       {{"id", ColumnType::Id},
        {"digest", ColumnType::Bytes},
        {"lines", ColumnType::Bytes},
        {"trailing", ColumnType::Bytes}},
       "UNIQUE (digest)"},
      {"flights" + suffix,
       flightColumnsAfter({{"aircraft_key", ColumnType::Bytes},
                           {"aircraft", ColumnType::Text},
                           {"flight_header", ColumnType::Bytes}}),
       "PRIMARY KEY (aircraft_key, flight_header), FOREIGN KEY (header_set) REFERENCES header_sets" + suffix + " (id)"},
      // Worked out when a copy is stored, so a report reads no flight data.
      {"figures" + suffix,
       {{"aircraft_key", ColumnType::Bytes},
        {"flight_header", ColumnType::Bytes},
        {"name", ColumnType::Text},
        {"value", ColumnType::Real}},
       "PRIMARY KEY (aircraft_key, flight_header, name), FOREIGN KEY (aircraft_key, flight_header) REFERENCES flights" +
           suffix + " (aircraft_key, flight_header) ON DELETE CASCADE"},
  };
}

// Version 4: each flight's story, its findings and its magneto checks, in
// tables of their own beside the figures, each row keyed by its flight.
std::vector<Table> version4Tables() {
  const auto ofEachFlight = [](std::string name, std::vector<Column> columns, const char* rowKey) {
    std::vector<Column> all = {{"aircraft_key", ColumnType::Bytes}, {"flight_header", ColumnType::Bytes}};
    all.insert(all.end(), columns.begin(), columns.end());
    return Table{std::move(name), std::move(all),
                 std::string("PRIMARY KEY (aircraft_key, flight_header") + rowKey +
                     "), FOREIGN KEY (aircraft_key, flight_header) REFERENCES flights (aircraft_key, flight_header)"
                     " ON DELETE CASCADE"};
  };
  return {
      ofEachFlight("stories", {{"words", ColumnType::Text}}, ""),
      // In the story's time order (place), times as the CSV's clock shows them.
      ofEachFlight("findings",
                   {{"place", ColumnType::Integer},
                    {"kind", ColumnType::Text},
                    {"channel", ColumnType::Text},  // "" for none in particular
                    {"start_time", ColumnType::Text},
                    {"end_time", ColumnType::Text},
                    {"words", ColumnType::Text}},
                   ", place"),
      ofEachFlight("magneto_checks",
                   {{"place", ColumnType::Integer},
                    {"start_time", ColumnType::Text},
                    {"end_time", ColumnType::Text},
                    {"verdict", ColumnType::Text},
                    {"cylinder", ColumnType::Text},  // "" when the verdict names none
                    {"timing", ColumnType::Integer}},
                   ", place"),
  };
}

void create(SqlDatabase& db, const std::vector<Table>& tables) {
  for (const std::string& statement : createStatements(tables, [&db](ColumnType type) { return db.typeName(type); })) {
    db.run(statement, {});
  }
}

void makeVersion1(SqlDatabase& db) {
  create(db, version1Tables());
  db.run("CREATE INDEX flights_by_date ON flights (date_key, start_seconds, aircraft, flight_number)", {});
}

// The flights' columns both versions share, in one list for the copy.
constexpr const char* kSharedFlightColumns =
    "flight_header, bytes, source_file, cut_short, bad_records, flight_number, year, month, day, date_key,"
    " start_seconds, rows, seconds";

// Version 1 to 2: new tables filled from the old (the digests worked out
// here, once per aircraft and per set of header lines), the old dropped,
// the new given their names.
void keysFromDigests(SqlDatabase& db) {
  create(db, version2Tables("_v2"));
  std::map<std::int64_t, std::int64_t> newHeaderSet;
  std::vector<std::pair<std::int64_t, HeaderSet>> sets;
  db.run("SELECT id, lines, \"trailing\" FROM header_sets ORDER BY id", {},
         [&](const SqlRow& row) { sets.push_back({row.integer("id"), {row.bytes("lines"), row.bytes("trailing")}}); });
  for (const auto& [id, set] : sets) {
    db.run(named("INSERT INTO header_sets_v2 (digest, lines, \"trailing\") VALUES (:digest, :lines, :trailing)",
                 {{"digest", SqlBytes{headerSetKey(set.lines, set.trailing)}},
                  {"lines", SqlBytes{set.lines}},
                  {"trailing", SqlBytes{set.trailing}}}));
    db.run(named("SELECT id FROM header_sets_v2 WHERE digest = :digest",
                 {{"digest", SqlBytes{headerSetKey(set.lines, set.trailing)}}}),
           [&](const SqlRow& row) { newHeaderSet[id] = row.integer("id"); });
  }
  std::vector<std::pair<std::string, std::int64_t>> groups;  // aircraft, header set
  db.run("SELECT DISTINCT aircraft, header_set FROM flights", {},
         [&](const SqlRow& row) { groups.emplace_back(row.bytes("aircraft"), row.integer("header_set")); });
  for (const auto& [aircraft, headerSet] : groups) {
    db.run(named(std::string("INSERT INTO flights_v2 (aircraft_key, aircraft, header_set, ") + kSharedFlightColumns +
                     ") SELECT :key, aircraft, :new_set, " + kSharedFlightColumns +
                     " FROM flights WHERE aircraft = :aircraft AND header_set = :old_set",
                 {{"key", SqlBytes{aircraftKey(aircraft)}},
                  {"new_set", newHeaderSet.at(headerSet)},
                  {"aircraft", SqlText{aircraft}},
                  {"old_set", headerSet}}));
  }
  std::vector<std::string> aircraft;
  db.run("SELECT DISTINCT aircraft FROM flights", {}, [&](const SqlRow& row) { aircraft.push_back(row.bytes("aircraft")); });
  for (const std::string& number : aircraft) {
    db.run(named("INSERT INTO figures_v2 (aircraft_key, flight_header, name, value)"
                 " SELECT :key, flight_header, name, value FROM figures WHERE aircraft = :aircraft",
                 {{"key", SqlBytes{aircraftKey(number)}}, {"aircraft", SqlText{number}}}));
  }
  for (const char* table : {"figures", "flights", "header_sets"}) db.run(std::string("DROP TABLE ") + table, {});
  for (const char* table : {"header_sets", "flights", "figures"}) {
    db.run(std::string("ALTER TABLE ") + table + "_v2 RENAME TO " + table, {});
  }
  // The list's order, and an export's date range.
  db.run("CREATE INDEX flights_by_date ON flights (date_key, start_seconds)", {});
}

// Version 3 to 4: the story's tables, filled for the flights stored before.
void storiesKept(SqlDatabase& db) {
  create(db, version4Tables());
  storiesWorkedOutAgain(db);
}

}  // namespace

std::vector<std::string> createStatements(const std::vector<Table>& tables,
                                          const std::function<std::string(ColumnType)>& typeName) {
  std::vector<std::string> statements;
  for (const Table& table : tables) {
    std::string sql = "CREATE TABLE " + table.name + " (";
    // Quoted: some names (trailing) are words of PostgreSQL's SQL.
    for (const Column& column : table.columns) sql += "\"" + std::string(column.name) + "\" " + typeName(column.type) + ", ";
    sql += table.constraints + ")";
    statements.push_back(std::move(sql));
  }
  return statements;
}

const std::vector<SchemaStep>& logbookSchemaSteps() {
  static const std::vector<SchemaStep> steps = {
      {1, "the tables of flights, their figures and header lines", makeVersion1},
      {2, "keys made of SHA-256 digests of the aircraft number and the header lines", keysFromDigests},
      {3, "each flight's figures worked out again from its bytes: the fuel unit, the mixture sweeps' spread",
       figuresWorkedOutAgain},
      {4, "each flight's story worked out from its bytes: its paragraph, findings and magneto checks", storiesKept},
  };
  return steps;
}

int currentSchemaVersion() { return logbookSchemaSteps().back().version; }

std::string aircraftKey(const std::string& aircraft) { return sha256Bytes(aircraft); }

std::string headerSetKey(const std::string& lines, const std::string& trailing) {
  // The length first, so that no other split of the same bytes has the key.
  return sha256Bytes(std::to_string(lines.size()) + ":" + lines + trailing);
}

}  // namespace torvix::logbook
