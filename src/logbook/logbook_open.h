#pragma once
// Where the logbook is: an SQLite file by its path, or a PostgreSQL
// database by a connection URI (postgresql://user@host/dbname,
// postgresql:///dbname for the local socket).
#include <memory>
#include <optional>
#include <string>

#include "logbook/logbook_store.h"
#include "logbook/sql_store.h"

namespace torvix::logbook {

bool isPostgresUri(const std::string& where);

// The URI as messages may show it: a password it holds left out.
std::string uriWithoutPassword(const std::string& uri);

// Why `where` cannot name a logbook (a URI with a password in it, or one
// libpq cannot read); nothing when it can.
std::optional<std::string> logbookLocationProblem(const std::string& where);

// Opens the logbook `where` names, setting its schema up (sql_store).
// Throws StoreError.
std::unique_ptr<LogbookStore> openLogbook(const std::string& where, WhenMissing missing = WhenMissing::Create);

}  // namespace torvix::logbook
