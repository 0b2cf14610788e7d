#include "download/download_session.h"

#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

// Placeholders until the download is built: they say so instead of pretending.
void runDownloadSession(Program& program) {
  showTitleBanner(program);
  showMessage(program, "Download is not built yet: nothing was received");
}

void reopenSerialPort(Program&) {}

}  // namespace torvix
