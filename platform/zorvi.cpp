#include "platform/zorvi.h"

ZorviApi zorvi{};

const char *ZorviClientKey() { return "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B34}"; }

// Placeholder until the loader lands.
int LoadManagementLibrary() { return zorvi.ZorviGetVersion != nullptr ? 0 : 3; }
