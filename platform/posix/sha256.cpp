/*
 * Implements the SHA-256 and ECDSA P-256 helpers on OpenSSL's libcrypto. A Sha256State wraps one
 * EVP digest context: Begin creates and initialises it, Update feeds it bytes, and End finalises
 * it and frees both context and wrapper, so the state must not be touched after End. Signature
 * checking parses a PEM public key and rejects anything but an EC key on the prime256v1 group. It
 * then runs a one-shot digest-verify over the data.
 */
#include "platform/sha256.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstring>

namespace platform {

struct Sha256State {
  EVP_MD_CTX *context;
};

Sha256State *Sha256Begin() {
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  if (context == nullptr) {
    return nullptr;
  }
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  return new Sha256State{context};
}

bool Sha256Update(Sha256State *state, const void *data, std::size_t size) {
  return EVP_DigestUpdate(state->context, data, size) == 1;
}

bool Sha256End(Sha256State *state, Sha256Digest &digest) {
  unsigned int length = 0;
  // A digest counts only when finalisation succeeds and yields exactly 32 bytes; the context and
  // wrapper are freed in either case.
  const bool done =
      EVP_DigestFinal_ex(state->context, digest.data(), &length) == 1 && length == digest.size();
  EVP_MD_CTX_free(state->context);
  delete state;
  return done;
}

namespace {

// Only a P-256 key is taken, as on Windows.
bool IsP256Key(EVP_PKEY *key) {
  if (EVP_PKEY_base_id(key) != EVP_PKEY_EC) {
    return false;
  }
  char group[64] = {};
  std::size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                     &length) != 1) {
    return false;
  }
  return std::strcmp(group, "prime256v1") == 0;
}

// The key of a PEM "PUBLIC KEY" block; nullptr for anything else.
EVP_PKEY *ReadPublicKey(const std::string &pem) {
  // BIO_new_mem_buf takes an int length, so longer text is refused before the cast.
  if (pem.size() > static_cast<std::size_t>(INT32_MAX)) {
    return nullptr;
  }
  BIO *input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (input == nullptr) {
    return nullptr;
  }
  EVP_PKEY *key = PEM_read_bio_PUBKEY(input, nullptr, nullptr, nullptr);
  BIO_free(input);
  return key;
}

} // namespace

SignatureCheck CheckEcdsaP256Sha256(const std::string &public_key_pem, const void *data,
                                    std::size_t size, const std::string &signature) {
  EVP_PKEY *key = ReadPublicKey(public_key_pem);
  if (key == nullptr) {
    return SignatureCheck::key_malformed;
  }
  if (!IsP256Key(key)) {
    EVP_PKEY_free(key);
    return SignatureCheck::key_not_p256;
  }
  SignatureCheck found = SignatureCheck::failed;
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  if (context != nullptr) {
    if (EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1) {
      // Any result other than 1 counts as mismatch, an error from badly formed DER included. The
      // result stays failed only when the context cannot be made or initialised.
      found =
          EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature.data()),
                           signature.size(), static_cast<const unsigned char *>(data), size) == 1
              ? SignatureCheck::verified
              : SignatureCheck::mismatch;
    }
    EVP_MD_CTX_free(context);
  }
  EVP_PKEY_free(key);
  return found;
}

} // namespace platform
