/*
 * Storage for the per-adapter upgrade decisions, starting empty.
 */
#include "runstate/upgrade_selection.h"

std::vector<UpgradeSelection> upgrade_selection;
