#include "catalogue/package_signature.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "catalogue/package_catalogue.h"
#include "platform/files.h"
#include "platform/sha256.h"

const char *const kCatalogueSignaturePath = "./nic_fw/NICFWData.xml.sig";

namespace {

// Far beyond what a PEM key or a DER signature needs, so that a wrong file
// named by mistake is not read whole.
constexpr uint64_t kKeyLimit = 64 * 1024;
constexpr uint64_t kSignatureLimit = 4 * 1024;

// The whole of a regular file of at most `limit` bytes.
bool ReadWholeFile(const std::string &path, uint64_t limit, platform::Sharing sharing,
                   std::string &bytes) {
  unsigned long error = 0;
  platform::InputFile *file = platform::OpenForReading(path, error, sharing);
  if (file == nullptr) {
    return false;
  }
  uint64_t size = 0;
  bool read = platform::FileSize(file, size, error) && size <= limit;
  if (read) {
    bytes.resize(static_cast<std::size_t>(size));
    read = size == 0 || platform::ReadExactly(file, bytes.data(), bytes.size(), error);
  }
  platform::Close(file);
  return read;
}

} // namespace

PackageSignature VerifyPackageSignature(CatalogueTable &table) {
  const char *key_path = std::getenv("QUORLIN_PACKAGE_KEY");
  if (key_path == nullptr) {
    return PackageSignature::not_required;
  }
  // A key that is set but empty names no file: it is refused, not ignored.
  std::string key, signature, catalogue;
  if (!ReadWholeFile(key_path, kKeyLimit, platform::Sharing::readers, key) ||
      !ReadWholeFile(kCatalogueSignaturePath, kSignatureLimit, platform::Sharing::readers,
                     signature) ||
      !ReadWholeFile(kCataloguePath, SIZE_MAX - 1, platform::Sharing::readers_and_writers,
                     catalogue) ||
      !platform::VerifyEcdsaP256Sha256(key, catalogue.data(), catalogue.size(), signature)) {
    return PackageSignature::refused;
  }
  table.verified = std::make_unique<const std::string>(std::move(catalogue));
  return PackageSignature::verified;
}
