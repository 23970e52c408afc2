// Signed packages: with the setting QUORLIN_PACKAGE_KEY naming a public key
// file, the catalogue must come with a detached signature beside it, and is
// then parsed from the very bytes whose signature was verified.
#pragma once

#include <optional>
#include <string>

extern const char *const kCatalogueSignaturePath; // "./nic_fw/NICFWData.xml.sig"

enum class PackageSignature {
  not_required, // no key is set: the catalogue is read as it always was
  verified,
  refused, // no signature, an unreadable file or key, or one that does not verify
};

// Why a signature was refused; named once in kSignatureCases.
enum class SignatureCase {
  none,
  key_unreadable,
  key_too_large,
  key_malformed,
  key_not_p256,
  signature_missing,
  signature_unreadable,
  signature_too_large,
  signature_malformed,
  catalogue_unreadable,
  mismatch,
  system_failure,
};

struct SignatureCaseText {
  SignatureCase refusal;
  const char *word; // the run's recorded detail
  const char *what; // for the log
};

// Every case with its word and its words for the log.
extern const SignatureCaseText kSignatureCases[11];

const SignatureCaseText &SignatureCaseOf(SignatureCase refusal);

// What the check found: for a refusal, its case, the file it concerns and
// the system's error number (0: none).
struct SignatureFinding {
  PackageSignature result = PackageSignature::not_required;
  SignatureCase refusal = SignatureCase::none;
  std::string file;
  unsigned long error = 0;
};

// True for bytes in the shape of a DER ECDSA signature: SEQUENCE { INTEGER
// r, INTEGER s }, each positive, of at most 32 bytes, in the shortest form,
// and nothing after.
bool IsDerEcdsaSignature(const std::string &der);

struct CatalogueTable;

// Reads the key `key_path` names (the setting's value; none: not required),
// the signature and the catalogue once each, and verifies. On success the
// catalogue's bytes are kept in `table` (its `verified`) for it to be parsed
// from.
SignatureFinding VerifyPackageSignature(CatalogueTable &table,
                                        const std::optional<std::string> &key_path);
