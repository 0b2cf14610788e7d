#pragma once
// The summary text file of a decoding: one line per directory entry with
// the flight's file name, duration, start and record interval.
#include <string>
#include <string_view>

namespace torvix {

struct Program;

// The data file's name up to its first "." followed by ".TXT"; a name
// without "." is taken whole. A leading directory is dropped, so the summary
// is always written beside the other outputs.
std::string summaryFileName(std::string_view selectedFile);

// Creates (replacing) the summary of program.shared.selectedFile.
void writeFlightSummary(Program& program);

}  // namespace torvix
