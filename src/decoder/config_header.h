#pragma once
// The configuration header of a data file: the header lines up to the "L"
// line, stored in the DownloadHeader and the FlightDirectory, with the model
// line and the header summary told as events.
#include <string_view>

#include "platform/files.h"

namespace torvix {

class DecodeEvents;
struct DecoderState;
struct ErrorHandlerState;
struct OutputState;

// The fixed maker text inside titleText.
inline constexpr std::string_view kMakerText = "  Torvix Avionics";
// Shown when the data file ends before the "L" line.
inline constexpr std::string_view kDataFileEndsEarly = "ERROR - Data file ends early";

// A real header has about a dozen lines: this many bad ones in a row mean
// the file is not a data file at all.
inline constexpr int kMaxBadHeaderLinesInARow = 1000;

// Reads the header lines from the file's current position up to and
// including the "L" line and leaves the file right after its LF. Returns
// false, after reporting a failure of the file (reportFileFailure), when the
// file ends before that line, when no header line has a good checksum, or
// after kMaxBadHeaderLinesInARow bad lines in a row (not a data file): the
// decoding of this file should then end. After every line the channel table
// of the model named so far is made active. More flights than are decoded
// are reported as a failure too (the rest are decoded).
// Each line is told (DecodeEvents::headerLine) once its values are stored,
// and the whole header once its "L" line is read (headerRead).
bool readHeader(ErrorHandlerState& errors, DecodeEvents& events, DecoderState& decoder, OutputState& output,
                platform::File& file);

}  // namespace torvix
