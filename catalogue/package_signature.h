// Signed packages: with the setting QUORLIN_PACKAGE_KEY naming a public key
// file, the catalogue must come with a detached signature beside it, and is
// then parsed from the very bytes whose signature was verified.
#pragma once

#include <string>

extern const char *const kCatalogueSignaturePath; // "./nic_fw/NICFWData.xml.sig"

enum class PackageSignature {
  not_required, // no key is set: the catalogue is read as it always was
  verified,
  refused, // no signature, an unreadable file or key, or one that does not verify
};

struct CatalogueTable;

// Reads the key, the signature and the catalogue once each, and verifies.
// On success the catalogue's bytes are kept in `table` (its `verified`) for
// it to be parsed from.
PackageSignature VerifyPackageSignature(CatalogueTable &table);
