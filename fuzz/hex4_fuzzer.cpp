// ParseHex4: the input is the text. The result is the number that the
// hexadecimal digits at its start form, at most four of them, checked
// against std::from_chars over that prefix.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "discovery/report.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::size_t digits = 0;
  while (digits < text.size() && digits < 4 && text[digits] != '\0' &&
         std::strchr("0123456789abcdefABCDEF", text[digits]) != nullptr) {
    ++digits;
  }
  int expected = 0;
  if (digits > 0) {
    std::from_chars(text.data(), text.data() + digits, expected, 16);
  }
  fuzz::Check(ParseHex4(text) == expected, "the number of the leading hexadecimal digits");
  return 0;
}
