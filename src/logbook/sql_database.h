#pragma once
// A database the logbook's SQL runs on: SQLite (sqlite_database) or
// PostgreSQL (postgres_database). The statements are written once, in
// sql_store, with their values named (:aircraft) and always bound, never
// written into the SQL; each database sees them numbered ?1, ?2 ... Each database keeps its own way of versioning the
// schema and of starting transactions.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// A statement with its values numbered in the order of their names' first
// use: `named("... WHERE aircraft = :aircraft", {{"aircraft", ...}})`.
// Every name the SQL uses must have its value (a check).
struct SqlStatement {
  std::string sql;
  std::vector<SqlValue> values;
};
using NamedValues = std::vector<std::pair<std::string_view, SqlValue>>;
SqlStatement named(std::string_view sql, const NamedValues& values);

// One row of an answer; its columns by the names the SELECT gives them.
class SqlRow {
 public:
  virtual ~SqlRow() = default;
  std::int64_t integer(std::string_view name) const { return integerAt(column(name)); }
  double real(std::string_view name) const { return realAt(column(name)); }
  std::string bytes(std::string_view name) const { return bytesAt(column(name)); }  // a text's or a blob's

 protected:
  // The column of that name (a check that there is one).
  virtual int column(std::string_view name) const = 0;
  virtual std::int64_t integerAt(int column) const = 0;
  virtual double realAt(int column) const = 0;
  virtual std::string bytesAt(int column) const = 0;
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
  std::int64_t run(const SqlStatement& statement, const EachRow& each = {}) {
    return run(statement.sql, statement.values, each);
  }

  // From now on nothing is written: the commands that read (SQLite's
  // query_only, so that a killed add's journal is still rolled back;
  // PostgreSQL's read-only transactions).
  virtual void readOnly() = 0;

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

  // 0 for a database without the logbook's tables. Throws StoreError where
  // the logbook is there but may not be read (a missing right).
  virtual int schemaVersion() = 0;
  virtual void setSchemaVersion(int version) = 0;
  // What a SELECT of the row a writer is about to change ends with, so that
  // a second writer waits for the first ("" where one writer at a time is
  // all the database lets in).
  virtual const char* lockForUpdate() const = 0;
};

}  // namespace torvix::logbook
