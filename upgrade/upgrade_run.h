// The upgrade mode, with its check-only and restore forms.
#pragma once

// Returns the process exit code.
int Do_Upgrade();
