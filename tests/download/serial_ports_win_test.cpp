// The Windows serial ports without a device: names and refusals. Receiving
// is tested end to end (tests/e2e/win_download_test.sh: Wine's COM1 mapped
// to a pseudo-terminal); a port in use, which Wine does not refuse, by the
// download tests' fake.
#include "platform/serial_ports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace torvix::platform {
namespace {

// Sets TORVIX_COMn for one test and clears it after.
struct PortVariable {
  PortVariable(int portNumber, const char* value) : name("TORVIX_COM" + std::to_string(portNumber)) {
    _putenv_s(name.c_str(), value);
  }
  ~PortVariable() { _putenv_s(name.c_str(), ""); }
  std::string name;
};

TEST(WindowsSerialPorts, ComNIsTheWindowsPortOfThatNumberUnlessTheVariableNamesAnother) {
  SystemSerialPorts ports;
  EXPECT_EQ(ports.deviceName(1), "COM1");
  EXPECT_EQ(ports.deviceName(4), "COM4");
  PortVariable com1(1, "COM7");
  EXPECT_EQ(ports.deviceName(1), "COM7");
}

TEST(WindowsSerialPorts, OpenFailuresNameThePortAndTheReason) {
  struct Case {
    int port;
    const char* device;
    int baud;
    const char* reason;
  };
  const Case cases[] = {
      {2, "COM99", 19200, "no such port"},
      {3, "NUL", 19200, "not a serial device"},
      {2, "COM99", 4800, "the baud rate 4800 is not 9600 or 19200"},  // refused before the port is tried
      {2, "COM99", 38400, "the baud rate 38400 is not 9600 or 19200"},
  };
  SystemSerialPorts ports;
  for (const Case& c : cases) {
    PortVariable variable(c.port, c.device);
    SerialResult result;
    EXPECT_EQ(ports.open(c.port, c.baud, result), nullptr) << c.device;
    EXPECT_EQ(result.status, SerialStatus::Error) << c.device;
    EXPECT_EQ(result.code, ErrorCode::DeviceUnavailable) << c.device;
    EXPECT_EQ(result.device, c.device);
    EXPECT_EQ(result.reason, c.reason) << c.device << " at " << c.baud;
  }
}

}  // namespace
}  // namespace torvix::platform
