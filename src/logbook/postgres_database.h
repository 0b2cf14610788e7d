#pragma once
// The logbook on a PostgreSQL server: the only place that talks to libpq.
#include <memory>
#include <optional>
#include <string>

#include "logbook/sql_database.h"

namespace torvix::logbook {

inline constexpr const char* kUriPasswordRefusal =
    "a URI must not hold the password: put it in ~/.pgpass or the file PGPASSFILE names";

// What keeps libpq from taking `uri` as the logbook's: not a connection
// URI it reads, or a URI that holds a password (the password belongs in
// ~/.pgpass, PGPASSFILE or PGPASSWORD). Nothing when it is fine.
std::optional<std::string> postgresUriProblem(const std::string& uri);

// Connects to the database `uri` names, with every setting libpq takes from
// it and the environment (sslmode among them). Messages call it `shownAs`.
// Throws StoreError when the server cannot be reached or refuses.
std::unique_ptr<SqlDatabase> openPostgresDatabase(const std::string& uri, const std::string& shownAs);

}  // namespace torvix::logbook
