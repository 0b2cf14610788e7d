#pragma once
// The logbook in an SQLite file: the only place that talks to SQLite.
#include <memory>
#include <string>

#include "logbook/logbook_store.h"

namespace torvix::logbook {

// How long a second writer waits for the first one's input to end.
inline constexpr int kBusyTimeoutMs = 60000;

enum class WhenMissing { Create, Refuse };

// Opens the logbook at `path` (a missing one made, or refused), upgrading an
// older schema in a transaction. Throws StoreError when the file cannot be
// opened, is not a logbook, or was written by a newer version.
std::unique_ptr<LogbookStore> openSqliteLogbook(const std::string& path, WhenMissing missing = WhenMissing::Create);

}  // namespace torvix::logbook
