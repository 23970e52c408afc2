/*
 * Table-driven checks of three ASCII helpers: case-insensitive name comparison, hex digit values
 * together with the IsHexDigit predicate, and 32-bit byte reversal.
 */
#include <gtest/gtest.h>

#include "encoding/ascii_text.h"
#include "encoding/byte_view.h"

namespace {

TEST(AsciiTextTest, SameIgnoringCaseFoldsOnlyAsciiLetters) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"bootcode", "BootCode", true},
      {"nic_fw_package", "NIC_FW_PACKAGE", true},
      {"/Y", "/y", true},
      {"", "", true},
      {"pxe", "pxeFile", false}, // a prefix is not the name
      {"pxeFile", "pxe", false},
      {"[", "{", false},       // 'Z' + 1 and 'z' + 1 stay apart
      {"@", "`", false},       // 'A' - 1 and 'a' - 1 too
      {"\xC9", "\xE9", false}, // no letters beyond ASCII
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(AsciiTextTest, HexDigitValues) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1},
               {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}};
  // The table probes the characters just outside each range, such as '/' and ':' around '0'..'9'
  // and '@' and '`' before the letters, and IsHexDigit must be true exactly where HexDigitValue is
  // not -1.
  for (const auto &c : cases) {
    EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
    EXPECT_EQ(IsHexDigit(c.c), c.value >= 0) << c.c;
  }
}

TEST(AsciiTextTest, ByteSwapReversesTheWord) {
  EXPECT_EQ(ByteSwap32(0x669955AA), 0xAA559966u);
  EXPECT_EQ(ByteSwap32(0x01020304), 0x04030201u);
  EXPECT_EQ(ByteSwap32(ByteSwap32(0xDEADBEEF)), 0xDEADBEEFu);
  // The static_assert only compiles if ByteSwap32 is constexpr; the single set top byte, 0x10,
  // ends up as the low byte.
  static_assert(ByteSwap32(0x10000000) == 0x10);
}

} // namespace
