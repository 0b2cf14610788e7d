#pragma once
// The logbook's one store: its statements, written once, run on either
// database (sql_database). The identity of a flight is the tables' primary
// key, so a copy is stored once however many writers race; which copy stays
// is flight_copy's isCleanerCopy.
#include <memory>

#include "logbook/logbook_store.h"
#include "logbook/sql_database.h"

namespace torvix::logbook {

enum class WhenMissing { Create, Refuse };

// Sets the schema up on `database` (made when it has none and `missing`
// says Create, upgraded in a transaction when older) and returns the
// logbook on it. Throws StoreError for a database of a newer version, and
// for one without a logbook when `missing` says Refuse.
std::unique_ptr<LogbookStore> openLogbookOn(std::unique_ptr<SqlDatabase> database, WhenMissing missing);

}  // namespace torvix::logbook
