#pragma once
// Schema steps for what the logbook learns to keep of each flight: every
// stored flight's figures, or its story, worked out again from its stored
// bytes, as a fresh add of the same copy would work them out.
#include <functional>
#include <string>

#include "logbook/flight_copy.h"

namespace torvix::logbook {

class SqlDatabase;

// Every stored flight, one at a time: its data file made again from its
// bytes and header lines (as an export writes it) and decoded in memory;
// `take` gets the stored aircraft number, the flight's header and the copy
// the decoding gives. A copy the decoder gives no flight of is passed over.
using TakeDecodedAgain =
    std::function<void(const std::string& aircraft, const std::string& flightHeader, const FlightCopy& copy)>;
void forEachFlightDecodedAgain(SqlDatabase& db, const TakeDecodedAgain& take);

// Each flight's figures replaced by the decoding's; a flight passed over
// keeps the figures it has.
void figuresWorkedOutAgain(SqlDatabase& db);

// Each flight's story (its paragraph, findings and magneto checks) stored
// from the decoding's, in tables that hold none of it yet.
void storiesWorkedOutAgain(SqlDatabase& db);

}  // namespace torvix::logbook
