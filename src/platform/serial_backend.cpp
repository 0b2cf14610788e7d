/*
 * Looks up the device the environment names for a port and builds the refusal for an unsupported
 * baud rate.
 */
#include "platform/serial_backend.h"

#include <cstdlib>

#include "platform/serial_line.h"

namespace torvix::platform {

bool isSupportedBaud(int baud) { return baud == 9600 || baud == 19200; }

std::string deviceNamedFor(int portNumber) {
  const std::string variable = "TORVIX_COM" + std::to_string(portNumber);
  const char* named = std::getenv(variable.c_str());
  // getenv gives null for an unset variable, which std::string cannot be built from.
  return named ? named : "";
}

SerialResult unsupportedRate(const std::string& device, int baud, int err) {
  return SerialResult{SerialStatus::Error, ErrorCode::DeviceUnavailable, err, device,
                      "the baud rate " + std::to_string(baud) + " is not 9600 or 19200"};
}

}  // namespace torvix::platform
