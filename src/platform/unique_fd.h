#pragma once
// Owns one operating-system descriptor and closes it when it goes: every
// descriptor the program opens (files, serial ports) sits in one of these.
#include <utility>

namespace torvix::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor held (if any) and takes `fd`; returns close's
  // result for the old one (0 when there was none).
  int reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace torvix::platform
