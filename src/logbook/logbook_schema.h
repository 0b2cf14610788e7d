#pragma once
// The logbook's tables, written once for every database: each store turns
// them into its own statements with its own type names. A flight is keyed
// by its aircraft and its 15-byte header (the primary key keeps it once);
// the header lines of the files the flights came from are kept once each.
#include <functional>
#include <string>
#include <vector>

namespace torvix::logbook {

// The schema's version, kept in the database (SQLite: PRAGMA user_version;
// PostgreSQL: a table of one row).
inline constexpr int kSchemaVersion = 1;

enum class ColumnType { Id, Integer, Real, Text, Bytes };

struct Column {
  const char* name;
  ColumnType type;
};

struct Table {
  const char* name;
  std::vector<Column> columns;
  const char* constraints;  // the table's keys, after its columns
};

const std::vector<Table>& logbookTables();

// CREATE TABLE statements (and the indexes lists are read by) for a
// database naming its types with `typeName`.
std::vector<std::string> createStatements(const std::function<std::string(ColumnType)>& typeName);

}  // namespace torvix::logbook
