// The Windows backends' own helpers: names between UTF-8 and UTF-16, and
// Win32 errors as the program's codes and words.
#include "platform/win/win32.h"

#include <gtest/gtest.h>

namespace torvix::platform::win {
namespace {

TEST(Win32, NamesGoToUtf16AndBackUnchanged) {
  const struct {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"R990615.DAT", "R990615.DAT"},
      {L"\u00DCn\u00EFc\u00F6d\u00E9.DAT", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.DAT"},
      {L"\U0001F600.DAT", "\xF0\x9F\x98\x80.DAT"},
      // Windows allows a lone surrogate in a name: it keeps its three bytes.
      {std::wstring(1, wchar_t(0xD800)) + L".DAT", "\xED\xA0\x80.DAT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8FromWide(c.wide), c.utf8);
    EXPECT_EQ(wideFromUtf8(c.utf8), c.wide);
  }
}

TEST(Win32, ErrorsMapOntoTheProgramCodesAndTheSystemsWords) {
  const struct {
    DWORD error;
    ErrorCode code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, ErrorCode::FileNotFound},     {ERROR_PATH_NOT_FOUND, ErrorCode::FileNotFound},
      {ERROR_ACCESS_DENIED, ErrorCode::WriteProtected},    {ERROR_SHARING_VIOLATION, ErrorCode::WriteProtected},
      {ERROR_DISK_FULL, ErrorCode::DiskFull},              {ERROR_HANDLE_DISK_FULL, ErrorCode::DiskFull},
      {ERROR_FILE_EXISTS, ErrorCode::FileAlreadyExists},   {ERROR_INVALID_NAME, ErrorCode::BadFileName},
      {ERROR_TOO_MANY_OPEN_FILES, ErrorCode::TooManyFiles}, {ERROR_NOT_READY, ErrorCode::DriveNotReady},
  };
  for (const auto& c : cases) EXPECT_EQ(errorCodeFromWin32(c.error), c.code) << c.error;
  const std::string words = errorText(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(words.empty());
  EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
  EXPECT_NE(words.back(), '.') << words;
}

}  // namespace
}  // namespace torvix::platform::win
