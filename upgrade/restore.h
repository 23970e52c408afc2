// Restore of a legacy adapter's memory from a backup the flash tool saved
// before an earlier write.
#pragma once

#include <cstddef>

#include "runstate/adapter_table.h"
#include "runstate/upgrade_selection.h"
#include "upgrade/prompt.h"

// Offers the adapter at `current_adapter` its backups in listing order and
// marks the first one accepted (RESTORE_CHOSEN). 2 when the adapter cannot
// be restored, 1 when the backup folder cannot be listed, else 0. A backup
// folder without a single file ends the process with exit code 2.
int SelectRestore();

// Compares the backup described by `selection` with what is installed and
// asks.
Answer Is_Restore_Needed(const NicEntry &entry, const UpgradeSelection &selection);

// The change a restore makes, e.g. "Boot Code 3.20 to 3.26 and PXE ...".
void DescRestore(const NicEntry &entry, const UpgradeSelection &selection, char *out,
                 std::size_t size);

// Restores the chosen backup of the adapter at `current_adapter`; 0, or 1
// when the tool reported a failure.
int Do_Restore();
