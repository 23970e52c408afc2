// Installed versions of the two multi-function families, from the library's
// firmware-info record.
#pragma once

#include <cstdint>
#include <span>

// Fills the versions and component bits of nic_table[index] from its
// FwInfoT4 (family 4) or FwInfoT5 (family 5) record.
void ReadMultiFunctionVersions(uint32_t index, std::span<const uint8_t> fw_info);

// Family 4: finds the kind of option ROM image in the current adapter's
// memory directory and sets NIC_HAS_PXE, NIC_HAS_ISCSI_BOOT or NIC_HAS_CLP.
void ReadOptionRomKind();
