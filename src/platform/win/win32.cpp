/*
 * Converts names between UTF-8 and UTF-16, turns Win32 error numbers into the program's codes or
 * into words, and sets up a serial port. A lone surrogate passes through both conversions as a
 * character of its own, so a name holding one survives the round trip. errorText runs the system's
 * wide message through utf8FromWide, so its result is UTF-8 too. No state is kept between calls.
 */
#include "platform/win/win32.h"

#include "platform/utf8.h"

namespace torvix::platform::win {

namespace {

// A character from 0x10000 up needs two units: 0x1F600 less 0x10000 is 0xF600, whose upper bits
// (0x3D) give 0xD83D and whose low ten bits (0x200) give 0xDE00.
void appendUtf16(std::wstring& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 | (c >> 10));
    out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
  }
}

// The length of the UTF-8 sequence that starts with `lead`, 0 for a byte no
// sequence starts with.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only spell characters below 0x80 a second time, so they start nothing;
  // continuation bytes (0x80 to 0xBF) also end at 0.
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

}  // namespace

std::wstring wideFromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = sequenceLength(lead);
    // The length test must come first: it keeps the loop below from reading past the end when the
    // text stops inside a sequence.
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      // Not UTF-8: the byte as the character of the same number, so that
      // no name is lost on the way (Windows then refuses or finds it).
      out += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    // The mask strips the length bits from the lead byte. For E2 82 AC it is 0x0F, leaving 2; two
    // steps of six bits then give 0x82 and 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    appendUtf16(out, c);
    i += length;
  }
  return out;
}

std::string utf8FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    const bool high = c >= 0xD800 && c < 0xDC00;
    if (high && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        // Reverses the split in appendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra step of i then skips the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    appendUtf8(out, c);  // a lone surrogate as its own three bytes
  }
  return out;
}

ErrorCode errorCodeFromWin32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return ErrorCode::None;
    // A missing folder on the way is ENOENT on Linux too.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ErrorCode::FileNotFound;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return ErrorCode::DiskFull;
    // A file another program holds without sharing is refused as a busy
    // file (ETXTBSY) is on Linux.
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return ErrorCode::WriteProtected;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_DIRECTORY:
    case ERROR_NO_UNICODE_TRANSLATION: return ErrorCode::BadFileName;
    case ERROR_TOO_MANY_OPEN_FILES: return ErrorCode::TooManyFiles;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return ErrorCode::DiskMediaError;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME: return ErrorCode::PathNotFound;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BUSY: return ErrorCode::DriveNotReady;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return ErrorCode::FileAlreadyExists;
    case ERROR_INVALID_HANDLE: return ErrorCode::BadFileNumber;
    // An error without a case of its own ends here, so callers get a failure code for it and never
    // None.
    default: return ErrorCode::IllegalFunctionCall;
  }
}

std::string errorText(DWORD error) {
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in message, hence the cast
  // and the LocalFree. IGNORE_INSERTS leaves marks such as %1 alone, since no arguments are passed
  // for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  if (length == 0 || message == nullptr) return "Windows error " + std::to_string(error);
  std::string text = utf8FromWide(std::wstring_view(message, length));
  ::LocalFree(message);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

bool configureRaw8N1(HANDLE port, int baud) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Reading the present settings first keeps the driver's values in the fields not set below.
  if (!GetCommState(port, &dcb)) return false;
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  // With fNull set, received zero bytes would be thrown away, which raw data cannot bear.
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  return SetCommState(port, &dcb) != 0;
}

}  // namespace torvix::platform::win
