#pragma once
// The flight loop: every flight of the directory handed to the consumer.
#include "decoder/decoding.h"
#include "platform/files.h"

namespace torvix {

// Shown for a flight whose data end inside its 15-byte header (or are
// missing altogether): it gets no file.
inline constexpr const char* kFlightDataEndsEarly = "Flight data ends early - no file made";

// Decodes the flights of the open data file, positioned right after the
// "L" line, one screen line each.
void extractFlights(Decoding& decoding, platform::File& dataFile);

}  // namespace torvix
