#include "platform/console_key_event.h"

#include "platform/console.h"

namespace torvix::platform {

namespace {

// The Windows values (winuser.h, wincon.h): stable numbers, named here so
// that this file needs no Windows header.
namespace vk {
constexpr std::uint16_t Back = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B;
constexpr std::uint16_t Shift = 0x10, Control = 0x11, Menu = 0x12, Pause = 0x13, Capital = 0x14;
constexpr std::uint16_t Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24;
constexpr std::uint16_t Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
constexpr std::uint16_t Insert = 0x2D, Delete = 0x2E;
constexpr std::uint16_t LeftWin = 0x5B, RightWin = 0x5C, Apps = 0x5D;
constexpr std::uint16_t F1 = 0x70, F10 = 0x79, F11 = 0x7A, F12 = 0x7B;
constexpr std::uint16_t NumLock = 0x90, ScrollLock = 0x91;
constexpr std::uint16_t LeftShift = 0xA0, RightMenu = 0xA5;
}  // namespace vk

constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002, kRightCtrl = 0x0004, kLeftCtrl = 0x0008;
constexpr std::uint32_t kShift = 0x0010;

bool isModifierOnly(std::uint16_t key) {
  switch (key) {
    case vk::Shift:
    case vk::Control:
    case vk::Menu:
    case vk::Pause:
    case vk::Capital:
    case vk::LeftWin:
    case vk::RightWin:
    case vk::Apps:
    case vk::NumLock:
    case vk::ScrollLock: return true;
    default: return key >= vk::LeftShift && key <= vk::RightMenu;
  }
}

// The extended keys the program knows, by virtual key; None for the rest.
std::uint16_t extendedKey(std::uint16_t key) {
  switch (key) {
    case vk::Up: return keys::Up;
    case vk::Down: return keys::Down;
    case vk::Left: return keys::Left;
    case vk::Right: return keys::Right;
    case vk::Home: return keys::Home;
    case vk::End: return keys::End;
    case vk::Prior: return keys::PageUp;
    case vk::Next: return keys::PageDown;
    case vk::Insert: return keys::Insert;
    case vk::Delete: return keys::Delete;
    case vk::F11: return keys::F11;
    case vk::F12: return keys::F12;
    default:
      if (key >= vk::F1 && key <= vk::F10) return static_cast<std::uint16_t>(keys::F1 + (key - vk::F1));
      return keys::None;
  }
}

// Alt alone, not AltGr (which the console reports as right Alt with Ctrl and
// which types a character of its own).
bool altChordHeld(std::uint32_t state) {
  return (state & (kLeftAlt | kRightAlt)) != 0 && (state & (kLeftCtrl | kRightCtrl)) == 0;
}

// The character an Alt chord is on: the one typed, else the letter or digit
// key's own (virtual keys A to Z and 0 to 9 are their ASCII codes).
unsigned chordCharacter(const ConsoleKeyEvent& event) {
  if (event.character != 0) return event.character;
  const std::uint16_t key = event.virtualKey;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
  return 0;
}

// The character a key typed. Some consoles (Wine's among them) report Esc,
// and may report Enter, Backspace or Tab, with no character: the key's own.
char16_t typedCharacter(const ConsoleKeyEvent& event) {
  if (event.character != 0) return event.character;
  switch (event.virtualKey) {
    case vk::Escape: return 27;
    case vk::Return: return '\r';
    case vk::Back: return 8;
    case vk::Tab: return '\t';
    default: return 0;
  }
}

}  // namespace

std::uint16_t keyFromConsoleEvent(const ConsoleKeyEvent& event) {
  if (!event.down || isModifierOnly(event.virtualKey)) return keys::None;
  if (const std::uint16_t extended = extendedKey(event.virtualKey); extended != keys::None) return extended;
  if (event.virtualKey == vk::Tab && (event.controlState & kShift) != 0) return keys::ShiftTab;
  if (altChordHeld(event.controlState)) {
    if (const unsigned character = chordCharacter(event); character != 0) return keys::altChord(character);
  }
  switch (const char16_t character = typedCharacter(event)) {
    case 0: return event.virtualKey == 0 ? keys::None : keys::Unknown;
    case '\n':
    case '\r': return keys::Enter;
    case 127:
    case 8: return keys::Backspace;
    default: return character < 256 ? static_cast<std::uint16_t>(character) : keys::Unknown;
  }
}

}  // namespace torvix::platform
