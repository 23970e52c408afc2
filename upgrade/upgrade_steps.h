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
