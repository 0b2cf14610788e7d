// The logbook's PostgreSQL side in a build without libpq (the Windows
// build): every postgresql:// URI is refused, in words, before anything is
// read, and nothing connects.
#include "logbook/postgres_database.h"

#include "logbook/logbook_store.h"

namespace torvix::logbook {

std::optional<std::string> postgresUriProblem(const std::string& /*uri*/) {
  return std::string("this build keeps its logbook in SQLite only (give --db a file name)");
}

std::unique_ptr<SqlDatabase> openPostgresDatabase(const std::string& /*uri*/, const std::string& shownAs) {
  throw StoreError{shownAs + ": " + *postgresUriProblem(shownAs), StoreError::Kind::Failed};
}

}  // namespace torvix::logbook
