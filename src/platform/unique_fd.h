#pragma once
// Owns one operating-system handle and closes it when it goes: every file
// and serial port the program opens sits in one of these. On Linux the
// handle is a file descriptor; on Windows a HANDLE (as void*, so that no
// Windows header is needed here), where no handle is null.
#include <utility>

namespace torvix::platform {

#ifdef _WIN32
using NativeHandle = void*;
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(NativeHandle fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, kNoHandle)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, kNoHandle));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  NativeHandle get() const { return fd_; }
  bool valid() const { return fd_ != kNoHandle; }
  // Closes the handle held (if any) and takes `fd`; returns 0, or -1 when
  // closing the old one failed (errno, or on Windows GetLastError, says why).
  int reset(NativeHandle fd = kNoHandle);

 private:
  NativeHandle fd_ = kNoHandle;
};

}  // namespace torvix::platform
