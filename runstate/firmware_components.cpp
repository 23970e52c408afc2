#include "runstate/firmware_components.h"

std::span<const Component> Components() { return kComponents; }

const Component *ComponentFor(FwComponent code) {
  return code < kComponentCount ? &Row(code) : nullptr;
}

std::size_t ComponentIndex(const Component &component) {
  return static_cast<std::size_t>(&component - kComponents);
}

std::size_t ComponentIndex(FwComponent code) { return ComponentIndex(*ComponentFor(code)); }

uint32_t VersionParts(const Component &component, const NicEntry &entry) {
  return entry.nic_type == NIC_TYPE_LEGACY ? component.legacy_parts
                                           : component.multi_function_parts;
}

uint32_t InstalledParts(const Component &component) { return component.installed_parts; }

void InstalledVersion(const Component &component, const NicEntry &entry, uint32_t (&out)[3]) {
  const uint32_t *installed = entry.installed[InstalledSlot(component)];
  for (uint32_t i = 0; i < 3; ++i) {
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
