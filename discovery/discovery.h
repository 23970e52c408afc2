// The deployment manager's modes: the discovery report (/d) and the update
// it drives (/u).
#pragma once

#include "run/run.h"

// Each returns the process exit code.
int RunDiscovery(Run &run);
int ReadDiscoveryReport(Run &run);
