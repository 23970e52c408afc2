// The management library's records as the program keeps them: their sizes
// and versions, the offsets of the fields it reads, and what it keeps of an
// adapter between calls.
#pragma once

#include <cstdint>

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
