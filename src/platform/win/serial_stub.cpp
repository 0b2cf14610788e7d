// A placeholder for the Windows serial ports, so that the programs link
// before they exist: every port fails to open. The serial backend replaces
// this file whole.
#include "platform/serial_line.h"
#include "platform/serial_ports.h"

namespace torvix::platform {

bool isSupportedBaud(int baud) { return baud == 9600 || baud == 19200; }

bool configureRaw8N1(int, int) { return false; }

std::string SystemSerialPorts::deviceName(int portNumber) const { return "COM" + std::to_string(portNumber); }

std::unique_ptr<SerialPort> SystemSerialPorts::open(int portNumber, int, SerialResult& result) {
  result = SerialResult{SerialStatus::Error, ErrorCode::DeviceUnavailable, 0, deviceName(portNumber),
                        "serial ports are not built for Windows yet"};
  return nullptr;
}

}  // namespace torvix::platform
