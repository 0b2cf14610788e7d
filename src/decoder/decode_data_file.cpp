#include "decoder/decode_data_file.h"

#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

void decodeDataFile(Program& program) {
  showTitleBanner(program);
  decodeSelectedFile(program, DecodeMode::Interactive);
  showTitleBanner(program);
  showMessage(program, "Decoding is not built yet: " + program.shared.selectedFile + " was not decoded");
}

// Placeholder until the decoder is built: says so instead of pretending.
bool decodeSelectedFile(Program&, DecodeMode) { return false; }

}  // namespace torvix
