/*
 * Checks that showMessage clears a fixed width of row 22 and that readKey comes back at once, with
 * keyCode 0 when no key is waiting.
 */
#include "core/screen_kit.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_core.h"

namespace torvix {
namespace {

using namespace platform::keys;
using torvix::testing::TestCore;

TEST(ScreenKit, ShowMessageWipesTheMessageLineToColumn69) {
  TestCore t;
  t.core.screen.printAt(22, 1, std::string(80, '#'));
  showMessage(t.core, "short");
  // Five letters and 64 blanks make 69 columns; columns 70 to 80 keep their 11 marks.
  EXPECT_EQ(t.row(22), "short" + std::string(64, ' ') + std::string(11, '#'));
  EXPECT_EQ(t.core.screen.cursorRow(), 23);
  EXPECT_EQ(t.core.screen.cursorColumn(), 1);
}

TEST(ScreenKit, ReadKeyNeverWaits) {
  TestCore t;
  readKey(t.core);
  EXPECT_EQ(t.core.kit.keyCode, 0);
  t.keys.push(Enter);
  readKey(t.core);
  EXPECT_EQ(t.core.kit.keyCode, Enter);
}

}  // namespace
}  // namespace torvix
