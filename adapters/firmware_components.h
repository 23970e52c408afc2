// The accessors that read a component's values from the adapter's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "components/components.h"

// Parts of the version compared and shown for this adapter's family.
uint32_t VersionParts(const Component &component, const NicEntry &entry);

// The installed version's numbers (a missing part reads 0).
void InstalledVersion(const Component &component, const NicEntry &entry, uint32_t (&out)[3]);

// The entry's numbers of the installed version, to be filled (the boot
// agents share the option ROM's).
uint32_t *InstalledNumbers(const Component &component, NicEntry &entry);

// The selected version's numbers, to be filled by the selection.
uint32_t *SelectedVersion(const Component &component, UpgradeSelection &selection);
const uint32_t *SelectedVersion(const Component &component, const UpgradeSelection &selection);

// The selected image's path.
char (&ImagePath(const Component &component, UpgradeSelection &selection))[kImagePathSize];
const char *ImagePath(const Component &component, const UpgradeSelection &selection);
