/*
 * Translates errno values from the operating system into the program's ErrorCode, and an ErrorCode
 * into a short phrase for a message. Several errno values share one code, so detail lost in the
 * first step cannot come back in the second: EACCES and EROFS both become WriteProtected and read
 * "permission denied". Both functions are plain switches without state, and both have a default,
 * so any input gets an answer.
 */
#include "platform/error_code.h"

#include <cerrno>

namespace torvix {

// A value not listed becomes IllegalFunctionCall, never None, so an unexpected failure still
// counts as one.
ErrorCode errorCodeFromErrno(int err) {
  switch (err) {
    case 0: return ErrorCode::None;
    case ENOENT: return ErrorCode::FileNotFound;
    case ENOSPC:
#ifdef EDQUOT  // not on Windows, whose C runtime has the older errno values only
    case EDQUOT:
#endif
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
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case EAGAIN:
    case EBUSY: return ErrorCode::DriveNotReady;
    case EISDIR: return ErrorCode::BadFileName;
    case EEXIST: return ErrorCode::FileAlreadyExists;
    case EBADF: return ErrorCode::BadFileNumber;
    default: return ErrorCode::IllegalFunctionCall;
  }
}

// The phrases are string literals: valid for the whole run and not to be freed.
const char* errorCodeText(ErrorCode code) {
  switch (code) {
    case ErrorCode::None: return "no error";
    case ErrorCode::FileNotFound: return "no such file or folder";
    case ErrorCode::FileAlreadyExists: return "the name is taken";
    case ErrorCode::DiskFull: return "no room left on the disk";
    case ErrorCode::WriteProtected: return "permission denied";
    case ErrorCode::BadFileName: return "bad file name, or a folder";
    case ErrorCode::TooManyFiles: return "too many open files";
    case ErrorCode::DiskMediaError: return "input/output error";
    case ErrorCode::PathNotFound: return "the folder is missing";
    case ErrorCode::DriveNotReady: return "the device is not ready";
    case ErrorCode::NotRegularFile: return "not a regular file";
    default: return "the operation failed";
  }
}

}  // namespace torvix
