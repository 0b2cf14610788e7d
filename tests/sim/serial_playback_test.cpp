#include "sim/serial_playback.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "support/temp_dir.h"

namespace torvix::sim {
namespace {

// The receiving end of a playback into a pseudo-terminal: every byte arrives
// unchanged (raw line, no CR/LF translation), then the line hangs up.
TEST(SerialPlayback, PseudoTerminalCarriesEveryByteThenHangsUp) {
  torvix::testing::TempDir dir;
  std::string data;
  for (int i = 0; i < 700; ++i) data += static_cast<char>(i * 37 % 256);
  data += "\r\n\x03\x11\x13\x7F";  // bytes a cooked line would eat or change
  dir.write("S.DAT", data);

  const std::string program = std::string(TORVIX_BINARY_DIR) + "/tools/sim/torvix-sim";
  if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "torvix-sim is not built";
  // The default rate is Torvix's 19200.
  const std::string command = program + " send --pty --wait-start 0.2 "
                              "--final-silence 0.2 --pause-after 100:0.1 " +
                              dir.file("S.DAT") + " 2>" + dir.file("progress");
  FILE* sim = ::popen(command.c_str(), "r");
  ASSERT_NE(sim, nullptr);
  char name[256] = {};
  ASSERT_NE(std::fgets(name, sizeof name, sim), nullptr);
  std::string slave = name;
  slave.erase(slave.find_last_not_of("\r\n") + 1);
  const int fd = ::open(slave.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(fd, 0) << slave;

  std::string received;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 20000);  // generous: only a stuck playback times out
    if (ready < 0 && errno == EINTR) continue;
    ASSERT_GE(ready, 0) << "poll failed: " << std::strerror(errno);
    if (ready == 0) break;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // hang-up: end of file or EIO
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  EXPECT_EQ(::pclose(sim), 0);
  EXPECT_EQ(received, data);
  // Progress goes to standard error, ending with the count and a last line.
  const std::string progress = dir.read("progress");
  EXPECT_NE(progress.find("torvix-sim: all " + std::to_string(data.size()) + " bytes sent"), std::string::npos)
      << progress;
  EXPECT_TRUE(progress.ends_with("torvix-sim: done\n")) << progress;
}

TEST(SerialPlayback, LineRateIsTenBitsPerByte) {
  EXPECT_EQ(lineRate(9600), 960);
  EXPECT_EQ(lineRate(19200), 1920);
  PlaybackOptions bad;
  bad.usePty = true;
  bad.baud = 4800;
  EXPECT_THROW(playTransmission({}, bad, std::cout), std::runtime_error);
}

// A port that cannot be opened or is no serial line: the error names the
// device and the system's reason, and nothing is played.
TEST(SerialPlayback, RefusesPortsItCannotSetUp) {
  torvix::testing::TempDir dir;
  dir.write("plain-file", "");
  struct Case {
    std::string port;
    std::string expected;
  };
  const Case cases[] = {
      {dir.file("missing"), "cannot open " + dir.file("missing") + ": " + std::strerror(ENOENT)},
      {dir.file("plain-file"),
       "cannot set " + dir.file("plain-file") + " to raw 8N1 at 9600 baud: " + std::strerror(ENOTTY)},
  };
  for (const Case& c : cases) {
    PlaybackOptions options;
    options.port = c.port;
    options.baud = 9600;
    options.finalSilenceSeconds = 0;
    try {
      playTransmission({'x'}, options, std::cout);
      ADD_FAILURE() << c.port << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
  EXPECT_EQ(dir.read("plain-file"), "");
}

}  // namespace
}  // namespace torvix::sim
