#pragma once
// Converts a Palm handheld archive into a data file: the download text
// starts at the first "$U," and sits in 4096-byte slices, each followed by
// 8 bytes that do not belong to it.
#include <optional>
#include <string>
#include <string_view>

namespace torvix {

struct ErrorHandlerState;
namespace platform {
class FileSystem;
}

// The data file an archive converts into: the archive's file name (without
// any folder) up to its first ".", then ".DAT".
std::string palmDataFileName(const std::string& archiveName);

// Whether a name given on a command line names a Palm archive (".PDB" in
// any letter case).
bool hasPalmExtension(std::string_view name);

// Converts the archive `archiveName` into its data file in the folder of
// `files` and returns that file's name. An archive that holds no download
// text creates no file: the failure is reported, and the result is empty.
// A signal
// that asks the program to end stops it between slices
// (platform::TerminationRequested), the earlier data file untouched.
std::optional<std::string> convertPalmArchive(platform::FileSystem& files, ErrorHandlerState& errors,
                                              const std::string& archiveName);

}  // namespace torvix
