// Restore of a legacy adapter's memory from a backup the flash tool saved
// before an earlier write.
#pragma once

#include <cstddef>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "upgrade/descriptions.h"
#include "upgrade/prompt.h"

enum class RestoreChoice {
  offered,        // the backups were offered; RESTORE_CHOSEN marks one accepted
  not_restorable, // the adapter cannot be restored
  no_listing,     // the backup folder cannot be listed
  no_backups,     // the backup folder holds no file at all: the run ends with exit code 2
};

// Offers `adapter` the backups of the run's backup folder in listing order
// and marks the first one accepted (RESTORE_CHOSEN).
RestoreChoice SelectRestore(Run &run, Adapter &adapter);

// Compares the backup described by `selection` with what is installed and
// asks.
Answer Is_Restore_Needed(Run &run, const NicEntry &entry, const UpgradeSelection &selection);

// The change a restore makes, e.g. "Boot Code 3.20 to 3.26 and PXE ...".
void DescRestore(const NicEntry &entry, const UpgradeSelection &selection, char *out,
                 std::size_t size);

// Restores the chosen backup of `adapter`; 0 when none is chosen or it was
// written, 1 when the library's MAC is unusable or the tool failed. `verify_due` tells whether the
// read-back check of a write-protect-jumper model is due.
int Do_Restore(UpgradeContext &upgrade, Adapter &adapter, bool &verify_due);
