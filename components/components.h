// The firmware component table's rows, found by code or place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "components/component_table.h"

// In selection order: boot code, PXE, IPMI, UMP, CLP, iSCSI boot agent,
// NCSI, separate iSCSI.
std::span<const Component> Components();
// The component of that code; nullptr for a configuration code.
const Component *ComponentFor(FwComponent code);
// The row's place in Components(), for the values kept per component.
std::size_t ComponentIndex(const Component &component);
std::size_t ComponentIndex(FwComponent code);

// Parts of the installed version the entry holds (IPMI has no build).
uint32_t InstalledParts(const Component &component);
