#include "upgrade/upgrade_steps.h"

// Writing comes with the flash tool runs; until then the pass writes nothing.
void UpgradeAdapter() {}

void VerifyUpgrade() {}
