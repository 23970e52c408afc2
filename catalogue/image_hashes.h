// The SHA-256 a catalogue row may carry for each of its image files, in the
// attributes bcSha256, pxeSha256, clpSha256, ipmiSha256, iscsiSha256,
// ncsiSha256 and umpSha256 (names in any letter case).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sha256.h"

enum class ImageHash {
  absent,    // no such attribute: the image is written unchecked
  malformed, // anything but 64 hexadecimal digits, the empty text included
  present,
};

// The hash a package row gives for an image (FwPackageRecord::Hash).
ImageHash ReadImageHash(const std::optional<std::string> &text, platform::Sha256Digest &digest);

// 64 hexadecimal digits in either case into the digest's bytes; false for
// any other text.
bool ParseSha256Text(std::string_view text, platform::Sha256Digest &digest);
