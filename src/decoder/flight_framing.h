#pragma once
// The binary data of one flight: read into the flight buffer, walked by the
// flight cursor, and framed into the flight header and data records.
#include <cstdint>

#include "decoder/data_file_records.h"
#include "platform/files.h"

namespace torvix {

struct ErrorHandlerState;

// Thrown when a flight has to be given up in the middle of its header or of
// a record (its data ran out, or the cursor ran past the fourth piece). The
// flight loop catches it at its end-of-flight step; the cursor's endOfData
// and overrun say why.
struct FlightAbandoned {};

// Reads a flight of `length` bytes from the file's current position into the
// flight buffer's four pieces. Of a flight longer than the buffer only the
// first kMaxFlightBytes are kept and the rest is skipped in the file (the
// buffer is then marked oversized), so the next flight is read from its own
// place. A piece holds fewer bytes than planned when the file ends early.
void readFlightData(ErrorHandlerState& errors, DecoderState& decoder, platform::File& file, std::uint32_t length);

// The same in steps, for a flight read ahead of its turn: the buffer is set
// up for the flight, then its pieces from `firstPiece` on are read without
// reporting a failure. Returns the piece whose read failed (with
// `failure`), or kPieceCount. A flight longer than the buffer is not read
// this way (its rest is skipped by a seek, which readFlightData reports).
void startFlightBuffer(FlightBuffer& buffer, std::uint32_t length);
int readFlightPiecesUnreported(FlightBuffer& buffer, platform::File& file, int firstPiece, ErrorCode& failure);
// In the flight's turn: reports the failure of `failedPiece` (if any) as
// readFlightData would have, and reads the pieces after it.
void finishFlightRead(ErrorHandlerState& errors, FlightBuffer& buffer, platform::File& file, int failedPiece,
                      ErrorCode failure);

// Puts the cursor on the first byte of the flight.
void resetCursor(DecoderState& decoder);

// Steps over the current byte. At the end of the data the cursor sets
// endOfData: 1 when a record may end here (the call returns), else 2 and the
// flight is abandoned. Stepping past a full fourth piece sets overrun and
// abandons the flight.
enum class RecordMayEnd : bool { No = false, Yes = true };
void advance(DecoderState& decoder, RecordMayEnd recordMayEnd);

// Ends the flight's data right after the record just framed, as if the
// data had ended there (a consumer asked for the flight to end);
// `rowsNotHandedOn` of the record's rows were left out.
void endFlightAtRecordBoundary(FlightCursor& cursor, std::uint32_t rowsNotHandedOn);

// Reads the 15-byte flight header into decoder.flight. Returns
// whether its checksum holds. A flight whose data end inside the header (or
// that has no data at all) is abandoned.
bool readFlightHeader(DecoderState& decoder);

// Frames the next data record into decoder.record. Returns whether
// its checksum holds; either way the cursor stands after its checksum byte.
bool frameRecord(DecoderState& decoder);

}  // namespace torvix
