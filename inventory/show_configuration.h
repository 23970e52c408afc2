// The -c screen.
#pragma once

#include "runstate/adapter_table.h"

// The display mode (-c); returns the exit code.
int ShowConfiguration();

// Looks the entry's identity up in the catalogue and prints its block: the
// installed versions beside the package's when the catalogue lists it, the
// installed versions alone when not.
void ShowAdapterBlock(const NicEntry &entry);
