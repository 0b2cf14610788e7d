// A placeholder for the Windows console backend, so that torvix.exe links
// before it exists: it only says that the screen cannot be drawn yet. The
// console backend replaces this file whole.
#include <string>

#include "platform/terminal.h"

namespace torvix::platform {

Terminal::Terminal() = default;
Terminal::~Terminal() = default;
void Terminal::attach(Screen& screen) { screen_ = &screen; }
void Terminal::restore() {}
std::uint16_t Terminal::readKey() { return keys::Esc; }
std::uint16_t Terminal::waitKey() { return keys::Esc; }
void Terminal::present() {}
void Terminal::screenChanged() {}
int Terminal::columns() const { return kScreenColumns; }

std::string terminalTypeProblem(const char*) { return "torvix: this build has no Windows console screen yet"; }

}  // namespace torvix::platform
