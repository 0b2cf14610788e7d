#pragma once
// Files read or written whole, for the programs that take a file in at
// once and write their pages out at once.
#include <string>

namespace torvix {

// The whole file at `path`, or false with an error text.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Writes `text` into `folder`/`name` beside its name, synced and renamed
// into place, so an earlier file is replaced only by a complete one; false
// with an error text.
bool writeReportFile(const std::string& folder, const std::string& name, const std::string& text,
                     std::string& error);

}  // namespace torvix
