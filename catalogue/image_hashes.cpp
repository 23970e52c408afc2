/*
 * Turns a catalogue row's optional SHA-256 text into digest bytes: no text is absent, and any text
 * must be exactly 64 hex digits, read two to a byte with the high digit first.
 */
#include "catalogue/image_hashes.h"

#include "encoding/ascii_text.h"

bool ParseSha256Text(std::string_view text, platform::Sha256Digest &digest) {
  if (text.size() != 2 * digest.size()) {
    return false;
  }
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    // For example "a7" gives 10 * 16 + 7 = 167; on a bad digit, earlier bytes stay written.
    digest[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

ImageHash ReadImageHash(const std::optional<std::string> &text, platform::Sha256Digest &digest) {
  if (!text.has_value()) {
    return ImageHash::absent;
  }
  return ParseSha256Text(*text, digest) ? ImageHash::present : ImageHash::malformed;
}
