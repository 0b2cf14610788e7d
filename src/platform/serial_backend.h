#pragma once
// What the serial ports of both systems (posix/, win/) share: the port the
// environment names and the refusal of a rate the instrument does not use.
#include <string>

#include "platform/serial_ports.h"

namespace torvix::platform {

// The device TORVIX_COMn names for COMn:, or empty when it is unset or empty.
std::string deviceNamedFor(int portNumber);
// The failure of an open at a rate other than 9600 or 19200, found before
// the device is touched; `err` is the system's code for a bad argument.
SerialResult unsupportedRate(const std::string& device, int baud, int err);

}  // namespace torvix::platform
