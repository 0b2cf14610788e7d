#pragma once
// A database the logbook's SQL runs on: SQLite (sqlite_database) or
// PostgreSQL (postgres_database). The statements are written once, in
// sql_store, with ?1, ?2 ... for the values, which are always bound, never
// written into the SQL. Each database keeps its own way of versioning the
// schema and of starting transactions.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "logbook/logbook_schema.h"

namespace torvix::logbook {

// Texts from data files are code page 437 bytes, kept as they are: SQLite
// stores them as TEXT (its comparisons are byte by byte), PostgreSQL as
// BYTEA. Both give back the same bytes and sort them the same way.
struct SqlText {
  std::string bytes;
};
struct SqlBytes {
  std::string bytes;
};
using SqlValue = std::variant<std::int64_t, double, SqlText, SqlBytes>;

// One row of an answer.
class SqlRow {
 public:
  virtual ~SqlRow() = default;
  virtual std::int64_t integer(int column) const = 0;
  virtual double real(int column) const = 0;
  virtual std::string bytes(int column) const = 0;  // a text's or a blob's
};
using EachRow = std::function<void(const SqlRow&)>;

class SqlDatabase {
 public:
  virtual ~SqlDatabase() = default;
  // What messages call the database: the file, or the URI without a password.
  virtual const std::string& name() const = 0;
  // The column type of the schema's `type` in this database's words.
  virtual std::string typeName(ColumnType type) const = 0;
  // Runs one statement with `values` bound to ?1, ?2 ...; each row of its
  // answer goes to `each`. Returns the rows it changed.
  virtual std::int64_t run(const std::string& sql, const std::vector<SqlValue>& values, const EachRow& each = {}) = 0;

  // A transaction that writes: one input's flights.
  virtual void beginWriting() = 0;
  // A transaction that reads one state of the logbook.
  virtual void beginReading() = 0;
  // A transaction that sets up or upgrades the schema, one at a time.
  virtual void beginSchemaChange() = 0;
  virtual void commit() = 0;
  // Ends the transaction under way without its changes; nothing when none
  // is, or the connection to it is gone. Never throws.
  virtual void rollback() noexcept = 0;

  // 0 for a database without the logbook's tables.
  virtual int schemaVersion() = 0;
  virtual void setSchemaVersion(int version) = 0;
  // What a SELECT of the row a writer is about to change ends with, so that
  // a second writer waits for the first ("" where one writer at a time is
  // all the database lets in).
  virtual const char* lockForUpdate() const = 0;
};

}  // namespace torvix::logbook
