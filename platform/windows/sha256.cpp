/*
 * Computes SHA-256 through CNG and checks ECDSA P-256 signatures over SHA-256 digests. Hashing
 * runs as Sha256Begin, then any number of Sha256Update calls, then Sha256End, which frees the
 * state; every hash made this way shares one algorithm provider opened on first use. A signature
 * check turns the PEM key into DER and the DER into a CNG public key blob. It then turns the DER
 * signature into raw r and s, hashes the data and asks CNG to verify the digest against the key.
 */
#include "platform/sha256.h"
#include "platform/ecdsa_der.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <cstring>
#include <vector>

namespace platform {

namespace {

// NTSTATUS values below zero are errors; success and informational codes both count as success.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// The provider is opened once and kept for the process, as CNG advises.
BCRYPT_ALG_HANDLE Sha256Provider() {
  // A function-local static is initialized once, even across threads; a failed open leaves it null
  // for the rest of the process, so every later Sha256Begin returns nullptr too.
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      opened = nullptr;
    }
    return opened;
  }();
  return provider;
}

} // namespace

// Owned by the caller from Sha256Begin until Sha256End deletes it.
struct Sha256State {
  BCRYPT_HASH_HANDLE hash;
};

Sha256State *Sha256Begin() {
  BCRYPT_ALG_HANDLE provider = Sha256Provider();
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (provider == nullptr ||
      !Succeeded(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
    return nullptr;
  }
  return new Sha256State{hash};
}

bool Sha256Update(Sha256State *state, const void *data, std::size_t size) {
  const auto *at = static_cast<const unsigned char *>(data);
  while (size > 0) {
    // BCryptHashData takes a ULONG length, so large inputs go in pieces of at most 0x40000000
    // bytes: 3 GiB, for example, is hashed as three 1 GiB calls.
    const ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    if (!Succeeded(BCryptHashData(state->hash, const_cast<PUCHAR>(at), chunk, 0))) {
      return false;
    }
    at += chunk;
    size -= chunk;
  }
  return true;
}

// The hash is destroyed and the state deleted whether or not finishing succeeded, so the state
// must not be used after this call.
bool Sha256End(Sha256State *state, Sha256Digest &digest) {
  const bool done =
      Succeeded(BCryptFinishHash(state->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  BCryptDestroyHash(state->hash);
  delete state;
  return done;
}

namespace {

constexpr std::size_t kCoordinate = kP256Coordinate;

// The DER of the prime256v1 curve's object identifier, as the key's
// algorithm parameters carry it.
constexpr unsigned char kP256Parameters[] = {0x06, 0x08, 0x2A, 0x86, 0x48,
                                             0xCE, 0x3D, 0x03, 0x01, 0x07};

// The bytes of the first "PUBLIC KEY" block of a PEM text; false when there
// is none or its body is not base64.
bool PemPublicKeyDer(const std::string &pem, std::vector<BYTE> &der) {
  static const std::string begin = "-----BEGIN PUBLIC KEY-----";
  static const std::string end = "-----END PUBLIC KEY-----";
  const std::size_t start = pem.find(begin);
  if (start == std::string::npos) {
    return false;
  }
  const std::size_t body = start + begin.size();
  const std::size_t stop = pem.find(end, body);
  // The body between the markers is capped at 0x10000 characters, which also keeps its length
  // within the DWORD cast below.
  if (stop == std::string::npos || stop - body > 0x10000) {
    return false;
  }
  const DWORD length = static_cast<DWORD>(stop - body);
  DWORD size = 0;
  // The first call, with no buffer, only asks for the decoded size; a body that decodes to nothing
  // counts as malformed.
  if (!CryptStringToBinaryA(pem.data() + body, length, CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                            nullptr) ||
      size == 0) {
    return false;
  }
  der.resize(size);
  if (!CryptStringToBinaryA(pem.data() + body, length, CRYPT_STRING_BASE64, der.data(), &size,
                            nullptr, nullptr)) {
    return false;
  }
  // Trimmed to the size the second call reports having written.
  der.resize(size);
  return true;
}

// A P-256 public key from its SubjectPublicKeyInfo, as CNG's key blob:
// header, then X and Y. key_malformed when the DER is no such info.
SignatureCheck P256KeyBlob(const std::vector<BYTE> &der, std::vector<BYTE> &blob) {
  CERT_PUBLIC_KEY_INFO *info = nullptr;
  DWORD info_size = 0;
  // CRYPT_DECODE_ALLOC_FLAG makes the call allocate the decoded structure, which is freed below
  // with LocalFree on both the usable and the unusable path.
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(),
                           static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &info,
                           &info_size)) {
    return SignatureCheck::key_malformed;
  }
  const CRYPT_BIT_BLOB &point = info->PublicKey;
  const CRYPT_OBJID_BLOB &parameters = info->Algorithm.Parameters;
  // Only the uncompressed point form: 0x04, X, Y.
  const bool usable =
      info->Algorithm.pszObjId != nullptr &&
      std::strcmp(info->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0 &&
      parameters.cbData == sizeof kP256Parameters &&
      std::memcmp(parameters.pbData, kP256Parameters, sizeof kP256Parameters) == 0 &&
      point.cUnusedBits == 0 && point.cbData == 1 + 2 * kCoordinate && point.pbData[0] == 0x04;
  // The blob is the header naming a P-256 public key and its coordinate length, then the 2 *
  // kCoordinate bytes of X and Y that follow the point's leading 0x04.
  if (usable) {
    BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinate};
    blob.resize(sizeof header + 2 * kCoordinate);
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, point.pbData + 1, 2 * kCoordinate);
  }
  LocalFree(info);
  return usable ? SignatureCheck::verified : SignatureCheck::key_not_p256;
}

} // namespace

SignatureCheck CheckEcdsaP256Sha256(const std::string &public_key_pem, const void *data,
                                    std::size_t size, const std::string &signature) {
  std::vector<BYTE> der, blob;
  if (!PemPublicKeyDer(public_key_pem, der)) {
    return SignatureCheck::key_malformed;
  }
  // P256KeyBlob returns verified only to mean the key is usable; any other value is returned as
  // the check's result.
  if (const SignatureCheck key_found = P256KeyBlob(der, blob);
      key_found != SignatureCheck::verified) {
    return key_found;
  }
  unsigned char raw[2 * kCoordinate];
  // A signature that cannot be turned into raw r and s counts as a mismatch, not as a failure.
  if (!EcdsaDerToRaw(signature, raw)) {
    return SignatureCheck::mismatch;
  }
  Sha256Digest digest;
  BCRYPT_ALG_HANDLE provider = nullptr;
  // Unlike the SHA-256 provider, the ECDSA provider is opened for each check and closed before
  // returning.
  if (!Sha256(data, size, digest) ||
      !Succeeded(BCryptOpenAlgorithmProvider(&provider, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
    return SignatureCheck::failed;
  }
  BCRYPT_KEY_HANDLE key = nullptr;
  SignatureCheck found = SignatureCheck::failed;
  if (Succeeded(BCryptImportKeyPair(provider, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, blob.data(),
                                    static_cast<ULONG>(blob.size()), 0))) {
    // Only STATUS_SUCCESS (0) counts as verified; every other status, errors included, reports a
    // mismatch, while a failed key import leaves the result at failed.
    found = BCryptVerifySignature(key, nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                  raw, sizeof raw, 0) == 0
                ? SignatureCheck::verified
                : SignatureCheck::mismatch;
    BCryptDestroyKey(key);
  }
  BCryptCloseAlgorithmProvider(provider, 0);
  return found;
}

} // namespace platform
