/*
 * Feeds raw file bytes to ClientKeyFromFileText and checks which inputs yield the braced key. Only
 * the first line counts, with surrounding blanks and line ends stripped, in UTF-8 with or without
 * its BOM, or in UTF-16 of either byte order marked by its BOM. Utf16 builds those UTF-16 inputs.
 */
#include "zorvi/client_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string kKey = "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B35}";

// The text as UTF-16 code units, with the BOM of that byte order.
std::string Utf16(const std::string &text, bool little) {
  // FF FE marks little-endian and FE FF big-endian. Each char then becomes two bytes with the zero
  // byte high or low, so this holds only for ASCII text.
  std::string bytes = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
  for (const char c : text) {
    bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return bytes;
}

TEST(ClientKeyFileTest, TheFirstLineInItsEncoding) {
  const struct {
    const char *name;
    std::string bytes;
    std::optional<std::string> key;
  } cases[] = {
      {"bare", kKey, kKey},
      {"line end", kKey + "\n", kKey},
      {"blanks and CRLF", " \t" + kKey + " \r\nsecond line\r\n", kKey},
      {"UTF-8 BOM", "\xEF\xBB\xBF" + kKey + "\r\n", kKey},
      {"UTF-16LE as PowerShell writes it", Utf16(kKey + "\r\n", true), kKey},
      {"UTF-16BE", Utf16(" " + kKey + "\n", false), kKey},
      {"only the first line counts", "\n" + kKey + "\n", std::nullopt},
      {"second key on the line", kKey + " " + kKey, std::nullopt},
      {"without braces", kKey.substr(1, 36), std::nullopt},
      {"UTF-16 without its BOM", Utf16(kKey, true).substr(2), std::nullopt},
      {"a NUL after the key", kKey + std::string(1, '\0'), std::nullopt},
      {"a letter outside ASCII", "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B3\xC3\xA9}", std::nullopt},
      {"an odd byte after UTF-16", Utf16(kKey, true) + "x", std::nullopt},
      {"empty", "", std::nullopt},
      {"blanks", " \r\n", std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ClientKeyFromFileText(c.bytes), c.key) << c.name;
  }
}

} // namespace
