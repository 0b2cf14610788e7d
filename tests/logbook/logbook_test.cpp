// The logbook end to end in one process: real SQLite files in a folder of
// the test's own, inputs built by the simulator.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "logbook/logbook_add.h"
#include "logbook/logbook_schema.h"
#include "logbook/sqlite_store.h"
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

std::string dataFileOf(std::vector<sim::FlightSource> flights) {
  sim::DataFile file;
  file.flights = std::move(flights);
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(file);
  return std::string(bytes.begin(), bytes.end());
}

std::string flightsFile(std::size_t first, std::size_t count) {
  const auto& all = sixFlights();
  return dataFileOf({all.begin() + static_cast<long>(first), all.begin() + static_cast<long>(first + count)});
}

class LogbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvix-logbook-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "log.sqlite").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  AddCounts add(const std::string& name, const std::string& bytes, const AddHook& hook = {}) {
    auto store = openSqliteLogbook(path_);
    AddResult result = addInput(*store, name, bytes, false, hook);
    EXPECT_TRUE(result.stored) << result.failure;
    return result.counts;
  }
  std::vector<ListedFlight> listed() { return openSqliteLogbook(path_)->listFlights({}); }

  std::string sqlite(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    std::string answer;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "";
          return 0;
        },
        &answer, nullptr);
    sqlite3_close(db);
    return answer;
  }

  std::filesystem::path folder_;
  std::string path_;
};

TEST_F(LogbookTest, OverlappingFilesStoreEachFlightOnce) {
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

TEST_F(LogbookTest, TheCleanerCopyStays) {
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
    std::filesystem::remove(path_);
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

TEST_F(LogbookTest, AKilledAddLeavesTheLogbookBeforeOrAfterTheWholeInput) {
  struct Case {
    AddPoint point;
    std::size_t flightsAfter;
  };
  const Case cases[] = {{AddPoint::InputBegun, 4}, {AddPoint::FlightStored, 4}, {AddPoint::BeforeCommit, 4},
                        {AddPoint::AfterCommit, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point));
    std::filesystem::remove(path_);
    add("A.DAT", flightsFile(0, 4));
    const int status = inChild([&] {
      add("B.DAT", flightsFile(2, 4), [&](AddPoint point) {
        if (point == c.point) _exit(9);
      });
    });
    EXPECT_EQ(status, 9);
    EXPECT_EQ(listed().size(), c.flightsAfter);
    EXPECT_EQ(sqlite("PRAGMA integrity_check"), "ok");
  }
}

TEST_F(LogbookTest, TwoAddsAtOnceBothSucceed) {
  add("A.DAT", flightsFile(0, 1));  // the schema is made before the race
  const std::string a = flightsFile(0, 4), b = flightsFile(2, 4);
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      try {
        auto store = openSqliteLogbook(path_);
        for (int round = 0; round < 5; ++round) {
          addInput(*store, "A.DAT", i == 0 ? a : b, false);
          addInput(*store, "B.DAT", i == 0 ? b : a, false);
        }
      } catch (const StoreError&) {
        _exit(1);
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
}

TEST_F(LogbookTest, ANewerSchemaIsRefusedAndLeftAlone) {
  openSqliteLogbook(path_);
  sqlite("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1));
  try {
    openSqliteLogbook(path_);
    FAIL() << "a newer logbook was opened";
  } catch (const StoreError& error) {
    EXPECT_NE(error.message.find("newer version"), std::string::npos) << error.message;
  }
  EXPECT_EQ(sqlite("PRAGMA user_version"), std::to_string(kSchemaVersion + 1));
}

TEST_F(LogbookTest, TheLayoutOfAWholeFileHoldsTheFlightsTheDecoderGives) {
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

TEST_F(LogbookTest, AFileThatIsNoDataFileAddsNothing) {
  auto store = openSqliteLogbook(path_);
  const AddResult result = addInput(*store, "NOTES.TXT", "just some words\n", false);
  EXPECT_FALSE(result.stored);
  EXPECT_FALSE(result.failure.empty());
  EXPECT_TRUE(store->listFlights({}).empty());
}

}  // namespace
}  // namespace torvix::logbook
