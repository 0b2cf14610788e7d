/*
 * Stores the logbook in one SQLite file, calling SQLite directly. Database owns the connection,
 * Statement owns one prepared statement and turns failed calls into StoreError, and SqliteStore
 * builds the logbook's operations on the two. Its constructor brings the schema up to date before
 * a method can run. Writing goes from beginInput through a storeFlight for each copy to
 * commitInput or abandonInput, and the id of the last header lines is remembered on the way. The
 * listing queries go through forEachFlight and depend on parameter numbers and column offsets that
 * the SQL and the helpers have to share.
 */
#include "logbook/sqlite_store.h"

#include <sqlite3.h>

#include <map>
#include <utility>

#include "logbook/logbook_schema.h"

namespace torvix::logbook {

namespace {

std::string sqliteType(ColumnType type) {
  switch (type) {
    // In SQLite exactly this spelling makes the column an alias of the rowid, so SQLite numbers
    // the rows itself when an insert leaves the column out.
    case ColumnType::Id: return "INTEGER PRIMARY KEY";
    case ColumnType::Integer: return "INTEGER NOT NULL";
    case ColumnType::Real: return "REAL NOT NULL";
    case ColumnType::Text: return "TEXT NOT NULL";
    case ColumnType::Bytes: return "BLOB NOT NULL";
  }
  return "BLOB";
}

class Database {
 public:
  Database(const std::string& path, WhenMissing missing) : path_(path) {
    // Without the CREATE flag SQLite fails on a file that does not exist instead of making one.
    const int flags = SQLITE_OPEN_READWRITE | (missing == WhenMissing::Create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) fail("cannot be opened");
    // Set before the first statement, since upgradeSchema may already have to wait for another
    // writer's lock.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  }
  ~Database() { sqlite3_close(db_); }
  // A copy would close the same connection a second time.
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  void execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot be written");
  }
  // db_ is null when SQLite could not even allocate the connection, and then there is no handle to
  // ask for a message.
  [[noreturn]] void fail(const std::string& what) const {
    throw StoreError{path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory")};
  }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

// A prepared statement; values are bound, never written into the SQL.
class Statement {
 public:
  // SQLite keeps its own copy of the SQL, so the text may come from a temporary string, as it does
  // in forEachFlight.
  Statement(Database& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK) db.fail("cannot be read");
  }
  // Statements are locals of the functions that use them, so they are gone before the Database
  // closes its connection, as sqlite3_close requires.
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The bind methods return the statement so that calls can be chained. Parameters count from 1,
  // while the columns read below count from 0.
  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Statement& bindReal(int index, double value) {
    check(sqlite3_bind_double(statement_, index, value));
    return *this;
  }
  Statement& bindText(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the argument may be a temporary. A
    // column written with bindText has to be compared with bindText as well, because a text and a
    // blob are never equal in SQLite.
    check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bindBytes(int index, const std::string& bytes) {
    check(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row comes.
  bool step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result != SQLITE_DONE) db_.fail("cannot be used");
    return false;
  }
  // For statements that give no rows. The reset is what lets storeFigures bind and run the same
  // statement again, since SQLite refuses new bindings on one that was stepped and not reset.
  void run() {
    step();
    sqlite3_reset(statement_);
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  double real(int column) const { return sqlite3_column_double(statement_, column); }
  std::string bytes(int column) const {
    // Null stands for an empty blob as well as for NULL, and a std::string must not be built from
    // it.
    const void* data = sqlite3_column_blob(statement_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }

 private:
  void check(int result) {
    if (result != SQLITE_OK) db_.fail("cannot be used");
  }
  Database& db_;
  sqlite3_stmt* statement_ = nullptr;
};

// SQLite reports 0 for a file in which no version was ever set, so a new file counts as version 0.
int schemaVersion(Database& db) {
  Statement version(db, "PRAGMA user_version");
  return version.step() ? static_cast<int>(version.integer(0)) : 0;
}

// Version 0 is a new file; each step brings a schema one version up.
void upgradeSchema(Database& db) {
  // Takes the write lock before the version is read, so of two programs opening a new file the
  // second finds the tables of the first and does not create them again.
  db.execute("BEGIN IMMEDIATE");
  const int version = schemaVersion(db);
  if (version > kSchemaVersion) {
    // Ends the transaction before fail throws; nothing has been changed at this point.
    db.execute("ROLLBACK");
    db.fail("written by a newer version of torvix-log (schema " + std::to_string(version) + ", this one reads " +
            std::to_string(kSchemaVersion) + ")");
  }
  if (version == 0) {
    for (const std::string& statement : createStatements(sqliteType)) db.execute(statement.c_str());
  }
  if (version < kSchemaVersion) db.execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  db.execute("COMMIT");
}

// Fills ?1 to ?4 of kFilter. ?1 is a switch: 0 lets each aircraft through, 1 makes ?2 count. With
// only fromDate set, the range runs from that date to 99999999, both included.
void bindFilter(Statement& statement, const FlightFilter& filter) {
  statement.bind(1, filter.aircraft ? 1 : 0).bindText(2, filter.aircraft.value_or(""));
  statement.bind(3, filter.fromDate.value_or(0)).bind(4, filter.toDate.value_or(99999999));
}

// A query that needs parameters of its own besides these has to number them from ?5.
constexpr const char* kFilter = " WHERE (?1 = 0 OR aircraft = ?2) AND date_key BETWEEN ?3 AND ?4";
constexpr const char* kOrder = " ORDER BY date_key, start_seconds, aircraft, flight_number";

// `first` is the column where kFactsColumns begins in the query's result. The fifth of its columns
// holds the start as seconds and yields three fields: 3725 gives hour 1, minute 62 % 60 = 2 and
// second 5.
FlightFacts factsAt(const Statement& row, int first) {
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

class SqliteStore : public LogbookStore {
 public:
  SqliteStore(const std::string& path, WhenMissing missing) : db_(path, missing) {
    // Has to come before upgradeSchema, because SQLite ignores this setting inside a transaction.
    db_.execute("PRAGMA foreign_keys = ON");
    upgradeSchema(db_);
  }

  void beginInput() override {
    db_.execute("BEGIN IMMEDIATE");
    // The remembered id may come from an input that was abandoned, and its row would then be gone.
    headerSetKnown_ = false;
  }
  void commitInput() override { db_.execute("COMMIT"); }
  void abandonInput() override {
    // After some errors SQLite has already rolled back by itself; a ROLLBACK without a transaction
    // would fail and throw.
    if (!sqlite3_get_autocommit(db_.handle())) db_.execute("ROLLBACK");
  }

  // Needs an open input: the flight, its header lines and its figures are written by separate
  // statements that must be kept or dropped together.
  StoreOutcome storeFlight(const FlightCopy& copy) override {
    // Comes first because the flight's row holds this id.
    const std::int64_t headerSet = headerSetId(copy.headerSet);
    const std::string flightHeader = flightHeaderOf(copy.bytes);
    Statement insert(db_,
                     "INSERT INTO flights (aircraft, flight_header, bytes, header_set, source_file, cut_short,"
                     " bad_records, flight_number, year, month, day, date_key, start_seconds, rows, seconds)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"
                     " ON CONFLICT (aircraft, flight_header) DO NOTHING");
    // bindCopy fills ?3 to ?15, and the two key parameters are added here.
    bindCopy(insert, copy, headerSet).bindText(1, copy.aircraft).bindBytes(2, flightHeader);
    insert.run();
    // Gives 0 when the key was taken and DO NOTHING applied. It has to be asked before the next
    // write, which would overwrite the count.
    if (sqlite3_changes(db_.handle()) == 1) {
      storeFigures(copy, flightHeader);
      return StoreOutcome::New;
    }

    // The write lock taken by beginInput keeps other writers from changing this row between the
    // read and the UPDATE below.
    Statement kept(db_, "SELECT bytes, cut_short, bad_records FROM flights WHERE aircraft = ?1 AND flight_header = ?2");
    kept.bindText(1, copy.aircraft).bindBytes(2, flightHeader);
    if (!kept.step()) db_.fail("lost a flight it holds");
    const CopyQuality keptQuality{kept.integer(1) != 0, static_cast<std::uint32_t>(kept.integer(2))};
    // The same bytes again, or a copy that is no cleaner, leave the kept row and its figures
    // untouched.
    if (kept.bytes(0) == copy.bytes || !isCleanerCopy(copy.quality, keptQuality)) return StoreOutcome::AlreadyStored;

    Statement replace(db_,
                      "UPDATE flights SET bytes = ?3, header_set = ?4, source_file = ?5, cut_short = ?6,"
                      " bad_records = ?7, flight_number = ?8, year = ?9, month = ?10, day = ?11, date_key = ?12,"
                      " start_seconds = ?13, rows = ?14, seconds = ?15 WHERE aircraft = ?1 AND flight_header = ?2");
    bindCopy(replace, copy, headerSet).bindText(1, copy.aircraft).bindBytes(2, flightHeader);
    replace.run();
    // The figures of the old copy are removed before the new ones are inserted, so none of them
    // outlives the bytes it came with.
    Statement forget(db_, "DELETE FROM figures WHERE aircraft = ?1 AND flight_header = ?2");
    forget.bindText(1, copy.aircraft).bindBytes(2, flightHeader);
    forget.run();
    storeFigures(copy, flightHeader);
    return StoreOutcome::Replaced;
  }

  bool holdsCopy(const std::string& aircraft, const std::string& bytes) override {
    Statement select(db_, "SELECT bytes = ?3 FROM flights WHERE aircraft = ?1 AND flight_header = ?2");
    select.bindText(1, aircraft).bindBytes(2, flightHeaderOf(bytes)).bindBytes(3, bytes);
    // No row means no flight with this key, and the column is then not read.
    return select.step() && select.integer(0) != 0;
  }

  std::vector<ListedFlight> listFlights(const FlightFilter& filter) override {
    std::vector<ListedFlight> flights;
    forEachFlight("aircraft, source_file", "flights", filter, [&](const Statement& row) {
      flights.push_back({row.bytes(0), factsAt(row, 2), row.bytes(1)});
    });
    return flights;
  }

  std::vector<TrendFlight> trendFlights(const FlightFilter& filter) override {
    std::vector<TrendFlight> flights;
    // Links the two queries: the rowid of a flight leads to its index in `flights`, so the second
    // query need not repeat the whole key.
    std::map<std::int64_t, std::size_t> indexOfRow;
    forEachFlight("rowid, aircraft, source_file, cut_short, bad_records", "flights", filter, [&](const Statement& row) {
      indexOfRow[row.integer(0)] = flights.size();
      flights.push_back({{row.bytes(1), factsAt(row, 5), row.bytes(2)},
                         {row.integer(3) != 0, static_cast<std::uint32_t>(row.integer(4))},
                         {}});
    });
    Statement figures(db_, (std::string("SELECT flights.rowid, name, value FROM figures JOIN flights"
                                        " USING (aircraft, flight_header)") +
                            kFilter)
                               .c_str());
    bindFilter(figures, filter);
    while (figures.step()) {
      // A figure is passed over when the first query did not give its flight.
      if (auto found = indexOfRow.find(figures.integer(0)); found != indexOfRow.end()) {
        flights[found->second].figures.push_back({figures.bytes(1), figures.real(2)});
      }
    }
    return flights;
  }

  std::vector<StoredFlight> flightsForExport(const FlightFilter& filter) override {
    std::vector<StoredFlight> flights;
    // Five columns come before the facts, so factsAt starts at 5. The join repeats the header
    // lines for each flight that shares them, and the header_set id tells which flights do.
    forEachFlight("aircraft, bytes, header_set, lines, trailing",
                  "flights JOIN header_sets ON header_sets.id = flights.header_set", filter, [&](const Statement& row) {
                    flights.push_back({row.bytes(0), factsAt(row, 5), row.bytes(1), {row.bytes(3), row.bytes(4)},
                                       row.integer(2)});
                  });
    return flights;
  }

 private:
  // Each flight the filter takes, in the list's order: `columns`, then the
  // list's facts (factsAt), of `tables`.
  template <typename EachRow>
  void forEachFlight(const std::string& columns, const std::string& tables, const FlightFilter& filter, EachRow each) {
    // `columns` and `tables` are pasted into the SQL and must be fixed text from the code; the
    // filter's values are bound.
    Statement select(db_, ("SELECT " + columns + ", " + kFactsColumns + " FROM " + tables + kFilter + kOrder).c_str());
    bindFilter(select, filter);
    while (select.step()) each(select);
  }

  // The INSERT and the UPDATE number these columns alike, so one helper serves both; a change to
  // one numbering has to be made in all three places. The start is stored as seconds: 7:30:15
  // becomes 25200 + 1800 + 15 = 27015.
  static Statement& bindCopy(Statement& statement, const FlightCopy& copy, std::int64_t headerSet) {
    const FlightFacts& f = copy.facts;
    statement.bindBytes(3, copy.bytes).bind(4, headerSet).bindText(5, copy.sourceFile);
    statement.bind(6, copy.quality.cutShort ? 1 : 0).bind(7, copy.quality.badRecords).bind(8, f.flightNumber);
    statement.bind(9, f.year).bind(10, f.month).bind(11, f.day).bind(12, dateKey(f.year, f.month, f.day));
    statement.bind(13, f.hour * 3600 + f.minute * 60 + f.second).bind(14, f.rows).bind(15, f.seconds);
    return statement;
  }

  // Prepares the insert once and runs it again for each figure; a copy without figures writes
  // nothing.
  void storeFigures(const FlightCopy& copy, const std::string& flightHeader) {
    Statement insert(db_, "INSERT INTO figures (aircraft, flight_header, name, value) VALUES (?1, ?2, ?3, ?4)");
    for (const NamedFigure& figure : copy.figures) {
      insert.bindText(1, copy.aircraft).bindBytes(2, flightHeader).bindText(3, figure.name).bindReal(4, figure.value);
      insert.run();
    }
  }

  // The header lines are kept once; every flight of an input shares them.
  std::int64_t headerSetId(const HeaderSet& set) {
    // Holds only the last set, so two sets taking turns are looked up each time.
    if (headerSetKnown_ && knownSet_.lines == set.lines && knownSet_.trailing == set.trailing) return knownSetId_;
    Statement insert(db_, "INSERT INTO header_sets (lines, trailing) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
    insert.bindBytes(1, set.lines).bindBytes(2, set.trailing);
    insert.run();
    // Needed after either outcome of the insert, since a set that was already there keeps the id
    // it has.
    Statement select(db_, "SELECT id FROM header_sets WHERE lines = ?1 AND trailing = ?2");
    select.bindBytes(1, set.lines).bindBytes(2, set.trailing);
    if (!select.step()) db_.fail("lost the header lines it holds");
    knownSet_ = set;
    knownSetId_ = select.integer(0);
    headerSetKnown_ = true;
    return knownSetId_;
  }

  Database db_;
  // Guards the two fields below, which mean nothing until headerSetId has filled them for the
  // current input.
  bool headerSetKnown_ = false;
  HeaderSet knownSet_;
  std::int64_t knownSetId_ = 0;
};

}  // namespace

std::unique_ptr<LogbookStore> openSqliteLogbook(const std::string& path, WhenMissing missing) {
  return std::make_unique<SqliteStore>(path, missing);
}

}  // namespace torvix::logbook
