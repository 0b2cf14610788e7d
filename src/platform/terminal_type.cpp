/*
 * Checks, before any drawing, that the terminal can carry the full-screen display. Both checks
 * return one line for the user, or an empty string when nothing is wrong.
 */
#include "platform/terminal.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace torvix::platform {

namespace {
const std::string kWayOut = "; set TERM=xterm-256color (or your terminal's type) and start torvix again.";
}  // namespace

std::string terminalTypeProblem(const char* term) {
  if (!term || !*term) return "torvix: TERM is not set, so the screen cannot be drawn" + kWayOut;
  const std::string type = term;
  // Passing a status pointer makes setupterm return on failure; with null it would print a message
  // and exit.
  int status = 0;
  // Only looks the type up: nothing is sent to the terminal.
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    if (status == -1) return "torvix: no terminal descriptions are installed (terminfo not found)" + kWayOut;
    return "torvix: the terminal type \"" + type + "\" is not known here" + kWayOut;
  }
  char* cursorAddress = tigetstr(const_cast<char*>("cup"));
  // tigetstr gives null for a capability the type lacks and -1 for a name that is no string
  // capability.
  const bool placesText = cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1);
  // Frees the description, and the string just looked up with it, so the result is worked out
  // first.
  del_curterm(cur_term);
  if (!placesText) return "torvix: the terminal type \"" + type + "\" cannot place text on the screen" + kWayOut;
  return {};
}

std::string terminalStreamsProblem() {
  return streamsProblemText(isatty(STDIN_FILENO) != 0, isatty(STDOUT_FILENO) != 0);
}

}  // namespace torvix::platform
