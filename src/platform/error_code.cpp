#include "platform/error_code.h"

#include <cerrno>

namespace torvix {

ErrorCode errorCodeFromErrno(int err) {
  switch (err) {
    case 0: return ErrorCode::None;
    case ENOENT: return ErrorCode::FileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorCode::DiskFull;
    case EACCES:
    case EROFS:
    case EPERM:
    case ETXTBSY: return ErrorCode::WriteProtected;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return ErrorCode::BadFileName;
    case EMFILE:
    case ENFILE: return ErrorCode::TooManyFiles;
    case EIO: return ErrorCode::DiskMediaError;
    case ENOTDIR:
    case ELOOP: return ErrorCode::PathNotFound;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EAGAIN:
    case EBUSY: return ErrorCode::DriveNotReady;
    case EISDIR: return ErrorCode::BadFileName;
    case EBADF: return ErrorCode::BadFileNumber;
    default: return ErrorCode::IllegalFunctionCall;
  }
}

}  // namespace torvix
