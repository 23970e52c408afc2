// The upgrade mode, with its check-only and restore forms.
#pragma once

#include "runstate/run.h"

// Returns the process exit code.
int Do_Upgrade(Run &run);

// Takes the system-wide lock of the modes that write firmware; false, after
// saying so, when another copy holds it or it cannot be made.
bool TakeFirmwareWriterLock(Run &run);
