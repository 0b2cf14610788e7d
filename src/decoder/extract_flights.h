#pragma once
// The flight loop: every flight of the directory into its own CSV file.
#include "platform/files.h"

namespace torvix {

struct Program;

// Shown for a flight whose data end inside its 15-byte header (or are
// missing altogether): it gets no file.
inline constexpr const char* kFlightDataEndsEarly = "Flight data ends early - no file made";

// Decodes the flights of the open data file, positioned right after the
// "L" line, one screen line each.
void extractFlights(Program& program, platform::File& dataFile);

}  // namespace torvix
