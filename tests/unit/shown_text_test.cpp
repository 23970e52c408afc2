#include "encoding/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownTextTest, ControlCharactersButTheTabAreEscaped) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Boot\ncode\r\nforged", "Boot\\ncode\\r\\nforged"},
      {"\x1B[2J\x7F", "\\x1b[2J\\x7f"},
      {std::string("\0\x01\x1F", 3), "\\x00\\x01\\x1f"},
      {"a\tb", "a\tb"},
      {" !~", " !~"},
      // the escapes' own characters stand as they are
      {"C:\\x1b\\n", "C:\\x1b\\n"},
      // UTF-8 is kept, its C1 control characters escaped; bytes that are no
      // UTF-8 stand as they are
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xC2\x85\xC2\x9B\xC2\xA0", "\\u0085\\u009b\xC2\xA0"},
      {"\x9B"
       "1m \xE9t\xE9 \xC2 \xE2\x82 \xC0\x85",
       "\x9B"
       "1m \xE9t\xE9 \xC2 \xE2\x82 \xC0\x85"},
      {"", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ShownText(c.text), c.shown) << testing::PrintToString(c.text);
    EXPECT_EQ(ShownText(c.text, c.shown.size()), c.shown) << testing::PrintToString(c.text);
  }
}

// Cut to the limit, never inside an escape or a character.
TEST(ShownTextTest, CutBeforeWhatWouldNotFitWhole) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string shown;
  } cases[] = {
      {std::string(100, 'x'), 79, std::string(79, 'x')},
      {"ab\ncd", 3, "ab"},
      {"ab\ncd", 4, "ab\\n"},
      {"a\x1b", 4, "a"},
      {"a\x1b", 5, "a\\x1b"},
      {"a\xC3\xA9", 2, "a"},
      {"a\xC2\x85", 6, "a"},
      {"abc", 0, ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ShownText(c.text, c.limit), c.shown) << testing::PrintToString(c.text) << c.limit;
  }
}

} // namespace
