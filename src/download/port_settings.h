#pragma once
// The serial port settings, TORVIX.CFG and the "Configure Com Port" screen.
#include <string>

namespace torvix {

struct Program;

struct PortSettings {
  std::string portName = "COM1:";
  std::string baudText = "19200";
};

// Runs the "Configure Com Port" screen.
void configurePort(Program& program);

}  // namespace torvix
