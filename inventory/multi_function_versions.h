// Installed versions of the two multi-function families, from the library's
// firmware-info record.
#pragma once

#include <cstdint>
#include <span>

#include "adapters/adapter_table.h"
#include "run/run.h"

// Fills the versions and component bits of the adapter's entry from its
// FwInfoT4 (family 4) or FwInfoT5 (family 5) record.
void ReadMultiFunctionVersions(Run &run, Adapter &adapter, std::span<const uint8_t> fw_info);

// Family 4: finds the kind of option ROM image in the adapter's memory
// directory and sets NIC_HAS_PXE, NIC_HAS_ISCSI_BOOT or NIC_HAS_CLP.
void ReadOptionRomKind(Run &run, Adapter &adapter);
