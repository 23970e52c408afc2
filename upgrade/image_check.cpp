#include "upgrade/image_check.h"

#include <algorithm>

#include "catalogue/image_hashes.h"
#include "catalogue/package_catalogue.h"
#include "platform/sha256.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"

namespace {

struct HashAttribute {
  FwComponent code;
  const char *attribute;
};

// The boot agent and the separate iSCSI image share the iSCSI file, and so
// its hash.
constexpr HashAttribute kHashAttributes[] = {
    {FW_BOOTCODE, "bcSha256"}, {FW_PXE, "pxeSha256"},          {FW_CLP, "clpSha256"},
    {FW_IPMI, "ipmiSha256"},   {FW_ISCSI_BOOT, "iscsiSha256"}, {FW_ISCSI, "iscsiSha256"},
    {FW_NCSI, "ncsiSha256"},   {FW_UMP, "umpSha256"},
};

} // namespace

const char *ImageHashAttribute(FwComponent code) {
  for (const HashAttribute &row : kHashAttributes) {
    if (row.code == code) {
      return row.attribute;
    }
  }
  return nullptr;
}

std::string ImagePathPassed(const Component &component, const NicEntry &entry,
                            const UpgradeSelection &selection) {
  std::string path = selection.*component.path;
  // marnel is given its paths with forward slashes.
  if (entry.nic_type == NIC_TYPE_MF4 || entry.nic_type == NIC_TYPE_MF5) {
    std::replace(path.begin(), path.end(), '\\', '/');
  }
  return path;
}

bool ImageMatchesPackage(const Component &component, const NicEntry &entry,
                         const UpgradeSelection &selection) {
  const char *attribute = ImageHashAttribute(component.code);
  if (attribute == nullptr) {
    return true;
  }
  const std::string key =
      PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id, entry.subsys_device_id);
  platform::Sha256Digest expected{};
  const ImageHash hash = ReadImageHash(key, attribute, expected);
  if (hash == ImageHash::absent) {
    return true;
  }
  const std::string path = ImagePathPassed(component, entry, selection);
  platform::Sha256Digest actual{};
  if (hash == ImageHash::present && platform::Sha256File(path, actual) && actual == expected) {
    return true;
  }
  Output(CLR_ERROR,
         "ERROR: Image file %s does not match its SHA-256 in the package - not written!\n",
         path.c_str());
  RunFlags |= RUN_ERRORS;
  return false;
}
