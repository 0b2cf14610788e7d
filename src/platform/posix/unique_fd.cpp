/*
 * Closes any held descriptor, then takes the new one even if close failed.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

namespace torvix::platform {

int UniqueFd::reset(int fd) {
  int result = 0;
  if (fd_ != kNoHandle) result = ::close(fd_);
  fd_ = fd;
  return result;
}

}  // namespace torvix::platform
