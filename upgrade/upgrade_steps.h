// The upgrade pass for one adapter: writing what the selection confirmed,
// and the check after writing.
#pragma once

// Runs the upgrade steps of the adapter at `current_adapter`, in their order.
void UpgradeAdapter();

// The read-back check of an adapter with a write-protect jumper.
void VerifyUpgrade();
