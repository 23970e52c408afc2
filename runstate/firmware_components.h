// The firmware component table (runstate/component_table.h) with the
// accessors that read a component's values from the adapter's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runstate/adapter_table.h"
#include "runstate/component_table.h"
#include "runstate/upgrade_selection.h"

// In selection order: boot code, PXE, IPMI, UMP, CLP, iSCSI boot agent,
// NCSI, separate iSCSI.
std::span<const Component> Components();
// The component of that code; nullptr for a configuration code.
const Component *ComponentFor(FwComponent code);
// The row's place in Components(), for the values kept per component.
std::size_t ComponentIndex(const Component &component);
std::size_t ComponentIndex(FwComponent code);

// Parts of the version compared and shown for this adapter's family.
uint32_t VersionParts(const Component &component, const NicEntry &entry);

// Parts of the installed version the entry holds (IPMI has no build).
uint32_t InstalledParts(const Component &component);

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
