// The -c screen.
#pragma once

#include "adapters/adapter_table.h"
#include "catalogue/package_catalogue.h"
#include "run/run.h"

// The display mode (-c); returns the exit code.
int ShowConfiguration(Run &run);

// Looks the entry's identity up in the catalogue and prints its block: the
// installed versions beside the package's when the catalogue lists it, the
// installed versions alone when not.
void ShowAdapterBlock(Run &run, CatalogueTable &catalogue, const NicEntry &entry);
