#pragma once
// Start-up, the main menu and the end sequence.

namespace torvix {

struct Program;

// Gives the shared values and the menu their start values and shows the banner.
void startProgram(Program& program);
// The main-menu loop, until Esc or "End Program".
void runMainMenu(Program& program);
// The banner and "End of Program" at row 4, column 8.
void showEndOfProgram(Program& program);

}  // namespace torvix
