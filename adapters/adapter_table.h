// An adapter as the run holds it: what the library said about it
// (NicLibRecord), the program's own view of it (NicEntry) and what the run
// decided for it (UpgradeSelection).
#pragma once

#include <cstdint>
#include <vector>

#include "adapters/upgrade_selection.h"
#include "components/component_table.h"
#include "zorvi/library_records.h"

// NicEntry::flags: the components installed (NIC_HAS_, each row's nic_bit)
// and this.
enum : uint32_t {
  NIC_ANNOUNCED = 0x4,
};

enum : uint32_t {
  NIC_TYPE_LEGACY = 2,
  NIC_TYPE_MF4 = 4,
  NIC_TYPE_MF5 = 5,
};

// The two multi-function families (4 and 5).
constexpr bool IsMultiFunction(uint32_t nic_type) {
  return nic_type == NIC_TYPE_MF4 || nic_type == NIC_TYPE_MF5;
}

struct NicEntry {
  uint32_t flags;
  uint8_t nic_type;
  char product_name[80];
  char model_name[80];
  char interface_name[80];
  char ipmi_state[260];
  uint16_t device_id;
  uint16_t subsys_device_id;
  uint16_t vendor_id;
  uint16_t subsys_vendor_id;
  uint32_t bus_number, device_number, function_number, slot_number;
  char mac_address[13];
  char os_mac_address[13];
  // The installed versions, in each component's InstalledSlot: the boot
  // agents share the option ROM's, in PXE's place (CLP's and the iSCSI boot
  // agent's stay unused).
  uint32_t installed[kComponentCount][3];
};

// One adapter of a mode's list. A mode that builds no library records (the
// report's update) leaves `lib` zero-filled.
struct Adapter {
  NicLibRecord lib{};
  NicEntry entry{};
  UpgradeSelection selection{};
};

// The adapters a mode works on, in the library's (or the report's) order.
using AdapterList = std::vector<Adapter>;
