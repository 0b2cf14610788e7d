#include "sim/playback_line.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/serial_line.h"
#include "platform/win/win32.h"

namespace torvix::sim {
namespace {

[[noreturn]] void fail(const std::string& what, DWORD error) {
  throw std::runtime_error(what + ": " + platform::win::errorText(error));
}

// "COM7" opens as \\.\COM7, the form every port number takes; a path
// given whole is taken as it is.
std::string devicePathOf(const std::string& port) {
  return port.starts_with("\\\\") ? port : "\\\\.\\" + port;
}

class ComPortLine : public PlaybackLine {
 public:
  explicit ComPortLine(HANDLE handle) : handle_(handle) {}
  ~ComPortLine() override { ::CloseHandle(handle_); }
  ComPortLine(const ComPortLine&) = delete;
  ComPortLine& operator=(const ComPortLine&) = delete;

  void write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
      if (!::WriteFile(handle_, data, chunk, &written, nullptr)) fail("cannot write to the line", ::GetLastError());
      data += written;
      size -= written;
    }
  }
  void drain() override { ::FlushFileBuffers(handle_); }

 private:
  HANDLE handle_;
};

// Raw 8N1 at the baud, no flow control, modem lines held on, writes that
// wait until the driver has taken their bytes.
void makeRaw(HANDLE handle, int baud, const std::string& port) {
  if (!torvix::platform::win::configureRaw8N1(handle, baud)) {
    fail("cannot set " + port + " to raw 8N1 at " + std::to_string(baud) + " baud", ::GetLastError());
  }
  COMMTIMEOUTS timeouts{};  // no time-outs: a write waits for the line
  if (!::SetCommTimeouts(handle, &timeouts)) fail("cannot set the time-outs of " + port, ::GetLastError());
}

}  // namespace

std::unique_ptr<PlaybackLine> openPlaybackLine(const PlaybackOptions& options, std::ostream& /*out*/) {
  if (options.usePty) throw std::runtime_error("Windows has no pseudo-terminals: play into a COM port");
  const std::wstring path = platform::win::wideFromUtf8(devicePathOf(options.port));
  // Opened for reading too, as a port's settings are read and set through
  // such a handle (Wine refuses them to one that only writes).
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) fail("cannot open " + options.port, ::GetLastError());
  auto line = std::make_unique<ComPortLine>(handle);
  makeRaw(handle, options.baud, options.port);
  return line;
}

}  // namespace torvix::sim
