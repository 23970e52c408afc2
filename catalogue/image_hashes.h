// The SHA-256 a catalogue row may carry for each of its image files, in the
// attributes bcSha256, pxeSha256, clpSha256, ipmiSha256, iscsiSha256,
// ncsiSha256 and umpSha256 (names in any letter case).
#pragma once

#include <string>
#include <string_view>

#include "platform/sha256.h"

enum class ImageHash {
  absent,    // no such attribute: the image is written unchecked
  malformed, // anything but 64 hexadecimal digits, the empty text included
  present,
};

// The hash of the attribute `attribute` of the row the loaded table lists
// under `key`; prints nothing.
ImageHash ReadImageHash(const std::string &key, const char *attribute,
                        platform::Sha256Digest &digest);

// 64 hexadecimal digits in either case into the digest's bytes; false for
// any other text.
bool ParseSha256Text(std::string_view text, platform::Sha256Digest &digest);
