// An adapter as the run holds it: what the library said about it
// (NicLibRecord), the program's own view of it (NicEntry) and what the run
// decided for it (UpgradeSelection).
#pragma once

#include <cstdint>
#include <vector>

#include "runstate/component_table.h"
#include "runstate/upgrade_selection.h"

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

// Library record sizes and versions.
constexpr uint32_t kNicInfoSize = 1288, kNicInfoVersion = 16;
constexpr uint32_t kPciInfoSize = 306, kPciInfoVersion = 17;
constexpr uint32_t kFwInfoT4Size = 604, kFwInfoT5Size = 780, kFwInfoMfVersion = 7;
constexpr uint32_t kFwInfoT2Size = 688, kFwInfoT2Version = 9;
constexpr uint32_t kAsfTableSize = 1604, kAsfTableVersion = 8;

// Byte offsets of the NicInfoRecord fields the program reads.
enum NicInfoOffset : uint32_t {
  NIC_INFO_VERSION = 0,
  NIC_INFO_ATTRIBUTES = 4,
  NIC_INFO_TYPE = 8,
  NIC_INFO_HANDLE = 12,
  NIC_INFO_DESCRIPTION = 16, // char[80]
  NIC_INFO_PRODUCT = 180,    // char[80]
  NIC_INFO_READY = 324,
  NIC_INFO_OS_MAC = 328, // char[13]
  NIC_INFO_MAC = 348,    // char[13]
  NIC_INFO_VENDOR = 428,
  NIC_INFO_DEVICE = 432,
  NIC_INFO_SUBSYS_VENDOR = 436,
  NIC_INFO_SUBSYS_DEVICE = 440,
  NIC_INFO_BUS = 528,
  NIC_INFO_DEVNUM = 532,
  NIC_INFO_FUNCTION = 536,
  NIC_INFO_SLOT = 540,
  NIC_INFO_CHIP_REV = 564,
  NIC_INFO_ASIC_REV = 580,
};

struct NicLibRecord {
  uint8_t pci_info[kPciInfoSize];
  uint8_t nic_info[kNicInfoSize];
  uint32_t nvram_cache_tag;
  uint8_t nvram_header[512];
  uint32_t diag_open;
  uint32_t nvram_size;
  uint32_t nvram_reread;
  char display_name[260];
  uint32_t nvram_flags;
};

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
