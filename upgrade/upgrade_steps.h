// The upgrade pass for one adapter: writing what the selection confirmed,
// and the check after writing.
#pragma once

#include <string>

#include "adapters/adapter_table.h"
#include "output/events.h"
#include "run/run.h"
#include "upgrade/components.h"
#include "upgrade/descriptions.h"

// Writes `component` to `adapter` when it was confirmed: notice, Selecting
// and Upgrading lines, backup name, command line, the tool's run and its
// outcome. True when the write calls for the read-back check of a
// write-protect-jumper model.
bool UpgradeComponent(UpgradeContext &upgrade, const Component &component, Adapter &adapter);

// A `refused` decision for each component confirmed for `adapter`, which
// is not written after all, for `reason`.
void TellRefused(Run &run, Adapter &adapter, const std::string &reason);

// Runs the upgrade steps of `adapter`, in their order. An adapter whose MAC
// cannot go into a command line is never written. True when the read-back
// check is due.
bool UpgradeAdapter(UpgradeContext &upgrade, Adapter &adapter);

// The read-back check of an adapter with a write-protect jumper.
void VerifyUpgrade(Run &run, Adapter &adapter);

// The two halves of that check, for a mode that finds the adapter's library
// record by other means. The re-read reads, through the run's library, the
// memory of the adapter whose library record is `lib` and puts the installed
// versions into `entry`; a failure is logged.
enum ReReadOutcome { REREAD_DONE, REREAD_NO_ACCESS, REREAD_FAILED };
ReReadOutcome ReReadInstalledVersions(Run &run, NicLibRecord &lib, NicEntry &entry);

// The decision on the versions read back: the error lines and RUN_ERRORS, or
// the reminder to put the jumper back.
void ReportJumperCheck(Run &run, const NicEntry &entry, const UpgradeSelection &selection);

// The `verify` events of that check: the boot code and the option ROM
// expected against those read back, for each the check compares; with
// `read_back` false, a check that could not be made (nothing read back).
void TellReadBack(Run &run, Adapter &adapter, bool read_back = true);
