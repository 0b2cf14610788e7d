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

#include "logbook/logbook_add.h"
#include "logbook/logbook_open.h"
#include "logbook/logbook_schema.h"
#include "sim/realistic.h"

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
    EXPECT_EQ(sql("SELECT count(*) FROM figures WHERE NOT EXISTS (SELECT 1 FROM flights WHERE"
                  " flights.aircraft_key = figures.aircraft_key AND flights.flight_header = figures.flight_header)"),
              "0");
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
