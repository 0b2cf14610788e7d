#pragma once
// The logbook in an SQLite file: the only place that talks to SQLite.
#include <memory>
#include <string>

#include "logbook/sql_database.h"

namespace torvix::logbook {

// How long a second writer waits for the first one's input to end.
inline constexpr int kBusyTimeoutMs = 60000;

// Opens (or, with `create`, makes) the SQLite file at `path`; a writer
// waits up to `busyTimeoutMs` for another's lock. Throws StoreError when it
// cannot be opened.
std::unique_ptr<SqlDatabase> openSqliteDatabase(const std::string& path, bool create,
                                                int busyTimeoutMs = kBusyTimeoutMs);

}  // namespace torvix::logbook
