#include "discovery/discovery.h"

// Not built yet: each ends with exit code 3 and does nothing else.
int RunDiscovery() { return 3; }
int ReadDiscoveryReport() { return 3; }
