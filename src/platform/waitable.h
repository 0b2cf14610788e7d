#pragma once
// Something a wait can watch beside a serial port, such as the keyboard: a
// descriptor on POSIX systems, a handle on Windows. Opaque above platform/.

namespace torvix::platform {

struct Waitable {
#ifdef _WIN32
  void* handle = nullptr;  // a HANDLE; null: nothing to watch
  bool valid() const { return handle != nullptr; }
#else
  int fd = -1;  // -1: nothing to watch
  bool valid() const { return fd >= 0; }
#endif
};

}  // namespace torvix::platform
