#include "logbook/sqlite_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <type_traits>

#include "core/checks.h"
#include "logbook/logbook_store.h"
#include "platform/files.h"

namespace torvix::logbook {

namespace {

// The name SQLite opens for `path`: a relative one as ./NAME, so that no
// name is read as a URI ("file:...", which Debian's SQLite reads whatever
// the open flags say) or as the in-memory database (":memory:").
std::string plainFileName(const std::string& path) { return platform::isAbsolutePath(path) ? path : "./" + path; }

// Holds no data of its own: it reads whatever row the statement stands on, so a reader must copy
// out what it wants to keep before it returns.
class SqliteRow : public SqlRow {
 public:
  explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}

 protected:
  // Columns are found by the name the statement gives them, so a computed column needs an AS name
  // in the SQL.
  int column(std::string_view name) const override {
    for (int i = 0; i < sqlite3_column_count(statement_); ++i) {
      if (name == sqlite3_column_name(statement_, i)) return i;
    }
    // A negated string literal is false, so reaching this line fails the check.
    TORVIX_CHECK(!"the logbook's SQL answers the columns it reads");
    return -1;
  }
  std::int64_t integerAt(int column) const override { return sqlite3_column_int64(statement_, column); }
  double realAt(int column) const override { return sqlite3_column_double(statement_, column); }
  std::string bytesAt(int column) const override {
    // SQLite gives a null pointer for a NULL and for a blob of no bytes; both become an empty
    // string.
    const void* data = sqlite3_column_blob(statement_, column);
    return data ? std::string(static_cast<const char*>(data),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }

 private:
  sqlite3_stmt* statement_;
};

class SqliteDatabase : public SqlDatabase {
 public:
  SqliteDatabase(const std::string& path, bool create, int busyTimeoutMs) : path_(path) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(plainFileName(path).c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // The message is read from the connection, so it has to be built before the close. The
      // destructor does not run when a constructor throws, hence the close here.
      const StoreError error = failure("cannot be opened");
      sqlite3_close(db_);
      throw error;
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it is set
    // before any can begin.
    execute("PRAGMA foreign_keys = ON");
  }
  ~SqliteDatabase() override {
    // Statements go first: sqlite3_close refuses a connection that still has some.
    for (auto& [sql, statement] : prepared_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  const std::string& name() const override { return path_; }

  std::string typeName(ColumnType type) const override {
    switch (type) {
      // Spelled exactly so, the column is SQLite's own rowid, and a row inserted without an id
      // gets one.
      case ColumnType::Id: return "INTEGER PRIMARY KEY";
      case ColumnType::Integer: return "INTEGER NOT NULL";
      case ColumnType::Real: return "REAL NOT NULL";
      case ColumnType::Text: return "TEXT NOT NULL";
      case ColumnType::Bytes: return "BLOB NOT NULL";
    }
    return "BLOB";
  }

  // Returns the rows changed, 0 for a statement that only reads. `each` must not run the same SQL
  // text again: both runs would share one prepared statement, and the inner one would reset the
  // outer.
  std::int64_t run(const std::string& sql, const std::vector<SqlValue>& values, const EachRow& each) override {
    sqlite3_stmt* statement = prepared(sql);
    // A row's reader may have thrown before the last run of it ended.
    sqlite3_reset(statement);
    // SQLite numbers parameters from 1, the vector from 0.
    for (std::size_t i = 0; i < values.size(); ++i) bind(statement, static_cast<int>(i + 1), values[i]);
    const SqliteRow row(statement);
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
      if (each) each(row);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (result != SQLITE_DONE) fail("cannot be used");
    // sqlite3_changes keeps the count of the last write on the connection, so a SELECT would
    // otherwise answer with an older statement's count.
    return sqlite3_stmt_readonly(statement) ? 0 : sqlite3_changes(db_);
  }

  // One writer at a time: the second waits (kBusyTimeoutMs) for the first.
  void beginWriting() override { execute("BEGIN IMMEDIATE"); }
  // A plain BEGIN takes no lock until the first read; from then on the reads see one state of the
  // file.
  void beginReading() override { execute("BEGIN"); }
  void beginSchemaChange() override { execute("BEGIN IMMEDIATE"); }
  void commit() override { execute("COMMIT"); }
  void rollback() noexcept override {
    // SQLite ends the transaction itself after some errors, and autocommit is then on again. The
    // result is ignored because this runs while another error is being handled and must not throw.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  // The connection still writes a killed add's journal back.
  void readOnly() override { execute("PRAGMA query_only = ON"); }

  int schemaVersion() override {
    int version = 0;
    run("PRAGMA user_version", {}, [&](const SqlRow& row) { version = static_cast<int>(row.integer("user_version")); });
    return version;
  }
  void setSchemaVersion(int version) override { execute("PRAGMA user_version = " + std::to_string(version)); }
  const char* lockForUpdate() const override { return ""; }

 private:
  void execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("cannot be written");
  }
  // Returned, not thrown, so that the constructor can close the connection in between.
  StoreError failure(const std::string& what) const {
    return StoreError{path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory")};
  }
  [[noreturn]] void fail(const std::string& what) const { throw failure(what); }

  // Each statement is read once and kept for the next time.
  sqlite3_stmt* prepared(const std::string& sql) {
    auto found = prepared_.find(sql);
    if (found != prepared_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of the text is compiled, so each SQL text must hold just one.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) fail("cannot be read");
    return prepared_.emplace(sql, statement).first->second;
  }

  void bind(sqlite3_stmt* statement, int index, const SqlValue& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the values need not outlive
    // it.
    const int result = std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(statement, index, v);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(statement, index, v);
          } else if constexpr (std::is_same_v<T, SqlText>) {
            return sqlite3_bind_text(statement, index, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                     SQLITE_TRANSIENT);
          } else {
            return sqlite3_bind_blob(statement, index, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                     SQLITE_TRANSIENT);
          }
        },
        value);
    if (result != SQLITE_OK) fail("cannot be used");
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  // Keyed by the SQL text: values belong in bindings, since a text with values in it would add an
  // entry for each.
  std::map<std::string, sqlite3_stmt*> prepared_;
};

}  // namespace

std::unique_ptr<SqlDatabase> openSqliteDatabase(const std::string& path, bool create, int busyTimeoutMs) {
  std::error_code error;
  // The name is UTF-8 on every system (on Windows too, whatever its code page).
  const std::string name = plainFileName(path);
  // Without this check a missing file would only give SQLite's general message. When the system
  // cannot tell whether the file exists, the open goes ahead and reports the reason.
  if (!create && !std::filesystem::exists(std::filesystem::path(std::u8string(name.begin(), name.end())), error) &&
      !error) {
    throw StoreError{path + ": holds no logbook yet (torvix-log add makes one)"};
  }
  return std::make_unique<SqliteDatabase>(path, create, busyTimeoutMs);
}

}  // namespace torvix::logbook
