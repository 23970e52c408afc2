// What the run decided for one adapter (part of its Adapter record).
// Selection, upgrade steps, restore and the report reader share it.
#pragma once

#include <cstddef>
#include <cstdint>

// sel_flags: image chosen (SEL_), confirmed (UPG_), forced (FORCE_). UMP and
// CLP swap places between the first group and the other two.
enum : uint32_t {
  SEL_BOOTCODE = 0x1,
  SEL_PXE = 0x2,
  SEL_IPMI = 0x4,
  SEL_UMP = 0x8,
  SEL_CLP = 0x10,
  SEL_ISCSI_BOOT = 0x20,
  SEL_ISCSI = 0x40,
  SEL_NCSI = 0x80,
  UPG_BOOTCODE = 0x100,
  UPG_PXE = 0x200,
  UPG_IPMI = 0x400,
  UPG_CLP = 0x800,
  UPG_UMP = 0x1000,
  UPG_ISCSI_BOOT = 0x2000,
  UPG_ISCSI = 0x4000,
  UPG_NCSI = 0x8000,
  FORCE_BOOTCODE = 0x10000,
  FORCE_PXE = 0x20000,
  FORCE_IPMI = 0x40000,
  FORCE_CLP = 0x80000,
  FORCE_UMP = 0x100000,
  FORCE_ISCSI_BOOT = 0x200000,
  FORCE_ISCSI = 0x400000,
  FORCE_NCSI = 0x800000,
  RESTORE_CHOSEN = 0x1000000,
};

// One component, as backup names, descriptions and command lines know it:
// each equals the component's SEL_ bit. The two configuration codes name no
// component.
enum FwComponent : uint32_t {
  FW_BOOTCODE = SEL_BOOTCODE,
  FW_PXE = SEL_PXE,
  FW_IPMI = SEL_IPMI,
  FW_UMP = SEL_UMP,
  FW_CLP = SEL_CLP,
  FW_ISCSI_BOOT = SEL_ISCSI_BOOT,
  FW_ISCSI = SEL_ISCSI,
  FW_NCSI = SEL_NCSI,
  FW_CFG_2P5G = 0x2000000,
  FW_CFG_GEN2 = 0x4000000,
};

// Paths hold 260 characters with their terminator.
constexpr std::size_t kImagePathSize = 260;

struct UpgradeSelection {
  uint32_t sel_flags;
  char bootcode_file[kImagePathSize];
  char pxe_file[kImagePathSize];
  char ump_file[kImagePathSize];
  char ipmi_file[kImagePathSize];
  char clp_file[kImagePathSize];
  // Both the iSCSI boot agent and the separate iSCSI image: never both apply.
  char iscsi_file[kImagePathSize];
  char ncsi_file[kImagePathSize];
  // Restore only: the full path of the backup examined or chosen.
  char restore_file[kImagePathSize];
  uint32_t bootcode_ver[3];
  // Restore only: the identity read from the backup image.
  uint16_t image_device_id;
  uint16_t image_subsys_device_id;
  uint16_t image_vendor_id;
  uint16_t image_subsys_vendor_id;
  char image_mac[13];
  uint32_t pxe_ver[3];
  uint32_t ipmi_ver[2];
  uint32_t ump_ver[3];
  uint32_t clp_ver[3];
  uint32_t iscsi_ver[3];
  uint32_t ncsi_ver[3];
};
