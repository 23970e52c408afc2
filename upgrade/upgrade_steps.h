// The upgrade pass for one adapter: writing what the selection confirmed,
// and the check after writing.
#pragma once

#include "upgrade/components.h"

// Writes `component` to the adapter at `current_adapter` when it was
// confirmed: notice, Selecting and Upgrading lines, backup name, command
// line, the tool's run and its outcome.
void UpgradeComponent(const Component &component);

// Runs the upgrade steps of the adapter at `current_adapter`, in their order.
// An adapter whose MAC cannot go into a command line is never written.
void UpgradeAdapter();

// The read-back check of an adapter with a write-protect jumper.
void VerifyUpgrade();

// The two halves of that check, for a mode that finds the adapter's library
// record by other means. The re-read takes the record at `current_adapter`
// and puts the installed versions into `entry`; a failure is logged.
enum ReReadOutcome { REREAD_DONE, REREAD_NO_ACCESS, REREAD_FAILED };
ReReadOutcome ReReadInstalledVersions(NicEntry &entry);

// The decision on the versions read back: the error lines and RUN_ERRORS, or
// the reminder to put the jumper back.
void ReportJumperCheck(const NicEntry &entry, const UpgradeSelection &selection);
