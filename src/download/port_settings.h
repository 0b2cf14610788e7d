#pragma once
// The serial port settings, TORVIX.CFG and the "Configure Com Port" screen.
#include <string>

namespace torvix {

struct CoreState;

struct PortSettings {
  std::string portName = "COM1:";
  std::string baudText = "19200";
};

inline constexpr const char* kPortSettingsFile = "TORVIX.CFG";

// Reads TORVIX.CFG into `settings`, each field only when it is exactly an
// accepted value. A missing file changes nothing; a file with fewer than two
// fields ends the program ("Read file past end").
void loadPortSettings(CoreState& core, PortSettings& settings);
// Replaces TORVIX.CFG with one line: "port","baud" CR LF.
void savePortSettings(CoreState& core, const PortSettings& settings);
// "COM1:19200,N,8,1,CS0,DS0,CD0,IR4": the line parameters as the status
// screen shows them.
std::string portOpenString(const PortSettings& settings);
// 1 to 4 for "COM1:" to "COM4:", 0 for anything else.
int portNumber(const PortSettings& settings);
// 9600 or 19200; 0 for any other text (the port then refuses to open).
int baudRate(const PortSettings& settings);

// Runs the "Configure Com Port" screen.
void configurePort(CoreState& core, PortSettings& settings);

}  // namespace torvix
