#pragma once
// The decoder driver: one selected file into flight files and a summary.

namespace torvix {

struct Program;

enum class DecodeMode {
  Interactive,  // the menu's decoding: fuel-line pause, "Press any key to continue"
  Headless,     // torvix-decode: no pause, no key wait
};

// "De-Compress ...": the banner, the decoding of selectedFile (converting it
// first when archiveIsPalm is set), and the banner again.
void decodeDataFile(Program& program);

// The decoding itself. Returns false when the file could not be decoded
// completely (missing, no download data, cut short).
bool decodeSelectedFile(Program& program, DecodeMode mode);

}  // namespace torvix
