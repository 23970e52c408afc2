#include "upgrade/upgrade_run.h"

// Not built yet: ends with exit code 3 and does nothing else.
int Do_Upgrade() { return 3; }
