#pragma once
// The full-screen file picker over the current directory.

namespace torvix {

struct CoreState;

// Lists the files matching kit.filePattern and lets the user choose one:
// kit.pickedIndex is 0 when nothing was chosen, else the index in kit.fileList.
void pickFile(CoreState& core);

}  // namespace torvix
