#pragma once
// The decoder driver: one selected file into flight files and a summary.

namespace torvix {

struct Program;

// Decodes `selectedFile` (converting it first when `archiveIsPalm` is set).
void decodeDataFile(Program& program);

}  // namespace torvix
