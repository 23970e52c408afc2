// Which adapters the program works on, and what is installed on each.
#pragma once

#include "adapters/adapter_table.h"
#include "catalogue/package_catalogue.h"
#include "run/run.h"

// Fills `adapters` with the library records of the run's library's adapters
// that are supported, ready (any, for a discovery run) and known to the
// run's package catalogue. False when the enumeration is incomplete or found
// none: a library call failed, an adapter had to be left out, or none is
// left.
bool EnumerateAdapters(Run &run, AdapterList &adapters);

// Fills each adapter's entry with its identity and installed versions. False
// when diagnostic access to a legacy adapter cannot be opened: the later
// adapters keep empty entries.
// The run hears of each adapter once it is read.
bool BuildAdapterTable(Run &run, AdapterList &adapters);
