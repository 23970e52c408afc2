/*
 * Accessors that find one component's values inside an adapter's records. Installed numbers are
 * indexed through InstalledSlot, so the boot agents read and write the option ROM's numbers. The
 * selected version and the image path are indexed by the component's code. The const and non-const
 * overloads return the same element.
 */
#include "adapters/firmware_components.h"

uint32_t VersionParts(const Component &component, const NicEntry &entry) {
  // Only the legacy family (type 2) uses legacy_parts; both multi-function families, and any other
  // type, get multi_function_parts.
  return entry.nic_type == NIC_TYPE_LEGACY ? component.legacy_parts
                                           : component.multi_function_parts;
}

void InstalledVersion(const Component &component, const NicEntry &entry, uint32_t (&out)[3]) {
  const uint32_t *installed = entry.installed[InstalledSlot(component)];
  for (uint32_t i = 0; i < 3; ++i) {
    // Parts past installed_parts read as 0, whatever the slot holds: with installed_parts 2 and
    // stored {7, 3, 9}, out is {7, 3, 0}.
    out[i] = i < component.installed_parts ? installed[i] : 0;
  }
}

uint32_t *InstalledNumbers(const Component &component, NicEntry &entry) {
  return entry.installed[InstalledSlot(component)];
}

uint32_t *SelectedVersion(const Component &component, UpgradeSelection &selection) {
  return selection.image_version[component.code];
}

const uint32_t *SelectedVersion(const Component &component, const UpgradeSelection &selection) {
  return selection.image_version[component.code];
}

char (&ImagePath(const Component &component, UpgradeSelection &selection))[kImagePathSize] {
  return selection.image_file[component.code];
}

const char *ImagePath(const Component &component, const UpgradeSelection &selection) {
  return selection.image_file[component.code];
}
