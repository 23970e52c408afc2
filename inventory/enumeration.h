// Which adapters the program works on, and the two adapter tables.
#pragma once

// Builds nic_lib_table and adapter_count from the library's adapters that
// are supported, ready and known to the package catalogue. Failures set
// RUN_ERRORS; callers look at adapter_count and RUN_ERRORS.
void EnumerateAdapters();

// Builds nic_table from nic_lib_table with the installed versions of every
// adapter. Callers test RUN_ERRORS afterwards.
void BuildAdapterTable();
