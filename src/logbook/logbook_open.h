#pragma once
// Where the logbook is: a PostgreSQL database by a connection URI
// (postgresql://user@host/dbname, postgresql:///dbname for the local
// socket), else an SQLite file by its name, read as nothing but a name.
#include <memory>
#include <optional>
#include <string>

#include "logbook/logbook_store.h"
#include "logbook/sql_store.h"

namespace torvix::logbook {

bool isPostgresUri(const std::string& where);

// Whether `uri` holds a password, or what may be one: a ":" before the last
// "@" after the scheme, a "password" query key in any letter case (its
// %-escapes read). A keyword string ("host=... password=...") counts too.
bool mayHoldPassword(const std::string& where);

// The location as messages may show it: as given when it holds no
// password, else postgresql://USER@HOST:PORT/DB only.
std::string shownLocation(const std::string& where);

// Why `where` cannot name a logbook (empty, a password in it, a URI libpq
// cannot read); nothing when it can.
std::optional<std::string> logbookLocationProblem(const std::string& where);

// Opens the logbook `where` names for `use`, setting its schema up
// (sql_store). Throws StoreError.
std::unique_ptr<LogbookStore> openLogbook(const std::string& where, LogbookUse use = LogbookUse::Add,
                                          SchemaVersions* versions = nullptr);

}  // namespace torvix::logbook
