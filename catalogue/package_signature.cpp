/*
 * Checks a detached ECDSA P-256 signature over the catalogue when a key setting is given, and
 * reports any refusal as one SignatureFinding naming a case, a file and an error number.
 * VerifyPackageSignature reads the key, then the signature, then the catalogue, each whole through
 * ReadWholeFile, and stops at the first read that fails; only after all three are read does it run
 * the cryptographic check. On success the exact catalogue bytes that were checked move into the
 * CatalogueTable's verified field. kSignatureCases gives each refusal its recorded word and its
 * log text.
 */
#include "catalogue/package_signature.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "catalogue/package_catalogue.h"
#include "platform/ecdsa_der.h"
#include "platform/files.h"
#include "platform/sha256.h"

const char *const kCatalogueSignaturePath = "./nic_fw/NICFWData.xml.sig";

// Every SignatureCase but none appears here once. SignatureCaseOf searches by case, so the order
// of rows matters only for its fallback, which must stay the last row.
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
  // For none, or for any case missing from the table, the last row is returned: system_failure.
  return kSignatureCases[std::size(kSignatureCases) - 1];
}

namespace {

// Far beyond what a PEM key or a DER signature needs, so that a wrong file
// named by mistake is not read whole.
constexpr uint64_t kKeyLimit = 64 * 1024;
constexpr uint64_t kSignatureLimit = 4 * 1024;

// How a whole-file read ended. A missing file is told apart from an unreadable one so that the
// signature file can have a case of its own.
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
  // The size is taken before anything is read, so a file over the limit is refused without being
  // read.
  if (!platform::FileSize(file, size, error)) {
    found = FileRead::unreadable;
  } else if (size > limit) {
    found = FileRead::too_large;
  } else {
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file skips the read and yields an empty string, which the later checks then judge.
    if (size != 0 && !platform::ReadExactly(file, bytes.data(), bytes.size(), error)) {
      found = FileRead::unreadable;
    }
  }
  // Once the open has succeeded, the file is closed on every path.
  platform::Close(file);
  return found;
}

} // namespace

// Parses r and s into a scratch buffer of two P-256 coordinates and keeps only whether that
// succeeded.
bool IsDerEcdsaSignature(const std::string &der) {
  unsigned char raw[2 * platform::kP256Coordinate];
  return platform::EcdsaDerToRaw(der, raw);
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

// Callers pass only failed reads, so the default branch takes FileRead::unreadable.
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
  // With no setting, the default finding is not_required, and nothing is read or stored in the
  // table.
  if (!key_setting) {
    return SignatureFinding{};
  }
  const char *key_path = key_setting->c_str();
  // A key that is set but empty names no file: it is refused, not ignored.
  std::string key, signature, catalogue;
  unsigned long error = 0;
  FileRead read = ReadWholeFile(key_path, kKeyLimit, platform::Sharing::readers, key, error);
  if (read != FileRead::read) {
    // A missing key file counts as key_unreadable, because there is no case for a missing key.
    const SignatureCase refusal =
        CaseOf(read, {SignatureCase::key_unreadable, SignatureCase::key_unreadable,
                      SignatureCase::key_too_large});
    // A size refusal comes from the limit and not from a system call, so its error number is 0.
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
  // The catalogue's limit only keeps its size within a size_t. Unlike the key and the signature,
  // it is opened with sharing for writers too.
  read = ReadWholeFile(kCataloguePath, SIZE_MAX - 1, platform::Sharing::readers_and_writers,
                       catalogue, error);
  if (read != FileRead::read) {
    return Refused(SignatureCase::catalogue_unreadable, kCataloguePath,
                   read == FileRead::too_large ? 0 : error);
  }
  // The check runs over the bytes just read, so these same bytes are the ones the table keeps
  // below.
  switch (platform::CheckEcdsaP256Sha256(key, catalogue.data(), catalogue.size(), signature)) {
  case platform::SignatureCheck::verified:
    break;
  case platform::SignatureCheck::key_malformed:
    return Refused(SignatureCase::key_malformed, key_path, 0);
  case platform::SignatureCheck::key_not_p256:
    return Refused(SignatureCase::key_not_p256, key_path, 0);
  // A failed check is split by the signature's shape. A well-formed DER signature that does not
  // verify is a mismatch, and the catalogue is named. Bytes that are not a DER signature are
  // signature_malformed, and the signature file is named.
  case platform::SignatureCheck::mismatch:
    return IsDerEcdsaSignature(signature)
               ? Refused(SignatureCase::mismatch, kCataloguePath, 0)
               : Refused(SignatureCase::signature_malformed, kCatalogueSignaturePath, 0);
  case platform::SignatureCheck::failed:
    return Refused(SignatureCase::system_failure, kCataloguePath, 0);
  }
  // Only a verified check reaches this point; every other result has already returned.
  SignatureFinding finding;
  finding.result = PackageSignature::verified;
  // The table takes ownership of the catalogue bytes, replacing any bytes an earlier verification
  // left there.
  table.verified = std::make_unique<const std::string>(std::move(catalogue));
  return finding;
}
