#include "download/port_settings.h"

#include "shell/program.h"
#include "shell/screen_kit.h"

namespace torvix {

// Placeholder until the settings screen is built.
void configurePort(Program& program) {
  showTitleBanner(program);
  showMessage(program, "Configure Com Port is not built yet: settings unchanged");
}

}  // namespace torvix
