#include "decoder/decode_data_file.h"

#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

// Placeholder until the decoder is built: says so instead of pretending.
void decodeDataFile(Program& program) {
  showTitleBanner(program);
  showMessage(program, "Decoding is not built yet: " + program.shared.selectedFile + " was not decoded");
}

}  // namespace torvix
