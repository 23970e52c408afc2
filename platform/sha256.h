// SHA-256 digests and ECDSA P-256 signatures, through the system's own
// cryptography (Windows: CNG; Linux: OpenSSL's libcrypto).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

// A digest taken in pieces. Begin gives nullptr when the system's hash
// cannot be had; End frees the state whatever it returns.
struct Sha256State;
Sha256State *Sha256Begin();
bool Sha256Update(Sha256State *state, const void *data, std::size_t size);
bool Sha256End(Sha256State *state, Sha256Digest &digest);

// The digest of bytes in memory; false when the system's hash fails.
bool Sha256(const void *data, std::size_t size, Sha256Digest &digest);

// The digest of a regular file's bytes, read in pieces; false when the file
// cannot be opened or read to its end.
bool Sha256File(const std::string &path, Sha256Digest &digest);

// What checking a signature found.
enum class SignatureCheck {
  verified,
  key_malformed, // no PEM "PUBLIC KEY" that can be read
  key_not_p256,  // a public key of another kind or curve
  mismatch,      // not a signature over these bytes by this key (a malformed one included)
  failed,        // the system's cryptography failed
};

// Whether `signature` (DER, as `openssl dgst -sha256 -sign` writes it) is an
// ECDSA signature over the SHA-256 of `data` by the key in `public_key_pem`
// (a PEM "PUBLIC KEY" of a P-256 key). A key of any other kind or curve, or
// text that is no such key, verifies nothing.
SignatureCheck CheckEcdsaP256Sha256(const std::string &public_key_pem, const void *data,
                                    std::size_t size, const std::string &signature);

// True only when the check above finds the signature verified.
inline bool VerifyEcdsaP256Sha256(const std::string &public_key_pem, const void *data,
                                  std::size_t size, const std::string &signature) {
  return CheckEcdsaP256Sha256(public_key_pem, data, size, signature) == SignatureCheck::verified;
}

} // namespace platform
