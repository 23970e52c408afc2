// Names of the backup files the flash tool writes before each component
// write: the adapter's MAC, the boot code version and one installed
// component's version.
#pragma once

#include <functional>
#include <string>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "run/run.h"

// Full path in `folder` (ending with its separator) of the backup taken
// before writing `component` to the adapter of `entry`.
std::string BackupFileName(const std::string &folder, const NicEntry &entry,
                           const UpgradeSelection &selection, FwComponent component);

// `name` itself when `taken` does not hold it; otherwise the same name with
// "-2", "-3" and so on put before its ".bin" (or at its end), the first that
// `taken` does not hold.
std::string FirstFreeName(const std::string &name,
                          const std::function<bool(const std::string &)> &taken);

// The backup file of this write: BackupFileName, made free of the names
// earlier writes of `run` were given and of what its backup folder holds
// already (any entry, a link included, dangling or not), so that no backup
// is ever written over, nor through a link. The name is then the run's. Restore tells backups apart
// by their contents, never by name.
std::string TakeBackupFileName(Run &run, const NicEntry &entry, const UpgradeSelection &selection,
                               FwComponent component);
