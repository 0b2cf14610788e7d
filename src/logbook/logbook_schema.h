#pragma once
// The logbook's tables, written once for every database: each store turns
// them into its own statements with its own type names. A flight is keyed
// by a digest of its aircraft number and its 15-byte header (the primary
// key keeps it once); the header lines of the files the flights came from
// are kept once each, keyed by their digest. Keys hold digests (SHA-256,
// core/sha256) rather than the texts, which run to kilobytes; the texts
// themselves are compared after each lookup.
//
// The schema's history is a list of steps (logbookSchemaSteps), one per
// version; a logbook of any older version is brought up by running the
// steps after its own, in order, in one transaction.
#include <functional>
#include <string>
#include <vector>

namespace torvix::logbook {

class SqlDatabase;

enum class ColumnType { Id, Integer, Real, Text, Bytes };

struct Column {
  const char* name;
  ColumnType type;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::string constraints;  // the table's keys, after its columns
};

// CREATE TABLE statements of `tables` for a database naming its types with `typeName`.
std::vector<std::string> createStatements(const std::vector<Table>& tables,
                                          const std::function<std::string(ColumnType)>& typeName);

// One step of the schema: what brings a logbook of version `version` - 1
// to `version`. It runs inside the schema-change transaction.
struct SchemaStep {
  int version;
  const char* what;
  void (*apply)(SqlDatabase& db);
};

// Every step, in order: the first makes the version-1 tables in an empty
// database. A new version is one more entry here.
const std::vector<SchemaStep>& logbookSchemaSteps();

// The schema's version, kept in the database (SQLite: PRAGMA user_version;
// PostgreSQL: a table of one row): the last step's.
int currentSchemaVersion();
inline const int kSchemaVersion = currentSchemaVersion();

// The digest keys of an aircraft number and of a set of header lines.
std::string aircraftKey(const std::string& aircraft);
std::string headerSetKey(const std::string& lines, const std::string& trailing);

}  // namespace torvix::logbook
