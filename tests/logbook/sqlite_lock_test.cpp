// A lock the logbook cannot take: another connection holds the file's
// write lock past the wait, so the add fails with the reason in words, and
// the file is whole afterwards, its earlier flights still there. Built on
// Linux and Windows alike (`make windows-test` runs it under Wine).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "logbook/logbook_add.h"
#include "logbook/logbook_store.h"
#include "logbook/sql_store.h"
#include "logbook/sqlite_database.h"
#include "sim/data_file_builder.h"
#include "sim/realistic.h"
#include "support/temp_dir.h"

namespace torvix::logbook {
namespace {

std::string dataFile(std::uint64_t seed) {
  sim::RealisticFileOptions options;
  options.seed = seed;
  options.flights = 2;
  const std::vector<std::uint8_t> bytes = sim::buildDataFile(sim::realisticDataFile(options));
  return {bytes.begin(), bytes.end()};
}

std::string sqliteAnswer(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string answer;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_exec(
      db, sql,
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &answer, nullptr);
  sqlite3_close(db);
  return answer;
}

TEST(SqliteLock, AnAddThatCannotTakeTheLockFailsInWordsAndLeavesTheFileWhole) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/locked.sqlite";
  {
    auto store = openLogbookOn(openSqliteDatabase(path, true), LogbookUse::Add);
    ASSERT_TRUE(addInput(*store, "A.DAT", dataFile(1), false).stored);
  }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The lock stops the logbook where it first needs it: at its opening
  // (the schema's version is read) or at the add.
  std::string failure;
  try {
    auto store = openLogbookOn(openSqliteDatabase(path, false, /*busyTimeoutMs=*/50), LogbookUse::Add);
    const AddResult blocked = addInput(*store, "B.DAT", dataFile(2), false);
    EXPECT_FALSE(blocked.stored);
    failure = blocked.logbookFailure;
  } catch (const StoreError& error) {
    failure = error.message;
  }
  EXPECT_NE(failure.find("database is locked"), std::string::npos) << failure;
  EXPECT_NE(failure.find(path), std::string::npos) << "the message names the logbook: " << failure;
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(sqliteAnswer(path, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sqliteAnswer(path, "SELECT count(*) FROM flights"), "2");
}

}  // namespace
}  // namespace torvix::logbook
