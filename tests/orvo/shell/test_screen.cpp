#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "orvo/shell/screen.h"

namespace {

std::string shown(const std::string& text, bool utf8) {
  std::ostringstream to;
  orvo::ScreenBuf screen(to.rdbuf(), utf8);
  std::ostream out(&screen);
  out << text;
  out.flush();
  return to.str();
}

// The files' Angstrom sign, alone or after an "A" (then in the two columns the pair
// took), as the terminal shows it; nothing else changes, the bytes of a UTF-8 character
// least of all.
TEST(Screen, AngstromSignAsTheTerminalCanShowIt) {
  const struct {
    std::string text, utf8, plain;
  } cases[] = {
      {"change effective radius / \x81:", "change effective radius / \xc3\x85:", "change effective radius / A:"},
      {"R/A\x81 =", "R/\xc3\x85  =", "R/A  ="},
      {"s^2/\x81^2= ", "s^2/\xc3\x85^2= ", "s^2/A^2= "},
      {"[\x81]A: ", "[\xc3\x85]A: ", "[A]A: "},
      {"A\x81\x81 AA\x81", "\xc3\x85 \xc3\x85 A\xc3\x85 ", "A A AA "},
      {"orvo(ANNA.xan)> A", "orvo(ANNA.xan)> A", "orvo(ANNA.xan)> A"},
      {"\xc3\x81gua \xe2\x81\x84 \xf0\x9f\x81\x81", "\xc3\x81gua \xe2\x81\x84 \xf0\x9f\x81\x81",
       "\xc3\x81gua \xe2\x81\x84 \xf0\x9f\x81\x81"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.text, true), c.utf8) << c.text;
    EXPECT_EQ(shown(c.text, false), c.plain) << c.text;
  }
}

TEST(Screen, TheLocaleSaysWhetherTheTerminalTakesUtf8) {
  EXPECT_TRUE(orvo::utf8_terminal(nullptr, nullptr, "C.UTF-8"));
  EXPECT_TRUE(orvo::utf8_terminal("", "de_DE.utf8", "C"));
  EXPECT_FALSE(orvo::utf8_terminal("C", nullptr, "en_US.UTF-8"));
  EXPECT_FALSE(orvo::utf8_terminal("POSIX", nullptr, nullptr));
  EXPECT_FALSE(orvo::utf8_terminal(nullptr, nullptr, nullptr));
}

}  // namespace
