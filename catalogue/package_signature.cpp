#include "catalogue/package_signature.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "catalogue/package_catalogue.h"
#include "platform/files.h"
#include "platform/sha256.h"

const char *const kCatalogueSignaturePath = "./nic_fw/NICFWData.xml.sig";

const SignatureCaseText kSignatureCases[11] = {
    {SignatureCase::key_unreadable, "key_unreadable", "the key file cannot be read"},
    {SignatureCase::key_too_large, "key_too_large", "the key file is over its size limit"},
    {SignatureCase::key_malformed, "key_malformed", "the key file holds no public key"},
    {SignatureCase::key_not_p256, "key_not_p256", "the key is not an ECDSA P-256 key"},
    {SignatureCase::signature_missing, "signature_missing", "the signature file is missing"},
    {SignatureCase::signature_unreadable, "signature_unreadable",
     "the signature file cannot be read"},
    {SignatureCase::signature_too_large, "signature_too_large",
     "the signature file is over its size limit"},
    {SignatureCase::signature_malformed, "signature_malformed",
     "the signature is not a DER ECDSA signature"},
    {SignatureCase::catalogue_unreadable, "catalogue_unreadable", "the catalogue cannot be read"},
    {SignatureCase::mismatch, "mismatch",
     "the signature is not the key's over this catalogue: changed after signing, or signed "
     "with another key"},
    {SignatureCase::system_failure, "system_failure", "the system's cryptography failed"},
};

const SignatureCaseText &SignatureCaseOf(SignatureCase refusal) {
  for (const SignatureCaseText &row : kSignatureCases) {
    if (row.refusal == refusal) {
      return row;
    }
  }
  return kSignatureCases[std::size(kSignatureCases) - 1];
}

namespace {

// Far beyond what a PEM key or a DER signature needs, so that a wrong file
// named by mistake is not read whole.
constexpr uint64_t kKeyLimit = 64 * 1024;
constexpr uint64_t kSignatureLimit = 4 * 1024;

enum class FileRead { read, missing, unreadable, too_large };

// The whole of a regular file of at most `limit` bytes.
FileRead ReadWholeFile(const std::string &path, uint64_t limit, platform::Sharing sharing,
                       std::string &bytes, unsigned long &error) {
  platform::InputFile *file = platform::OpenForReading(path, error, sharing);
  if (file == nullptr) {
    return platform::IsMissingFileError(error) ? FileRead::missing : FileRead::unreadable;
  }
  uint64_t size = 0;
  FileRead found = FileRead::read;
  if (!platform::FileSize(file, size, error)) {
    found = FileRead::unreadable;
  } else if (size > limit) {
    found = FileRead::too_large;
  } else {
    bytes.resize(static_cast<std::size_t>(size));
    if (size != 0 && !platform::ReadExactly(file, bytes.data(), bytes.size(), error)) {
      found = FileRead::unreadable;
    }
  }
  platform::Close(file);
  return found;
}

// One DER element of `tag` with a definite length in its shortest form.
bool DerElement(const unsigned char *&at, const unsigned char *end, unsigned char tag,
                const unsigned char *&content, std::size_t &size) {
  if (end - at < 2 || at[0] != tag) {
    return false;
  }
  std::size_t length = at[1];
  const unsigned char *value = at + 2;
  if (length == 0x81) {
    if (end - value < 1 || value[0] < 0x80) {
      return false;
    }
    length = value[0];
    value += 1;
  } else if (length >= 0x80) {
    return false;
  }
  if (static_cast<std::size_t>(end - value) < length) {
    return false;
  }
  content = value;
  size = length;
  at = value + length;
  return true;
}

bool DerPositiveInteger(const unsigned char *&at, const unsigned char *end) {
  const unsigned char *value = nullptr;
  std::size_t size = 0;
  if (!DerElement(at, end, 0x02, value, size) || size == 0 || (value[0] & 0x80) != 0) {
    return false;
  }
  if (value[0] == 0x00) {
    if (size == 1 || (value[1] & 0x80) == 0) {
      return false;
    }
    --size;
  }
  return size <= 32;
}

} // namespace

bool IsDerEcdsaSignature(const std::string &der) {
  const auto *at = reinterpret_cast<const unsigned char *>(der.data());
  const unsigned char *end = at + der.size();
  const unsigned char *body = nullptr;
  std::size_t size = 0;
  if (!DerElement(at, end, 0x30, body, size) || at != end) {
    return false;
  }
  const unsigned char *body_end = body + size;
  return DerPositiveInteger(body, body_end) && DerPositiveInteger(body, body_end) &&
         body == body_end;
}

namespace {

SignatureFinding Refused(SignatureCase refusal, const std::string &file, unsigned long error) {
  SignatureFinding finding;
  finding.result = PackageSignature::refused;
  finding.refusal = refusal;
  finding.file = file;
  finding.error = error;
  return finding;
}

// The case of a file that could not be read whole, by what was wrong.
struct ReadCases {
  SignatureCase missing, unreadable, too_large;
};

SignatureCase CaseOf(FileRead read, const ReadCases &cases) {
  switch (read) {
  case FileRead::missing:
    return cases.missing;
  case FileRead::too_large:
    return cases.too_large;
  default:
    return cases.unreadable;
  }
}

} // namespace

SignatureFinding VerifyPackageSignature(CatalogueTable &table,
                                        const std::optional<std::string> &key_setting) {
  if (!key_setting) {
    return SignatureFinding{};
  }
  const char *key_path = key_setting->c_str();
  // A key that is set but empty names no file: it is refused, not ignored.
  std::string key, signature, catalogue;
  unsigned long error = 0;
  FileRead read = ReadWholeFile(key_path, kKeyLimit, platform::Sharing::readers, key, error);
  if (read != FileRead::read) {
    const SignatureCase refusal =
        CaseOf(read, {SignatureCase::key_unreadable, SignatureCase::key_unreadable,
                      SignatureCase::key_too_large});
    return Refused(refusal, key_path, read == FileRead::too_large ? 0 : error);
  }
  read = ReadWholeFile(kCatalogueSignaturePath, kSignatureLimit, platform::Sharing::readers,
                       signature, error);
  if (read != FileRead::read) {
    const SignatureCase refusal =
        CaseOf(read, {SignatureCase::signature_missing, SignatureCase::signature_unreadable,
                      SignatureCase::signature_too_large});
    return Refused(refusal, kCatalogueSignaturePath, read == FileRead::too_large ? 0 : error);
  }
  read = ReadWholeFile(kCataloguePath, SIZE_MAX - 1, platform::Sharing::readers_and_writers,
                       catalogue, error);
  if (read != FileRead::read) {
    return Refused(SignatureCase::catalogue_unreadable, kCataloguePath,
                   read == FileRead::too_large ? 0 : error);
  }
  switch (platform::CheckEcdsaP256Sha256(key, catalogue.data(), catalogue.size(), signature)) {
  case platform::SignatureCheck::verified:
    break;
  case platform::SignatureCheck::key_malformed:
    return Refused(SignatureCase::key_malformed, key_path, 0);
  case platform::SignatureCheck::key_not_p256:
    return Refused(SignatureCase::key_not_p256, key_path, 0);
  case platform::SignatureCheck::mismatch:
    return IsDerEcdsaSignature(signature)
               ? Refused(SignatureCase::mismatch, kCataloguePath, 0)
               : Refused(SignatureCase::signature_malformed, kCatalogueSignaturePath, 0);
  case platform::SignatureCheck::failed:
    return Refused(SignatureCase::system_failure, kCataloguePath, 0);
  }
  SignatureFinding finding;
  finding.result = PackageSignature::verified;
  table.verified = std::make_unique<const std::string>(std::move(catalogue));
  return finding;
}
