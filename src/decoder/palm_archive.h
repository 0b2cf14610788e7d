#pragma once
// Converts a Palm handheld archive into a data file: the download text
// starts at the first "$U," and sits in 4096-byte slices, each followed by
// 8 bytes that do not belong to it.
#include <string>
#include <string_view>

namespace torvix {

struct CoreState;
struct DecoderState;

// The data file an archive converts into: the archive's file name (without
// any folder) up to its first ".", then ".DAT".
std::string palmDataFileName(const std::string& archiveName);

// Whether a name given on a command line names a Palm archive (".PDB" in
// any letter case).
bool hasPalmExtension(std::string_view name);

// Converts decoder.selectedFile into its data file in the current folder
// and makes that file selectedFile. An archive that holds no download text
// creates no file: the user is told, and the result is false. A signal
// that asks the program to end stops it between slices
// (platform::TerminationRequested), the earlier data file untouched.
bool convertPalmArchive(CoreState& core, DecoderState& decoder);

}  // namespace torvix
