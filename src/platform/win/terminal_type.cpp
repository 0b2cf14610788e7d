#include "platform/terminal.h"

#include <windows.h>

namespace torvix::platform {

// The console draws the screen whatever TERM says; what can be missing is
// the console itself (a program started detached, or with its output
// somewhere a console cannot be reached).
std::string terminalTypeProblem(const char*) {
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool usable = output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (usable) return {};
  return "torvix: there is no console to draw the screen on; start torvix from a Command Prompt or PowerShell window.";
}

// The screen is drawn on the console itself (CONOUT$), but a redirected
// standard input or output is refused as on Linux: the keys and the last
// words would go to a file. A console handle is one GetConsoleMode accepts.
std::string terminalStreamsProblem() {
  DWORD mode = 0;
  const bool input = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  const bool output = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  return streamsProblemText(input, output);
}

}  // namespace torvix::platform
