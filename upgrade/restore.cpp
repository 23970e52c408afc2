#include "upgrade/restore.h"

// Backups are not offered yet: nothing is chosen, nothing restored.
void SelectRestore() {}

void Do_Restore() {}
