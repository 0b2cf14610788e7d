// The logbook end to end in one process, on each store: real SQLite files in
// a folder of the test's own, and, where TORVIX_TEST_PG names a PostgreSQL
// server, a schema of the test's own in its database. Inputs are built by
// the simulator.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/whole_files.h"
#include "logbook/logbook_add.h"
#include "logbook/logbook_export.h"
#include "logbook/logbook_list.h"
#include "logbook/logbook_open.h"
#include "logbook/logbook_schema.h"
#include "sim/realistic.h"
#include "sim/story_events.h"

namespace torvix::logbook {
namespace {

// Six flights of one aircraft; files hold any run of them.
const std::vector<sim::FlightSource>& sixFlights() {
  static const std::vector<sim::FlightSource> flights = [] {
    sim::RealisticFileOptions options;
    options.seed = 7;
    options.flights = 6;
    options.rows = 120;
    return sim::realisticDataFile(options).flights;
  }();
  return flights;
}

std::string dataFileOf(std::vector<sim::FlightSource> flights, const std::string& aircraft = "N4417T") {
  sim::DataFile file;
  file.unitId = aircraft;
  file.flights = std::move(flights);
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  return std::string(bytes.begin(), bytes.end());
}

std::string flightsFile(std::size_t first, std::size_t count) {
  const auto& all = sixFlights();
  return dataFileOf({all.begin() + static_cast<long>(first), all.begin() + static_cast<long>(first + count)});
}

// A PostgreSQL session of the test's own, beside the store's: it makes and
// drops the test's schema and looks at what the store left.
class PgSession {
 public:
  explicit PgSession(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {}
  ~PgSession() { PQfinish(connection_); }
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;
  bool ok() const { return PQstatus(connection_) == CONNECTION_OK; }
  std::string why() const { return PQerrorMessage(connection_); }
  // The first value of the answer, as text.
  std::string query(const std::string& sql) {
    PGresult* result = PQexec(connection_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQresultErrorMessage(result);
    std::string value = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    return value;
  }

 private:
  PGconn* connection_;
};

enum class Store { Sqlite, Postgres };
// The test's name says the store.
void PrintTo(Store store, std::ostream* out) { *out << (store == Store::Sqlite ? "SQLite" : "PostgreSQL"); }

class LogbookTest : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvix-logbook-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    if (GetParam() == Store::Sqlite) {
      where_ = (folder_ / "log.sqlite").string();
      return;
    }
    const char* server = std::getenv("TORVIX_TEST_PG");
    if (!server || !*server) {
      GTEST_SKIP() << "TORVIX_TEST_PG names no PostgreSQL server: its store is not tested";
    }
    server_ = server;
    PgSession admin(server_);
    if (!admin.ok()) {
      GTEST_SKIP() << "TORVIX_TEST_PG reaches no server (" << admin.why() << "): its store is not tested";
    }
    // A schema per test, so tests run side by side in one database; the
    // store's connection is named after it, so a test finds its backend.
    schema_ = std::filesystem::path(folder_).filename().string() + "_" + std::to_string(getpid());
    std::transform(schema_.begin(), schema_.end(), schema_.begin(), [](unsigned char c) {
      return static_cast<char>(std::isalnum(c) ? std::tolower(c) : '_');
    });
    admin.query("CREATE SCHEMA " + schema_);
    where_ = server_ + (server_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_ +
             "&application_name=" + schema_;
  }
  void TearDown() override {
    if (!schema_.empty()) PgSession(server_).query("DROP SCHEMA " + schema_ + " CASCADE");
    std::filesystem::remove_all(folder_);
  }

  bool onPostgres() const { return GetParam() == Store::Postgres; }

  void resetLogbook() {
    if (!onPostgres()) {
      std::filesystem::remove(where_);
      return;
    }
    PgSession admin(server_);
    admin.query("DROP SCHEMA " + schema_ + " CASCADE");
    admin.query("CREATE SCHEMA " + schema_);
  }

  AddCounts add(const std::string& name, const std::string& bytes, const AddHook& hook = {}) {
    auto store = openLogbook(where_);
    AddResult result = addInput(*store, name, bytes, false, hook);
    EXPECT_TRUE(result.stored) << result.failure << result.logbookFailure;
    return result.counts;
  }
  std::vector<ListedFlight> listed() { return openLogbook(where_)->listFlights({}); }

  // The first value of `sql`'s answer, as text, in the logbook's database.
  std::string sql(const std::string& query) {
    if (onPostgres()) return PgSession(where_).query(query);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(where_.c_str(), &db), SQLITE_OK);
    std::string answer;
    sqlite3_exec(
        db, query.c_str(),
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "";
          return 0;
        },
        &answer, nullptr);
    sqlite3_close(db);
    return answer;
  }
  std::string storedSchemaVersion() {
    return sql(onPostgres() ? "SELECT version FROM logbook_version" : "PRAGMA user_version");
  }
  void storeSchemaVersion(int version) {
    sql(onPostgres() ? "UPDATE logbook_version SET version = " + std::to_string(version)
                     : "PRAGMA user_version = " + std::to_string(version));
  }
  // Whether the database is whole after a writer was killed.
  void expectSound() {
    if (!onPostgres()) {
      EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
    }
    for (const std::string table : {"figures", "stories", "findings", "magneto_checks"}) {
      EXPECT_EQ(sql("SELECT count(*) FROM " + table + " WHERE NOT EXISTS (SELECT 1 FROM flights WHERE"
                    " flights.aircraft_key = " + table + ".aircraft_key AND flights.flight_header = " + table +
                    ".flight_header)"),
                "0")
          << table;
    }
  }

  std::filesystem::path folder_;
  std::string where_, server_, schema_;
};

INSTANTIATE_TEST_SUITE_P(Stores, LogbookTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(LogbookTest, OverlappingFilesStoreEachFlightOnce) {
  const AddCounts first = add("A.DAT", flightsFile(0, 4));
  EXPECT_EQ((std::vector{first.flights, first.fresh, first.already, first.replaced}), (std::vector{4, 4, 0, 0}));
  const AddCounts second = add("B.DAT", flightsFile(2, 4));
  EXPECT_EQ((std::vector{second.flights, second.fresh, second.already, second.replaced}), (std::vector{4, 2, 2, 0}));
  const std::vector<ListedFlight> flights = listed();
  ASSERT_EQ(flights.size(), 6u);
  EXPECT_EQ(flights[2].sourceFile, "A.DAT");
  EXPECT_EQ(flights[5].sourceFile, "B.DAT");
  EXPECT_EQ(addLine("B.DAT", second), "B.DAT: 4 flights, 2 new, 2 already in the logbook");
}

enum class Copy { Clean, BadRecord1, BadRecord2, TwoBadRecords, CutShort };

std::string copyOfFlight(Copy copy) {
  sim::Flight flight = std::get<sim::Flight>(sixFlights()[0]);
  switch (copy) {
    case Copy::Clean: break;
    case Copy::BadRecord1: flight.badRecordChecksums = {1}; break;
    case Copy::BadRecord2: flight.badRecordChecksums = {2}; break;
    case Copy::TwoBadRecords: flight.badRecordChecksums = {1, 2}; break;
    case Copy::CutShort: {
      sim::EncodedFlight encoded = sim::encodeFlight(flight);
      sim::cutInsideRecord(encoded, encoded.records.size() / 2);
      return dataFileOf({encoded});
    }
  }
  return dataFileOf({flight});
}

TEST_P(LogbookTest, TheCleanerCopyStays) {
  struct Case {
    Copy first, second;
    bool replaced;
  };
  const Case cases[] = {
      {Copy::BadRecord1, Copy::Clean, true},        {Copy::Clean, Copy::BadRecord1, false},
      {Copy::CutShort, Copy::TwoBadRecords, true},  {Copy::TwoBadRecords, Copy::CutShort, false},
      {Copy::TwoBadRecords, Copy::BadRecord1, true}, {Copy::BadRecord1, Copy::BadRecord2, false},
      {Copy::Clean, Copy::Clean, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first) * 10 + static_cast<int>(c.second));
    resetLogbook();
    add("FIRST.DAT", copyOfFlight(c.first));
    const AddCounts second = add("SECOND.DAT", copyOfFlight(c.second));
    EXPECT_EQ(second.replaced, c.replaced ? 1 : 0);
    EXPECT_EQ(second.already, c.replaced ? 0 : 1);
    const std::vector<ListedFlight> flights = listed();
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_EQ(flights[0].sourceFile, c.replaced ? "SECOND.DAT" : "FIRST.DAT");
  }
}

// Runs `work` in a child process and returns its exit status.
template <typename Work>
int inChild(Work work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(LogbookTest, AKilledAddLeavesTheLogbookBeforeOrAfterTheWholeInput) {
  struct Case {
    AddPoint point;
    std::size_t flightsAfter;
  };
  const Case cases[] = {{AddPoint::InputBegun, 4}, {AddPoint::FlightStored, 4}, {AddPoint::BeforeCommit, 4},
                        {AddPoint::AfterCommit, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point));
    resetLogbook();
    add("A.DAT", flightsFile(0, 4));
    const int status = inChild([&] {
      add("B.DAT", flightsFile(2, 4), [&](AddPoint point) {
        if (point == c.point) _exit(9);
      });
    });
    EXPECT_EQ(status, 9);
    EXPECT_EQ(listed().size(), c.flightsAfter);
    expectSound();
  }
}

// Each child adds both files five times, one child the flights of B in
// the opposite order: where two writers take the same flights in opposite
// orders, one of them meets a deadlock and runs its input again.
TEST_P(LogbookTest, AddsAtOnceAllSucceedAndStoreEachFlightOnce) {
  add("A.DAT", flightsFile(0, 1));  // the schema is made before the race
  const auto& all = sixFlights();
  const std::string a = flightsFile(0, 4), b = flightsFile(2, 4);
  const std::string reversedB = dataFileOf({all[5], all[4], all[3], all[2]});
  constexpr int kChildren = 3;
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      auto store = openLogbook(where_);
      for (int round = 0; round < 5; ++round) {
        const AddResult first = addInput(*store, "A.DAT", i == 1 ? b : a, false);
        const AddResult second = addInput(*store, "B.DAT", i == 0 ? b : i == 1 ? a : reversedB, false);
        if (!first.stored || !second.stored) {
          std::fprintf(stderr, "%s%s\n", first.logbookFailure.c_str(), second.logbookFailure.c_str());
          _exit(1);
        }
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(listed().size(), 6u);
  expectSound();
}

// Two writers store the same two flights in opposite orders, each waiting
// after its first flight for the other: one of them meets a deadlock, runs
// its input again, and both succeed with each flight stored once.
TEST_P(LogbookTest, WritersInOppositeOrdersBothSucceed) {
  if (!onPostgres()) {
    GTEST_SKIP() << "SQLite lets one writer in at a time";
  }
  add("A.DAT", flightsFile(0, 1));
  const auto& all = sixFlights();
  const std::vector<FlightCopy> forward = decodeInput("F.DAT", dataFileOf({all[2], all[3]}), false).flights;
  const std::vector<FlightCopy> backward = decodeInput("B.DAT", dataFileOf({all[3], all[2]}), false).flights;
  std::promise<void> forwardHolds, backwardHolds;
  std::atomic<int> inputsBegun = 0;
  auto writer = [&](const std::vector<FlightCopy>& flights, std::promise<void>& mine, std::promise<void>& other) {
    auto store = openLogbook(where_);
    bool waited = false;
    std::future<void> otherHolds = other.get_future();
    return storeInput(*store, flights, [&](AddPoint point) {
      if (point == AddPoint::InputBegun) ++inputsBegun;
      if (point != AddPoint::FlightStored || waited) return;
      waited = true;
      mine.set_value();
      otherHolds.wait_for(std::chrono::seconds(60));
    });
  };
  std::future<AddCounts> first = std::async(std::launch::async, [&] { return writer(forward, forwardHolds, backwardHolds); });
  std::future<AddCounts> second = std::async(std::launch::async, [&] { return writer(backward, backwardHolds, forwardHolds); });
  const AddCounts a = first.get(), b = second.get();
  EXPECT_EQ(a.fresh + b.fresh, 2);
  EXPECT_EQ(a.already + b.already, 2);
  EXPECT_EQ(inputsBegun.load(), 3);
  EXPECT_EQ(listed().size(), 3u);
}

TEST_P(LogbookTest, ANewerSchemaIsRefusedAndLeftAlone) {
  openLogbook(where_);
  EXPECT_EQ(storedSchemaVersion(), std::to_string(kSchemaVersion));
  storeSchemaVersion(kSchemaVersion + 1);
  try {
    openLogbook(where_);
    FAIL() << "a newer logbook was opened";
  } catch (const StoreError& error) {
    EXPECT_NE(error.message.find("newer version"), std::string::npos) << error.message;
  }
  EXPECT_EQ(storedSchemaVersion(), std::to_string(kSchemaVersion + 1));
}

// Only add makes a logbook; a list of a database without one fails and
// leaves it as it was.
TEST_P(LogbookTest, OnlyAddMakesALogbook) {
  EXPECT_THROW(openLogbook(where_, LogbookUse::Read), StoreError);
  if (onPostgres()) {
    EXPECT_EQ(sql("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"), "0");
  } else {
    EXPECT_FALSE(std::filesystem::exists(where_));
  }
  openLogbook(where_);
  EXPECT_TRUE(openLogbook(where_, LogbookUse::Read)->listFlights({}).empty());
}

// Aircraft numbers are code page 437 bytes from the file, SQL words or not:
// stored and given back as they are, and listed in byte order (0x80 after
// 'Z'), whichever database holds them.
TEST_P(LogbookTest, AircraftNumbersAreKeptAsTheirBytes) {
  const auto& all = sixFlights();
  const std::string aircraft[] = {"\x80\xE1-7", "N1'); DROP TABLE flights; --", "ZK-ABC"};
  for (const std::string& number : aircraft) add(number + ".DAT", dataFileOf({all[0]}, number));
  const std::vector<ListedFlight> flights = listed();
  ASSERT_EQ(flights.size(), 3u);
  EXPECT_EQ(flights[0].aircraft, aircraft[1]);
  EXPECT_EQ(flights[1].aircraft, aircraft[2]);
  EXPECT_EQ(flights[2].aircraft, aircraft[0]);
  FlightFilter filter;
  filter.aircraft = aircraft[1];
  ASSERT_EQ(openLogbook(where_)->listFlights(filter).size(), 1u);
  EXPECT_EQ(openLogbook(where_)->trendFlights(filter).front().listed.sourceFile, aircraft[1] + ".DAT");
}

// Two flights alike but for a header byte (the same aircraft, number, day
// and start): the list orders them by their headers' bytes, whichever was
// stored first, so both stores list them alike.
TEST_P(LogbookTest, FlightsAlikeButForTheirHeadersListInHeaderOrder) {
  sim::Flight higher = std::get<sim::Flight>(sixFlights()[0]);
  sim::Flight lower = higher;
  higher.header.spare = 2;
  lower.header.spare = 1;
  add("HIGHER.DAT", dataFileOf({higher}));
  add("LOWER.DAT", dataFileOf({lower}));
  const std::vector<ListedFlight> flights = listed();
  ASSERT_EQ(flights.size(), 2u);
  EXPECT_EQ(flights[0].sourceFile, "LOWER.DAT");
  EXPECT_EQ(flights[1].sourceFile, "HIGHER.DAT");
}

TEST_P(LogbookTest, AFileThatIsNoDataFileAddsNothing) {
  auto store = openLogbook(where_);
  const AddResult result = addInput(*store, "NOTES.TXT", "just some words\n", false);
  EXPECT_FALSE(result.stored);
  EXPECT_FALSE(result.failure.empty());
  EXPECT_TRUE(store->listFlights({}).empty());
}

// The server ends the store's session in the middle of an add, before the
// commit or during it: the input is all in or not at all, the add says so,
// and the next input reconnects.
TEST_P(LogbookTest, ALostConnectionLeavesTheInputOutAndTheNextOneIn) {
  if (!onPostgres()) {
    GTEST_SKIP() << "an SQLite file has no connection to lose";
  }
  struct Case {
    AddPoint point;
    const char* words;
  };
  const Case cases[] = {{AddPoint::FlightStored, "none of its flights were stored"},
                        {AddPoint::BeforeCommit, "whether its flights were stored is not known"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point));
    resetLogbook();
    add("A.DAT", flightsFile(0, 2));
    auto store = openLogbook(where_);
    bool killed = false;
    const AddResult lost = addInput(*store, "B.DAT", flightsFile(1, 4), false, [&](AddPoint point) {
      if (point != c.point || killed) return;
      killed = true;
      PgSession(server_).query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
                               schema_ + "'");
    });
    EXPECT_FALSE(lost.stored);
    EXPECT_NE(lost.logbookFailure.find("connection to the server was lost"), std::string::npos) << lost.logbookFailure;
    EXPECT_NE(lost.logbookFailure.find(c.words), std::string::npos) << lost.logbookFailure;
    EXPECT_EQ(listed().size(), 2u);
    expectSound();
    const AddResult again = addInput(*store, "B.DAT", flightsFile(1, 4), false);
    EXPECT_TRUE(again.stored) << again.logbookFailure;
    EXPECT_EQ(listed().size(), 5u);
  }
}

// "$BODY*CS" and CR LF: a header line with its checksum.
std::string headerLine(const std::string& body) {
  unsigned checksum = 0;
  for (const char c : body) checksum ^= static_cast<unsigned char>(c);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", checksum);
  return "$" + body + "*" + digits + "\r\n";
}

// The file with its first line (the "U" line) replaced by `lines`.
std::string withFirstLine(const std::string& file, const std::string& lines) {
  return lines + file.substr(file.find('\n') + 1);
}

// What add counts is what the logbook stores, for a "U" line whose "$"
// lies past the 4096 bytes of a line the decoder keeps: into an empty
// logbook and into one that holds the same flights of another aircraft
// number and of none.
TEST_P(LogbookTest, AddCountsWhatItStoresOfAUnitLinePastItsFirst4096Bytes) {
  const std::string plain = flightsFile(0, 3);
  const std::string farUnit = withFirstLine(plain, std::string(4100, ' ') + headerLine("U,N1"));
  const DecodedInput decoded = decodeInput("X.DAT", farUnit, false);
  ASSERT_EQ(decoded.flights.size(), 3u);
  const std::string aircraft = decoded.flights[0].aircraft;
  FlightFilter ofIt;
  ofIt.aircraft = aircraft;
  for (const bool holdingOthers : {false, true}) {
    SCOPED_TRACE(holdingOthers ? "beside the same flights of others" : "into an empty logbook");
    resetLogbook();
    if (holdingOthers) {
      add("N1.DAT", withFirstLine(plain, headerLine("U,N1")));
      add("NONE.DAT", withFirstLine(plain, ""));
      add("OTHER.DAT", plain);
    }
    const std::size_t before = openLogbook(where_)->listFlights(ofIt).size();
    const AddCounts counts = add("X.DAT", farUnit);
    EXPECT_EQ(counts.flights, 3);
    EXPECT_EQ(static_cast<std::size_t>(counts.fresh), 3 - before);
    EXPECT_EQ(static_cast<std::size_t>(counts.already), before);
    EXPECT_EQ(openLogbook(where_)->listFlights(ofIt).size(), 3u);
    const AddCounts again = add("X.DAT", farUnit);
    EXPECT_EQ(again.already, 3);
  }
}

// Texts longer than a PostgreSQL index takes (a 3.5 kB header line, a
// 3 000-character aircraft number of varied characters) are stored, listed
// and reported alike on both stores.
TEST_P(LogbookTest, LongHeaderLinesAndAircraftNumbersAreStored) {
  std::string varied;
  for (int i = 0; i < 3500; ++i) varied += static_cast<char>('A' + (i * 7919 + i / 26) % 26 + (i % 3 == 0 ? 32 : 0));
  const std::string longAircraft = varied.substr(0, 3000);
  const std::string plain = flightsFile(0, 2);
  const std::string longLine = plain.substr(0, plain.find('\n') + 1) + headerLine("X," + varied) +
                               plain.substr(plain.find('\n') + 1);
  const std::string longUnit = dataFileOf({sixFlights()[2]}, longAircraft);
  EXPECT_EQ(add("LONGLINE.DAT", longLine).fresh, 2);
  EXPECT_EQ(add("LONGUNIT.DAT", longUnit).fresh, 1);
  EXPECT_EQ(add("LONGUNIT.DAT", longUnit).already, 1);
  FlightFilter filter;
  filter.aircraft = longAircraft;
  auto store = openLogbook(where_, LogbookUse::Read);
  ASSERT_EQ(store->listFlights(filter).size(), 1u);
  EXPECT_EQ(store->listFlights(filter)[0].aircraft, longAircraft);
  EXPECT_EQ(store->trendFlights(filter).size(), 1u);
  EXPECT_FALSE(store->trendFlights(filter)[0].figures.empty());
  const std::vector<StoredFlight> exported = store->flightsForExport({});
  ASSERT_EQ(exported.size(), 3u);
  bool longLineKept = false;
  for (const StoredFlight& flight : exported) longLineKept |= flight.headerSet.lines.find(varied) != std::string::npos;
  EXPECT_TRUE(longLineKept);
}

// A version below 1 or above the program's is refused, named, and left as
// it was, on a read as on an add; a read of a logbook writes nothing.
TEST_P(LogbookTest, OtherVersionsAreRefusedAndReadsWriteNothing) {
  add("A.DAT", flightsFile(0, 1));
  for (const int version : {-1, kSchemaVersion + 1}) {
    SCOPED_TRACE(version);
    storeSchemaVersion(version);
    for (const LogbookUse use : {LogbookUse::Read, LogbookUse::Add, LogbookUse::Upgrade}) {
      try {
        openLogbook(where_, use);
        ADD_FAILURE() << "version " << version << " was opened";
      } catch (const StoreError& error) {
        EXPECT_NE(error.message.find(std::to_string(version)), std::string::npos) << error.message;
      }
      EXPECT_EQ(storedSchemaVersion(), std::to_string(version));
    }
  }
  storeSchemaVersion(kSchemaVersion);
  if (!onPostgres()) {
    const auto written = std::filesystem::last_write_time(where_);
    auto store = openLogbook(where_, LogbookUse::Read);
    store->listFlights({});
    store->trendFlights({});
    store->flightsForExport({});
    EXPECT_EQ(std::filesystem::last_write_time(where_), written);
  }
  // A read's transaction refuses a write.
  auto reader = openLogbook(where_, LogbookUse::Read);
  EXPECT_THROW(storeInput(*reader, decodeInput("B.DAT", flightsFile(1, 1), false).flights), StoreError);
  EXPECT_EQ(listed().size(), 1u);
}

// The version-1 statements on PostgreSQL, as torvix-log 1 made them.
constexpr const char* kVersion1Postgres[] = {
    "CREATE TABLE header_sets (\"id\" BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, \"lines\" BYTEA NOT NULL,"
    " \"trailing\" BYTEA NOT NULL, UNIQUE (lines, \"trailing\"))",
    "CREATE TABLE flights (\"aircraft\" BYTEA NOT NULL, \"flight_header\" BYTEA NOT NULL, \"bytes\" BYTEA NOT NULL,"
    " \"header_set\" BIGINT NOT NULL, \"source_file\" BYTEA NOT NULL, \"cut_short\" BIGINT NOT NULL,"
    " \"bad_records\" BIGINT NOT NULL, \"flight_number\" BIGINT NOT NULL, \"year\" BIGINT NOT NULL,"
    " \"month\" BIGINT NOT NULL, \"day\" BIGINT NOT NULL, \"date_key\" BIGINT NOT NULL,"
    " \"start_seconds\" BIGINT NOT NULL, \"rows\" BIGINT NOT NULL, \"seconds\" BIGINT NOT NULL,"
    " PRIMARY KEY (aircraft, flight_header), FOREIGN KEY (header_set) REFERENCES header_sets (id))",
    "CREATE TABLE figures (\"aircraft\" BYTEA NOT NULL, \"flight_header\" BYTEA NOT NULL, \"name\" BYTEA NOT NULL,"
    " \"value\" DOUBLE PRECISION NOT NULL, PRIMARY KEY (aircraft, flight_header, name), FOREIGN KEY (aircraft,"
    " flight_header) REFERENCES flights (aircraft, flight_header) ON DELETE CASCADE)",
    "CREATE INDEX flights_by_date ON flights (date_key, start_seconds, aircraft, flight_number)",
    "CREATE TABLE logbook_version (only_row BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (only_row),"
    " version INTEGER NOT NULL)",
    "INSERT INTO logbook_version (version) VALUES (1)",
};

// The fixture's rows, each table's, copied into PostgreSQL's version-1
// tables: every value as text, the bytes as hex.
void copyFixtureInto(const std::string& fixture, PgSession& session) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(fixture.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const char* table : {"header_sets", "flights", "figures"}) {
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM " + std::string(table)).c_str(), -1, &rows, nullptr), SQLITE_OK);
    while (sqlite3_step(rows) == SQLITE_ROW) {
      std::string columns, values;
      for (int i = 0; i < sqlite3_column_count(rows); ++i) {
        columns += std::string(i == 0 ? "" : ", ") + "\"" + sqlite3_column_name(rows, i) + "\"";
        std::string value;
        const int type = sqlite3_column_type(rows, i);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
          char number[64];
          if (type == SQLITE_INTEGER) std::snprintf(number, sizeof number, "%lld", sqlite3_column_int64(rows, i));
          else std::snprintf(number, sizeof number, "%.17g", sqlite3_column_double(rows, i));
          value = number;
        } else {
          const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(rows, i));
          value = "'\\x";
          for (int b = 0; b < sqlite3_column_bytes(rows, i); ++b) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", bytes[b]);
            value += hex;
          }
          value += "'::bytea";
        }
        values += std::string(i == 0 ? "" : ", ") + value;
      }
      session.query("INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + values + ")");
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
}

std::string fixturePath(const char* name) { return std::string(TORVIX_SOURCE_DIR) + "/tests/logbook/fixtures/" + name; }

// A version-1 logbook made by torvix-log 1 (tests/logbook/fixtures) is
// read by no read, and brought through every step by upgrade: the same
// flights, figures and exports after, and a flight added on top.
TEST_P(LogbookTest, AVersion1LogbookIsUpgradedThroughEveryStep) {
  if (onPostgres()) {
    PgSession session(where_);
    for (const char* statement : kVersion1Postgres) session.query(statement);
    copyFixtureInto(fixturePath("logbook-version1.sqlite"), session);
  } else {
    std::filesystem::copy_file(fixturePath("logbook-version1.sqlite"), where_);
  }
  try {
    openLogbook(where_, LogbookUse::Read);
    ADD_FAILURE() << "a version-1 logbook was read";
  } catch (const StoreError& error) {
    EXPECT_NE(error.message.find("this logbook is version 1; torvix-log upgrade brings it to version " +
                                 std::to_string(kSchemaVersion)),
              std::string::npos)
        << error.message;
  }
  EXPECT_EQ(storedSchemaVersion(), "1");
  const std::string figuresBefore = sql("SELECT count(*) FROM figures");
  SchemaVersions versions;
  openLogbook(where_, LogbookUse::Upgrade, &versions);
  EXPECT_EQ(versions.found, 1);
  EXPECT_EQ(versions.now, kSchemaVersion);
  EXPECT_EQ(storedSchemaVersion(), std::to_string(kSchemaVersion));
  // The figures worked out again from the stored bytes: the earlier ones
  // kept, with those the earlier program did not keep beside them.
  EXPECT_GT(std::stoi(sql("SELECT count(*) FROM figures")), std::stoi(figuresBefore));
  EXPECT_EQ(sql("SELECT count(*) FROM figures WHERE name = 'fuel_unit_code'"), sql("SELECT count(*) FROM flights"));

  auto store = openLogbook(where_, LogbookUse::Read);
  std::string list;
  for (const ListedFlight& flight : store->listFlights({})) list += listLine(flight) + "\n";
  std::string expected, error;
  ASSERT_TRUE(readWholeFile(fixturePath("logbook-version1.list"), expected, error)) << error;
  EXPECT_EQ(list, expected);
  FlightFilter one;
  one.aircraft = "N1V";
  EXPECT_EQ(store->trendFlights(one).size(), 3u);
  const std::vector<StoredFlight> exported = store->flightsForExport({});
  ASSERT_EQ(exported.size(), 4u);
  EXPECT_EQ(exportBatches(exported).size(), 2u);
  // What the upgraded logbook holds is what an add finds stored.
  const std::string again = exportFileBytes(exportBatches(exported)[1]);
  EXPECT_EQ(add("AGAIN.DAT", again).already, static_cast<int>(exportBatches(exported)[1].flights.size()));
  EXPECT_EQ(add("B.DAT", flightsFile(0, 1)).fresh, 1);
  EXPECT_EQ(listed().size(), 5u);
  expectSound();
}

// Two flights of N5, each with a hot climb, a probe's drop-out and a dead
// plug in the in-flight magneto check: findings and a check for its story.
std::string eventsFile() {
  sim::RealisticFileOptions options;
  options.seed = 3;
  options.flights = 2;
  options.aircraft = "N5";
  const sim::StoryPlan plan{true, {sim::StoryEvent::HotClimb, sim::StoryEvent::ProbeDropout, sim::StoryEvent::DeadPlug}};
  options.shapeFlight = [&plan](sim::Flight& f, const sim::PhaseRows& p, std::uint64_t seed) {
    sim::applyStory(f, p, seed, plan);
  };
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(sim::realisticDataFile(options));
  return std::string(bytes.begin(), bytes.end());
}

// What the logbook keeps of its flights' stories, as the list and the
// trends read it, and its magneto checks.
struct StoriesKept {
  std::vector<std::vector<report::StoryFinding>> findings;
  std::vector<std::string> stories;
  bool operator==(const StoriesKept&) const = default;
};

// A version-3 logbook (today's with the story's tables taken away: all that
// version 4 adds) is read by no read, and upgrade works every flight's story
// out from its stored bytes: what an add of the same copies stores.
TEST_P(LogbookTest, AVersion3LogbookGetsItsFlightsStoriesFromTheirBytes) {
  add("EVENTS.DAT", eventsFile());
  add("A.DAT", flightsFile(0, 2));
  const auto kept = [&] {
    StoriesKept out;
    auto store = openLogbook(where_, LogbookUse::Read);
    for (const ListedFlight& flight : store->listFlights({})) out.findings.push_back(flight.findings);
    for (const TrendFlight& flight : store->trendFlights({})) {
      EXPECT_EQ(flight.listed.findings, out.findings[out.stories.size()]);
      out.stories.push_back(flight.story);
    }
    return out;
  };
  const StoriesKept added = kept();
  const std::string checksQuery = "SELECT count(*) FROM magneto_checks WHERE verdict = 'misfire' AND cylinder <> ''";
  const std::string misfires = sql(checksQuery);
  ASSERT_EQ(added.findings.size(), 4u);
  ASSERT_NE(misfires, "0");
  std::size_t withFindings = 0;
  for (std::size_t i = 0; i < added.findings.size(); ++i) {
    withFindings += added.findings[i].empty() ? 0 : 1;
    EXPECT_EQ(added.stories[i].rfind("The engine ran from ", 0), 0u) << added.stories[i];
  }
  EXPECT_EQ(withFindings, 2u);

  for (const char* table : {"magneto_checks", "findings", "stories"}) sql(std::string("DROP TABLE ") + table);
  storeSchemaVersion(3);
  try {
    openLogbook(where_, LogbookUse::Read);
    ADD_FAILURE() << "a version-3 logbook was read";
  } catch (const StoreError& error) {
    EXPECT_NE(error.message.find("this logbook is version 3; torvix-log upgrade brings it to version 4"),
              std::string::npos)
        << error.message;
  }
  SchemaVersions versions;
  openLogbook(where_, LogbookUse::Upgrade, &versions);
  EXPECT_EQ(versions.found, 3);
  EXPECT_EQ(kept(), added);
  EXPECT_EQ(sql(checksQuery), misfires);
  // A cleaner copy takes the place of the story it replaces, none kept twice.
  sim::Flight damaged = std::get<sim::Flight>(sixFlights()[2]);
  damaged.badRecordChecksums = {1};
  add("DAMAGED.DAT", dataFileOf({damaged}));
  const std::string stories = sql("SELECT count(*) FROM stories");
  EXPECT_EQ(add("CLEAN.DAT", flightsFile(2, 1)).replaced, 1);
  EXPECT_EQ(sql("SELECT count(*) FROM stories"), stories);
  expectSound();
}

TEST(LogbookLayout, TheLayoutOfAWholeFileHoldsTheFlightsTheDecoderGives) {
  const std::string whole = flightsFile(0, 3);
  const std::optional<DataFileLayout> layout = layOutDataFile(whole);
  ASSERT_TRUE(layout);
  const DecodedInput decoded = decodeInput("A.DAT", whole, false);
  ASSERT_EQ(layout->flights.size(), decoded.flights.size());
  for (std::size_t i = 0; i < decoded.flights.size(); ++i) {
    EXPECT_EQ(whole.substr(layout->flights[i].first, layout->flights[i].second), decoded.flights[i].bytes);
    EXPECT_EQ(layout->aircraft, decoded.flights[i].aircraft);
  }
  // Cut short, or without its trailing line, a file is decoded again.
  EXPECT_FALSE(layOutDataFile(whole.substr(0, whole.size() - 20)));
  EXPECT_FALSE(layOutDataFile(whole.substr(0, whole.size() - 9)));
}

// A location holding a password, or what may be one, is refused before
// libpq reads it, and shown as scheme://USER@HOST:PORT/DB only.
TEST(LogbookLocation, APasswordInTheLocationIsRefusedAndNeverShown) {
  struct Case {
    const char* where;
    const char* shown;
  };
  const Case cases[] = {
      {"postgresql://pilot:s3cret@db.example/log", "postgresql://pilot@db.example/log"},
      {"postgresql://pilot:s3cret@db.example:5433/log?sslmode=require", "postgresql://pilot@db.example:5433/log"},
      {"postgresql://torvix_log:S3cr?t@127.0.0.1:56432/tlog", "postgresql://torvix_log@127.0.0.1:56432/tlog"},
      {"postgresql://torvix_log:ab/cd@127.0.0.1:56432/tlog", "postgresql://torvix_log@127.0.0.1:56432/tlog"},
      {"postgresql://pilot:a@b@db.example/log", "postgresql://pilot@db.example/log"},
      {"postgresql://pilot:%73%33cret@db.example/log", "postgresql://pilot@db.example/log"},
      {"postgres://db.example/log?password=s3cret&sslmode=verify-full", "postgres://db.example/log"},
      {"postgresql://db.example/log?PASSWORD=s3cret", "postgresql://db.example/log"},
      {"postgresql:///log?pass%77ord=s3cret", "postgresql:///log"},
      {"host=db.example port=5433 user=pilot dbname=log password=s3cret", "postgresql://pilot@db.example:5433/log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_TRUE(mayHoldPassword(c.where));
    EXPECT_EQ(shownLocation(c.where), c.shown);
    const std::optional<std::string> problem = logbookLocationProblem(c.where);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->find("s3cret"), std::string::npos) << *problem;
    EXPECT_EQ(problem->find("S3cr"), std::string::npos) << *problem;
    EXPECT_EQ(problem->find("ab/cd"), std::string::npos) << *problem;
    EXPECT_NE(problem->find(".pgpass"), std::string::npos) << *problem;
    EXPECT_THROW(openLogbook(c.where), StoreError);
  }
  for (const char* fine : {"postgresql:///log", "postgresql://pilot@db.example:5433/log?sslmode=require",
                           "postgresql://pilot@[::1]/log", "log.sqlite", "postgresql.sqlite", ":memory:",
                           "file:x.sqlite?mode=memory"}) {
    EXPECT_EQ(logbookLocationProblem(fine), std::nullopt) << fine;
    EXPECT_EQ(shownLocation(fine), fine);
  }
  EXPECT_TRUE(logbookLocationProblem("postgresql://db.example/log?nosuchsetting=1"));
  EXPECT_TRUE(logbookLocationProblem(""));
}

// A name that is no postgresql:// URI is a file's, whatever SQLite would
// read into it: each makes a file of its name in the current folder.
TEST(LogbookLocation, SqliteNamesAreFileNames) {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvix-names-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(pattern);
  for (const std::string name : {":memory:", "file::memory:", "file:x.sqlite?mode=memory"}) {
    SCOPED_TRACE(name);
    auto store = openLogbook(name);
    addInput(*store, "A.DAT", flightsFile(0, 1), false);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(pattern) / name));
    EXPECT_EQ(openLogbook(name, LogbookUse::Read)->listFlights({}).size(), 1u);
  }
  std::filesystem::current_path(before);
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace torvix::logbook
