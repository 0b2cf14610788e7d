#include "platform/serial_ports.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace torvix::platform {
namespace {

// A pseudo-terminal pair standing in for the instrument's cable; COM3: is
// pointed at its slave side.
struct PtyLine : ::testing::Test {
  int master = -1;
  std::string slave;
  SystemSerialPorts ports;
  SystemClock clock;

  void SetUp() override {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
    setenv("TORVIX_COM3", slave.c_str(), 1);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    unsetenv("TORVIX_COM3");
  }
  // Generous: returns as soon as the data is there.
  WaitOutcome waitFor(SerialPort& port) {
    return port.waitForInput({}, clock, clock.monotonicMillis() + 10'000);
  }
};

TEST(SerialPortMap, NamesTheDeviceOfEachPort) {
  unsetenv("TORVIX_COM1");
  SystemSerialPorts ports;
  EXPECT_EQ(ports.deviceName(1), "/dev/ttyS0");
  EXPECT_EQ(ports.deviceName(4), "/dev/ttyS3");
  setenv("TORVIX_COM1", "/dev/ttyUSB0", 1);
  EXPECT_EQ(ports.deviceName(1), "/dev/ttyUSB0");
  unsetenv("TORVIX_COM1");
}

TEST(SerialPortMap, OpenFailuresNameTheDeviceAndTheReason) {
  setenv("TORVIX_COM2", "/nonexistent/ttyX", 1);
  setenv("TORVIX_COM4", "/dev/null", 1);
  SystemSerialPorts ports;
  SerialResult result;
  EXPECT_EQ(ports.open(2, 19200, result), nullptr);
  EXPECT_EQ(result.status, SerialStatus::Error);
  EXPECT_EQ(result.error, ENOENT);
  EXPECT_EQ(result.device, "/nonexistent/ttyX");
  EXPECT_FALSE(result.reason.empty());
  EXPECT_EQ(ports.open(4, 19200, result), nullptr);
  EXPECT_EQ(result.reason, "not a serial device");
  unsetenv("TORVIX_COM2");
  unsetenv("TORVIX_COM4");
}

TEST(SerialPortMap, ARateOtherThan9600Or19200IsRefusedBeforeTheDeviceIsTouched) {
  // A missing device: had it been tried, the failure would be ENOENT.
  setenv("TORVIX_COM2", "/nonexistent/ttyX", 1);
  SystemSerialPorts ports;
  for (int baud : {4800, 0, 38400}) {
    SerialResult result;
    EXPECT_EQ(ports.open(2, baud, result), nullptr) << baud;
    EXPECT_EQ(result.status, SerialStatus::Error) << baud;
    EXPECT_EQ(result.error, EINVAL) << baud;
    EXPECT_EQ(result.device, "/nonexistent/ttyX") << baud;
    EXPECT_EQ(result.reason, "the baud rate " + std::to_string(baud) + " is not 9600 or 19200");
  }
  unsetenv("TORVIX_COM2");
}

TEST_F(PtyLine, OpensRawAtTheChosenRateAndReceivesEveryByte) {
  SerialResult result;
  auto port = ports.open(3, 9600, result);
  ASSERT_NE(port, nullptr) << result.reason;
  EXPECT_EQ(port->device(), slave);

  int fd = open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  close(fd);
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);

  std::string sent;
  for (int b = 0; b < 256; ++b) sent += static_cast<char>(b);
  ASSERT_EQ(write(master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  std::string received;
  while (received.size() < sent.size()) {
    ASSERT_EQ(waitFor(*port), WaitOutcome::PortReady);
    SerialResult r = port->readAvailable(received);
    ASSERT_TRUE(r.ok()) << r.reason;
  }
  EXPECT_EQ(received, sent);
}

TEST_F(PtyLine, SecondOpenOfABusyPortIsRefused) {
  SerialResult result;
  auto first = ports.open(3, 19200, result);
  ASSERT_NE(first, nullptr) << result.reason;
  auto second = ports.open(3, 19200, result);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(result.reason, "in use by another program");
  first.reset();
  EXPECT_NE(ports.open(3, 19200, result), nullptr) << "free again once closed";
}

TEST_F(PtyLine, HangUpIsADeviceErrorNotSilence) {
  SerialResult result;
  auto port = ports.open(3, 19200, result);
  ASSERT_NE(port, nullptr) << result.reason;
  // The kernel drops what the slave had not read when the master closes.
  ASSERT_EQ(write(master, "ab", 2), 2);
  close(master);
  master = -1;
  std::string received;
  SerialResult r;
  for (int tries = 0; tries < 10 && r.ok(); ++tries) {
    ASSERT_EQ(waitFor(*port), WaitOutcome::PortReady);
    r = port->readAvailable(received);
  }
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.code == ErrorCode::DeviceIoError || r.code == ErrorCode::DeviceFault);
  EXPECT_EQ(r.device, slave);
  EXPECT_TRUE(r.reason == "device disconnected" || r.reason == "hang-up") << r.reason;
}

TEST_F(PtyLine, WaitEndsAtTheDeadlineWithoutData) {
  SerialResult result;
  auto port = ports.open(3, 19200, result);
  ASSERT_NE(port, nullptr);
  const std::int64_t before = clock.monotonicMillis();
  EXPECT_EQ(port->waitForInput({}, clock, before + 20), WaitOutcome::Timeout);
}

void ignoreAlarm(int) {}

TEST_F(PtyLine, ASignalDuringTheWaitInterruptsIt) {
  SerialResult result;
  auto port = ports.open(3, 19200, result);
  ASSERT_NE(port, nullptr) << result.reason;
  struct sigaction quiet {};
  quiet.sa_handler = ignoreAlarm;
  sigemptyset(&quiet.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &quiet, &old), 0);
  // Every 10 ms until the wait has seen one, however slowly it gets there.
  itimerval every10ms{{0, 10'000}, {0, 10'000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every10ms, nullptr), 0);
  const WaitOutcome outcome = port->waitForInput({}, clock, clock.monotonicMillis() + 10'000);
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(outcome, WaitOutcome::Interrupted);
}

}  // namespace
}  // namespace torvix::platform
