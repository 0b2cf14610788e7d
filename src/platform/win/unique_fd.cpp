/*
 * Closes the held handle before taking another, and returns -1 when closing fails.
 */
#include "platform/unique_fd.h"

#include <windows.h>

namespace torvix::platform {

int UniqueFd::reset(NativeHandle fd) {
  int result = 0;
  if (fd_ != kNoHandle && !::CloseHandle(fd_)) result = -1;
  fd_ = fd;
  return result;
}

}  // namespace torvix::platform
