/*
 * Checks an image file against the SHA-256 in its adapter's package row before the image is used.
 * A missing row or an absent hash lets the image through. Otherwise the file, at the path the
 * flash tool would get, must hash to the expected digest.
 */
#include "upgrade/image_check.h"

#include "catalogue/image_hashes.h"
#include "catalogue/package_catalogue.h"
#include "encoding/shown_text.h"
#include "output/output.h"
#include "platform/sha256.h"
#include "upgrade/flash_command.h"

bool ImageMatchesPackage(Run &run, const Component &component, const NicEntry &entry,
                         const UpgradeSelection &selection) {
  // The catalogue row is looked up by the adapter's four PCI identifiers joined into one key.
  const std::string key =
      PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id, entry.subsys_device_id);
  FwPackageRecord row;
  if (!FindPackageRow(run.catalogue, key, row)) {
    return true;
  }
  platform::Sha256Digest expected{};
  const ImageHash hash = ReadImageHash(row.Hash(component), expected);
  if (hash == ImageHash::absent) {
    return true;
  }
  const std::string path = FlashImagePath(component, entry, selection);
  platform::Sha256Digest actual{};
  // Any hash result other than present fails here, as do a file Sha256File cannot read and a
  // digest that differs.
  if (hash == ImageHash::present && platform::Sha256File(path, actual) && actual == expected) {
    return true;
  }
  Output(run.output, MSG_ERROR,
         "ERROR: Image file %s does not match its SHA-256 in the package - not written!\n",
         ShownText(path).c_str());
  run.outcome.Add(RUN_ERRORS);
  return false;
}
