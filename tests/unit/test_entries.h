// Adapter entries for the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "adapters/adapter_table.h"

// Sets the installed version of `slot` (a component's place) from its parts,
// major first; the parts not given stay as they are, and parts past the
// third are left out.
inline void SetInstalled(NicEntry &entry, FwComponent slot, std::initializer_list<uint32_t> parts) {
  std::size_t i = 0;
  for (const uint32_t part : parts) {
    if (i == std::size(entry.installed[slot])) {
      break;
    }
    entry.installed[slot][i++] = part;
  }
}
