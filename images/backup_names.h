// Names of the backup files the flash tool writes before each component
// write: the adapter's MAC, the boot code version and one installed
// component's version.
#pragma once

#include <string>

#include "runstate/adapter_table.h"
#include "runstate/upgrade_selection.h"

// Full path in the backup folder of the backup taken before writing
// `component` to the adapter of `entry`.
std::string BackupFileName(const NicEntry &entry, const UpgradeSelection &selection,
                           FwComponent component);
