// The -c screen. ShowConfiguration itself is declared with the other modes.
#pragma once

#include "inventory/adapter_table.h"

// Looks the entry's identity up in the catalogue and prints its block: the
// installed versions beside the package's when the catalogue lists it, the
// installed versions alone when not.
void ShowAdapterBlock(const NicEntry &entry);
