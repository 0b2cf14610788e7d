#pragma once
// A key event as the Windows console reports it (KEY_EVENT_RECORD) in plain
// types, and the program's key code for it. Kept apart from the console
// backend so that the translation is tested on every system.
#include <cstdint>

namespace torvix::platform {

struct ConsoleKeyEvent {
  bool down = true;
  std::uint16_t virtualKey = 0;    // wVirtualKeyCode
  char16_t character = 0;          // uChar.UnicodeChar
  std::uint32_t controlState = 0;  // dwControlKeyState
};

// The key code (platform/console.h) of a key pressed; None for a release, a
// modifier alone (Shift, Ctrl, Alt, Caps Lock, ...) or a key the console
// reported with neither a known virtual key nor a character.
std::uint16_t keyFromConsoleEvent(const ConsoleKeyEvent& event);

}  // namespace torvix::platform
