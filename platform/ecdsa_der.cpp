#include "platform/ecdsa_der.h"

#include <cstring>

namespace platform {

namespace {

// One DER element of the given tag at `at`, with a definite length in its
// shortest form; `content` and `size` are its contents. Never reads past `end`.
bool DerElement(const unsigned char *&at, const unsigned char *end, unsigned char tag,
                const unsigned char *&content, std::size_t &size) {
  if (end - at < 2 || at[0] != tag) {
    return false;
  }
  std::size_t length = at[1];
  const unsigned char *value = at + 2;
  if (length == 0x81) {
    // The long form only for lengths the short form cannot hold.
    if (end - value < 1 || value[0] < 0x80) {
      return false;
    }
    length = value[0];
    value += 1;
  } else if (length >= 0x80) {
    return false; // indefinite, or longer than any signature
  }
  if (static_cast<std::size_t>(end - value) < length) {
    return false;
  }
  content = value;
  size = length;
  at = value + length;
  return true;
}

// A positive INTEGER of at most 32 bytes in its shortest form, right-aligned
// into `out`.
bool DerCoordinate(const unsigned char *&at, const unsigned char *end, unsigned char *out) {
  const unsigned char *value = nullptr;
  std::size_t size = 0;
  if (!DerElement(at, end, 0x02, value, size) || size == 0 || (value[0] & 0x80) != 0) {
    return false;
  }
  if (value[0] == 0x00) {
    // A leading zero only where the next byte would read as negative.
    if (size == 1 || (value[1] & 0x80) == 0) {
      return false;
    }
    ++value;
    --size;
  }
  if (size > kP256Coordinate) {
    return false;
  }
  std::memset(out, 0, kP256Coordinate);
  std::memcpy(out + (kP256Coordinate - size), value, size);
  return true;
}

} // namespace

bool EcdsaDerToRaw(const std::string &der, unsigned char (&raw)[2 * kP256Coordinate]) {
  const auto *at = reinterpret_cast<const unsigned char *>(der.data());
  const unsigned char *end = at + der.size();
  const unsigned char *body = nullptr;
  std::size_t size = 0;
  if (!DerElement(at, end, 0x30, body, size) || at != end) {
    return false;
  }
  const unsigned char *body_end = body + size;
  return DerCoordinate(body, body_end, raw) &&
         DerCoordinate(body, body_end, raw + kP256Coordinate) && body == body_end;
}

} // namespace platform
