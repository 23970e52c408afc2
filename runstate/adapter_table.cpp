/*
 * Defines the run-wide adapter tables and counters, which start empty or zero.
 */
#include "runstate/adapter_table.h"

std::vector<NicLibRecord> nic_lib_table;
std::vector<NicEntry> nic_table;
uint32_t adapter_count = 0;
uint32_t current_adapter = 0;
