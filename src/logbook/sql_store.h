#pragma once
// The logbook's one store: its statements, written once, run on either
// database (sql_database). The identity of a flight is the tables' primary
// key, so a copy is stored once however many writers race; which copy stays
// is flight_copy's isCleanerCopy.
#include <memory>
#include <string>
#include <vector>

#include "logbook/logbook_store.h"
#include "logbook/sql_database.h"

namespace torvix::logbook {

// What a command does with the logbook it opens.
enum class LogbookUse {
  Add,      // made when there is none, upgraded when older
  Read,     // list, export, report: nothing is written, the version must be this one's
  Upgrade,  // torvix-log upgrade: it must be there; upgraded when older
};

// The schema's version as the logbook was found, and as it is now.
struct SchemaVersions {
  int found = 0;
  int now = 0;
};

// All of a flight's figures in one statement, the flight keyed by its
// aircraft number and its 15-byte header; and all of them deleted.
void insertFigures(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader,
                   const std::vector<NamedFigure>& figures);
void deleteFigures(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader);

// The same of a flight's story: its paragraph, findings and magneto checks.
void insertStory(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader,
                 const StoredStory& story);
void deleteStory(SqlDatabase& db, const std::string& aircraft, const std::string& flightHeader);

// Sets the schema up on `database` for `use` (made, or upgraded through
// logbook_schema's steps, in one transaction) and returns the logbook on
// it. Throws StoreError for a version no torvix-log wrote, a newer one, an
// older one to be read, and for a database without a logbook unless `use`
// is Add. `versions`, when given, says what was found.
std::unique_ptr<LogbookStore> openLogbookOn(std::unique_ptr<SqlDatabase> database, LogbookUse use,
                                            SchemaVersions* versions = nullptr);

}  // namespace torvix::logbook
