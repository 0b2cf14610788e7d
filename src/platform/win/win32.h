#pragma once
// What the Windows backends share: the program's names (UTF-8) as the wide
// strings the W functions take and back, Win32 errors as the program's
// codes and in the system's words.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/error_code.h"
#include "platform/unique_fd.h"

namespace torvix::platform::win {

// UTF-8 to UTF-16 and back. A lone surrogate (Windows allows them in names)
// goes through as the three bytes UTF-8 would give it, so every name found
// can be opened again by the name the program holds.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// A Win32 error (GetLastError) as the program's code, as its errno would
// map on Linux.
ErrorCode errorCodeFromWin32(DWORD error);
// The code of the last Win32 failure on this thread.
inline ErrorCode lastErrorCode() { return errorCodeFromWin32(::GetLastError()); }
// The system's reason for a Win32 error, in words ("Access is denied"), as
// strerror gives it on Linux: one line, no final full stop.
std::string errorText(DWORD error);

// The serial line both ends of a link agree on: raw 8N1 at `baud`, no flow
// control, no character replacement, DTR and RTS raised (some adapters
// power the cable from them). Torvix's port and the simulator's sending end
// use the same one; each sets its own time-outs. False (GetLastError set)
// on failure.
bool configureRaw8N1(HANDLE port, int baud);

// A handle CreateFileW gave (INVALID_HANDLE_VALUE on failure) as the
// program's owner of it.
inline UniqueFd adoptHandle(HANDLE handle) {
  return UniqueFd(handle == INVALID_HANDLE_VALUE ? kNoHandle : handle);
}

}  // namespace torvix::platform::win
