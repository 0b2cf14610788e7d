/*
 * Runs a table of console key events through keyFromConsoleEvent and compares the one code each
 * gives. The rows cover the three sources of a code: the typed character, the virtual key when
 * there is no usable character, and the control-key flags that turn a key into a chord or a
 * shifted variant. Each row stands alone, so their order does not matter.
 */
#include "platform/console_key_event.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace torvix::platform {
namespace {

// Windows control-key flags and virtual keys, as the console reports them.
constexpr std::uint32_t kRightAlt = 0x01, kLeftAlt = 0x02, kLeftCtrl = 0x08, kShift = 0x10, kEnhanced = 0x100;

struct Case {
  const char* what;
  // Filled in the order key down, virtual key, character, control-key flags.
  ConsoleKeyEvent event;
  std::uint16_t code;
};

TEST(ConsoleKeyEvent, GivesThePcKeyCodes) {
  // Neighbouring rows pin down precedence. Left Alt with X gives a chord, but right Alt together
  // with left Ctrl is AltGr, so Q with '@' gives plain '@'. Alt+1 carries no character, so its
  // chord has to come from the virtual key. F10 is 0x79 - 0x70 = 9 codes after F1, while F11 and
  // F12 have codes of their own. A press that yields no code of its own is Unknown; releases and
  // lone modifiers are None.
  const Case cases[] = {
      {"a letter", {true, 'A', u'a', 0}, 'a'},
      {"a shifted letter", {true, 'A', u'A', kShift}, 'A'},
      {"a code page character below 256", {true, 0xDE, u'\u00e9', 0}, 0xE9},
      {"a character above 255", {true, 'E', u'\u20ac', kRightAlt | kLeftCtrl}, keys::Unknown},
      {"Enter", {true, 0x0D, u'\r', 0}, keys::Enter},
      {"Esc", {true, 0x1B, 27, 0}, keys::Esc},
      {"Esc with no character (Wine)", {true, 0x1B, 0, 0}, keys::Esc},
      {"Enter with no character", {true, 0x0D, 0, 0}, keys::Enter},
      {"Backspace", {true, 0x08, 8, 0}, keys::Backspace},
      {"Tab", {true, 0x09, u'\t', 0}, keys::Tab},
      {"Shift+Tab", {true, 0x09, u'\t', kShift}, keys::ShiftTab},
      {"Up", {true, 0x26, 0, kEnhanced}, keys::Up},
      {"Down", {true, 0x28, 0, kEnhanced}, keys::Down},
      {"Left", {true, 0x25, 0, kEnhanced}, keys::Left},
      {"Right", {true, 0x27, 0, kEnhanced}, keys::Right},
      {"Home", {true, 0x24, 0, kEnhanced}, keys::Home},
      {"End", {true, 0x23, 0, kEnhanced}, keys::End},
      {"Page Up", {true, 0x21, 0, kEnhanced}, keys::PageUp},
      {"Page Down", {true, 0x22, 0, kEnhanced}, keys::PageDown},
      {"Insert", {true, 0x2D, 0, kEnhanced}, keys::Insert},
      {"Delete", {true, 0x2E, 0, kEnhanced}, keys::Delete},
      {"F1", {true, 0x70, 0, 0}, keys::F1},
      {"F10", {true, 0x79, 0, 0}, keys::F1 + 9},
      {"F11", {true, 0x7A, 0, 0}, keys::F11},
      {"F12", {true, 0x7B, 0, 0}, keys::F12},
      {"Alt+X", {true, 'X', u'x', kLeftAlt}, keys::altChord('x')},
      {"Alt+1 with no character", {true, '1', 0, kLeftAlt}, keys::altChord('1')},
      {"right Alt+F", {true, 'F', u'f', kRightAlt}, keys::altChord('f')},
      {"AltGr types its character", {true, 'Q', u'@', kRightAlt | kLeftCtrl}, '@'},
      {"Alt+Up stays Up", {true, 0x26, 0, kLeftAlt | kEnhanced}, keys::Up},
      {"Ctrl+A", {true, 'A', 1, kLeftCtrl}, 1},
      {"an unknown key without a character", {true, 0xB7, 0, 0}, keys::Unknown},
      {"an event with neither key nor character", {true, 0, 0, 0}, keys::None},
      {"a release", {false, 'A', u'a', 0}, keys::None},
      {"Shift alone", {true, 0x10, 0, kShift}, keys::None},
      {"Ctrl alone", {true, 0x11, 0, kLeftCtrl}, keys::None},
      {"Alt alone", {true, 0x12, 0, kLeftAlt}, keys::None},
      {"Caps Lock", {true, 0x14, 0, 0}, keys::None},
  };
  for (const Case& c : cases) EXPECT_EQ(keyFromConsoleEvent(c.event), c.code) << c.what;
}

}  // namespace
}  // namespace torvix::platform
