// The upgrade mode, with its check-only and restore forms.
#pragma once

#include "run/run.h"

// The summary line of a writing run that met errors.
inline constexpr char kCompletedWithErrors[] = "\nNIC firmware update completed with errors. \n";

// Returns the process exit code.
int Do_Upgrade(Run &run);

// Prints the run's summary line, ends its events and returns its exit code.
// Without `tell_nothing_selected` a run that selected nothing ends silently.
int Summarise(Run &run, bool tell_nothing_selected = true);

// Takes the system-wide lock of the modes that write firmware; false, after
// saying so, when another copy holds it or it cannot be made.
bool TakeFirmwareWriterLock(Run &run);
