/*
 * Checks shownText against a table of inputs and their expected shown forms, covering both text
 * kept as it is and each kind of escaped character or byte.
 */
#include "platform/text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Texts from damaged files are shown with every byte that could hide,
// break or disguise the message written as \xNN.
TEST(ShownText, KeepsPrintableCharactersAndEscapesTheRest) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  // Each rejected character has every one of its bytes escaped separately, so a three-byte
  // character becomes three \xNN groups. Printable multi-byte characters pass through untouched,
  // the replacement character among them.
  const Case cases[] = {
      {"plain", "HAMLET 2", "HAMLET 2"},
      {"letters beyond ASCII", "L'été à Łódź €", "L'été à Łódź €"},
      {"a no-break space and an emoji", "a\xC2\xA0" "b \xF0\x9F\x98\x80", "a\xC2\xA0" "b \xF0\x9F\x98\x80"},
      {"control characters", std::string("A\0B\tC\r\nD\x1B[2J\x7F", 13), "A\\x00B\\x09C\\x0D\\x0AD\\x1B[2J\\x7F"},
      {"C1 control", "a\xC2\x85z", "a\\xC2\\x85z"},
      {"bytes that are no UTF-8", "Br\xFC" "cke \xE2\x82", "Br\\xFCcke \\xE2\\x82"},
      {"overlong form and surrogate", "\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},
      {"right-to-left override", "abc\xE2\x80\xAEgpj.exe", "abc\\xE2\\x80\\xAEgpj.exe"},
      {"zero width space and line separator", "a\xE2\x80\x8B" "b\xE2\x80\xA8", "a\\xE2\\x80\\x8Bb\\xE2\\x80\\xA8"},
      {"private use", "\xEE\x80\x80", "\\xEE\\x80\\x80"},
      {"a backslash cannot fake an escape", "\\x41", "\\x5Cx41"},
      {"the replacement character is a printable character", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  // The case's label goes into the failure message, so a mismatch names the input that failed.
  for (const Case& c : cases) EXPECT_EQ(plat::text::shownText(c.text), c.shown) << c.what;
}

}  // namespace
