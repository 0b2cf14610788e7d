#pragma once
// A schema step for figures the logbook learns to keep: each stored
// flight's figures worked out again from its stored bytes, as a fresh add
// of the same copy would work them out.
namespace torvix::logbook {

class SqlDatabase;

// Every stored flight, one at a time: its data file made again from its
// bytes and header lines (as an export writes it), decoded in memory, its
// figures replaced by the decoding's. A copy the decoder gives no flight of
// keeps the figures it has.
void figuresWorkedOutAgain(SqlDatabase& db);

}  // namespace torvix::logbook
