// Modes not built yet: each ends with exit code 3 and does nothing else.
#include "shell/modes.h"

int RunDiscovery() { return 3; }
int ReadDiscoveryReport() { return 3; }
int Do_Upgrade() { return 3; }
