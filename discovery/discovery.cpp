#include "discovery/discovery.h"

// Not built yet: ends with exit code 3 and does nothing else.
int ReadDiscoveryReport() { return 3; }
