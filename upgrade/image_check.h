// The check of an image against the SHA-256 its package row carries, made
// before anything is written with it (and by check-only, before it
// recommends it).
#pragma once

#include <string>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "run/run.h"
#include "upgrade/components.h"

// True when the image may be written: the adapter's row in the run's
// catalogue carries no hash for it, or the file matches the hash. Otherwise
// the error line, RUN_ERRORS, and false: a file that does not match or
// cannot be read, or a hash that is not 64 hexadecimal digits.
bool ImageMatchesPackage(Run &run, const Component &component, const NicEntry &entry,
                         const UpgradeSelection &selection);
