#pragma once
// The configuration header of a data file: the header lines up to the "L"
// line, stored in the DownloadHeader and the FlightDirectory, with the model
// line and the header summary on the screen.
#include <string_view>

#include "platform/files.h"

namespace torvix {

struct CoreState;
struct DecoderState;
struct OutputState;

// The fixed maker text inside titleText.
inline constexpr std::string_view kMakerText = "  Torvix Avionics";
// Shown when the data file ends before the "L" line.
inline constexpr std::string_view kDataFileEndsEarly = "ERROR - Data file ends early";

// Reads the header lines from the file's current position up to and
// including the "L" line and leaves the file right after its LF. Returns
// false, after saying so on the screen, when the file ends before that line:
// the decoding of this file should then end. After every line the channel
// table of the model named so far is made active.
bool readHeader(CoreState& core, DecoderState& decoder, OutputState& output, platform::File& file);

}  // namespace torvix
