#pragma once
// The keyboard and the place the screen grid is shown. The terminal backend
// is the real one; tests script their own.
#include <cstdint>

#include "platform/waitable.h"

namespace torvix::platform {

// Key codes as the PC keyboard gives them: 1 to 255 a character, 256 + scan
// code an extended key, 0 no key.
namespace keys {
inline constexpr std::uint16_t None = 0;
inline constexpr std::uint16_t Backspace = 8;
inline constexpr std::uint16_t Tab = 9;
inline constexpr std::uint16_t Enter = 13;
inline constexpr std::uint16_t Esc = 27;
inline constexpr std::uint16_t ShiftTab = 256 + 15;
inline constexpr std::uint16_t F1 = 256 + 59;
inline constexpr std::uint16_t Home = 256 + 71;
inline constexpr std::uint16_t Up = 256 + 72;
inline constexpr std::uint16_t PageUp = 256 + 73;
inline constexpr std::uint16_t Left = 256 + 75;
inline constexpr std::uint16_t Right = 256 + 77;
inline constexpr std::uint16_t End = 256 + 79;
inline constexpr std::uint16_t Down = 256 + 80;
inline constexpr std::uint16_t PageDown = 256 + 81;
inline constexpr std::uint16_t Insert = 256 + 82;
inline constexpr std::uint16_t Delete = 256 + 83;
inline constexpr std::uint16_t F11 = 256 + 133;
inline constexpr std::uint16_t F12 = 256 + 134;
inline constexpr std::uint16_t Unknown = 256;  // an extended key with no PC scan code

// The extended key a PC gives for Alt with a character (256 + the key's scan
// code: Alt+A is 286, Alt+1 is 376); Unknown for a character the PC has no
// Alt code for. Shifted or not, a letter gives the same code.
constexpr std::uint16_t altChord(unsigned character) {
  // Scan codes of the letter keys, A to Z.
  constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (character >= 'a' && character <= 'z') character -= 'a' - 'A';
  if (character >= 'A' && character <= 'Z') return 256 + kLetterScan[character - 'A'];
  if (character >= '1' && character <= '9') return 256 + 120 + (character - '1');
  if (character == '0') return 256 + 129;
  if (character == '-') return 256 + 130;
  if (character == '=') return 256 + 131;
  return Unknown;
}
}  // namespace keys

class Console {
 public:
  virtual ~Console() = default;
  // Takes one key without waiting; 0 when none is waiting.
  virtual std::uint16_t readKey() = 0;
  // Shows the screen, then blocks (without using the CPU) until a key comes.
  virtual std::uint16_t waitKey() = 0;
  // Shows the screen now.
  virtual void present() {}
  // What becomes ready when a key may be waiting, for waits that also watch
  // other inputs; not valid when there is none.
  virtual Waitable inputWaitable() const { return {}; }
};

// The console of a program that runs without a terminal: no key is ever
// waiting, and a wait ends at once with `answer` (such a program never
// waits for a key).
class NoKeyboard final : public Console {
 public:
  explicit NoKeyboard(std::uint16_t answer = keys::Enter) : answer_(answer) {}
  std::uint16_t readKey() override { return keys::None; }
  std::uint16_t waitKey() override { return answer_; }

 private:
  std::uint16_t answer_;
};

}  // namespace torvix::platform
