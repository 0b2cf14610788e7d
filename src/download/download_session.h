#pragma once
// The serial download: receives the instrument's transmission into a new
// data file.

namespace torvix {

struct Program;

struct DownloadSessionState {};

// "Download New Data".
void runDownloadSession(Program& program);

}  // namespace torvix

namespace torvix {
// Closes the serial port and opens it again with the same settings; called
// by the error handler for serial errors.
void reopenSerialPort(Program& program);
}  // namespace torvix
