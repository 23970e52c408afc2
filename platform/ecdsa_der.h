// The DER form of an ECDSA P-256 signature, read without the system's
// cryptography: CNG verifies r and s as raw numbers, and the package check
// tells a malformed signature from one that does not verify.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

constexpr std::size_t kP256Coordinate = 32; // bytes of a P-256 coordinate and of r, s

// SEQUENCE { INTEGER r, INTEGER s } and nothing after it, each a positive
// INTEGER of at most 32 bytes in its shortest form, as r and s of 32 bytes
// each, right-aligned. False for anything else; never reads past the text.
bool EcdsaDerToRaw(const std::string &der, unsigned char (&raw)[2 * kP256Coordinate]);

} // namespace platform
