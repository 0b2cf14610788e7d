#pragma once
// What a part of the program that reads and writes files, but shows
// nothing, works with: the files, the error handler (whose view shows what
// goes wrong), the output file names, the shared texts and the clock. The
// decoder and the writers of its outputs take this, never the screen.
#include "core/errors.h"
#include "core/file_naming.h"
#include "core/shared_state.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace torvix {

struct FileWork {
  platform::FileSystem& files;
  ErrorHandlerState& errors;
  NamingState& naming;
  const SharedState& shared;
  platform::Clock& clock;
};

}  // namespace torvix
