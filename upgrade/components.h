// What the upgrade alone needs beside the component table
// (adapters/firmware_components.h): the choices that depend on the adapter.
#pragma once

#include "adapters/adapter_table.h"
#include "adapters/firmware_components.h"

// The flash tool's option word for writing `component` to this adapter.
const char *FlashOption(const Component &component, const NicEntry &entry);

// The boot code image folder of the adapter's model.
const char *BootCodeFolder(const NicEntry &entry);
