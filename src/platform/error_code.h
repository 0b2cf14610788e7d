#pragma once
// The program's error numbers. The platform maps operating-system failures
// onto them; the shell's error handler decides what each one means.
#include <cstdint>
#include <string_view>

namespace torvix {

enum class [[nodiscard]] ErrorCode : std::uint16_t {
  None = 0,
  NumericOverflow = 6,
  IllegalFunctionCall = 5,
  BadFileNumber = 52,
  DeviceTimeout = 24,
  DeviceFault = 25,
  FileNotFound = 53,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  FileAlreadyExists = 58,
  DiskFull = 61,
  ReadPastEnd = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  ReceiveBufferOverflow = 69,
  WriteProtected = 70,
  DriveNotReady = 71,
  DiskMediaError = 72,
  NotRegularFile = 75,
  PathNotFound = 76,
  BadLineChecksum = 100,
  BadFlightHeaderChecksum = 101,
  BadRecordChecksum = 102,
};

inline constexpr int errorNumber(ErrorCode code) { return static_cast<int>(code); }

// A returned code is handled, or dropped here with the reason it may be:
// the one way to drop one, so that every such place says why.
constexpr void ignoreFailure(ErrorCode /*code*/, std::string_view /*why*/) {}

// Maps an errno value of a file operation onto the program's codes.
ErrorCode errorCodeFromErrno(int err);

// What a failure means to a user, for messages that name a file.
const char* errorCodeText(ErrorCode code);

}  // namespace torvix
