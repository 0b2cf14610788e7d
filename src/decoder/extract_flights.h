#pragma once
// The flight loop: every flight of the directory handed to the consumer.
#include <string_view>

#include "decoder/decoding.h"
#include "output/flight_consumer.h"
#include "platform/files.h"

namespace torvix {

// Shown for a flight whose data end inside its 15-byte header (or are
// missing altogether): it gets no file.
inline constexpr const char* kFlightDataEndsEarly = "Flight data ends early - no file made";

// Shown after the line of a flight whose data the file ends inside: its
// file holds the records up to there.
inline constexpr const char* kFlightCutByEndOfFile = "Data file ends inside this flight - its file is cut short";

// Decodes the flights of the open data file, positioned right after the
// "L" line, one screen line each. A signal that asks the program to end
// stops it before the next flight (platform::TerminationRequested), the
// finished flights' files whole and no later flight begun.
void extractFlights(Decoding& decoding, platform::File& dataFile);

}  // namespace torvix
