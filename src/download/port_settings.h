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
inline constexpr const char* kDamagedSettingsMessage = "TORVIX.CFG could not be read; the default settings are in use.";

// What the user has been told about TORVIX.CFG in this run.
struct SettingsFileState {
  bool damageReported = false;
};

enum class SettingsFileRead : unsigned char {
  Read,     // the file was read (each acceptable field taken)
  Missing,  // no such file: the settings are as they were
  Damaged,  // unreadable, fewer than two fields, or a directory: the defaults
};

// Reads TORVIX.CFG into `settings`, each field only when it is exactly an
// accepted value. A missing file changes nothing; a damaged one (it cannot
// be read, has fewer than two fields, or a directory has its name) gives the
// default settings.
SettingsFileRead loadPortSettings(CoreState& core, PortSettings& settings);
// Shows kDamagedSettingsMessage on the message line, the first time in a
// run only; true when it was shown now.
bool reportDamagedSettings(CoreState& core, SettingsFileState& file);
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
void configurePort(CoreState& core, PortSettings& settings, SettingsFileState& file);

}  // namespace torvix
