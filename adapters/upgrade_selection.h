// What the run decided for one adapter (part of its Adapter record).
// Selection, upgrade steps, restore and the report reader share it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "components/component_table.h"

// sel_flags: each component's image chosen, confirmed and forced (SEL_,
// UPG_, FORCE_: its row's sel_bit, upg_bit, force_bit), and this.
enum : uint32_t {
  RESTORE_CHOSEN = 0x1000000,
};

// Paths hold 260 characters with their terminator.
constexpr std::size_t kImagePathSize = 260;

struct UpgradeSelection {
  uint32_t sel_flags;
  // Each component's chosen image and its version, in the component's
  // place (ImagePath, SelectedVersion).
  char image_file[kComponentCount][kImagePathSize];
  uint32_t image_version[kComponentCount][3];
  // Restore only: the full path of the backup examined or chosen.
  char restore_file[kImagePathSize];
  // Restore only: the identity read from the backup image.
  uint16_t image_device_id;
  uint16_t image_subsys_device_id;
  uint16_t image_vendor_id;
  uint16_t image_subsys_vendor_id;
  char image_mac[13];
};
