// Model identities: every PCI identity the program treats specially.
#pragma once

#include <cstdint>

struct NicEntry;

struct ModelIdentities {
  uint16_t maker_vendor_id;
  uint16_t oem_subsys_vendor_id;
  uint16_t excluded_device_id;
  // write-protect-jumper models: maker:jumper_device with oem:either subsystem device
  uint16_t jumper_device_id;
  uint16_t jumper_subsys_devices[2];
  // boot code written with -mfw1
  uint16_t mfw_bootcode_device_id;
  uint16_t mfw_bootcode_subsys_devices[3];
  // 2.5G models: maker:device with oem:either subsystem device
  uint16_t g2p5_device_id;
  uint16_t g2p5_subsys_devices[2];
  // gen2 models: by subsystem device alone
  uint16_t gen2_subsys_devices[2];
  // family-4 device ids whose record carries a separate iSCSI version
  uint16_t mf4_iscsi_device_ids[2];
  // OEM models whose option ROM version comes from the library's text
  uint16_t rom_text_device_id;
  uint16_t rom_text_subsys_devices[3];
};

extern const ModelIdentities kModels;

// Device id texts whose iSCSI image has its own slot.
extern const char *const ISCSI_OWN_SLOT_DEVICES[3];

bool IsJumperModel(const NicEntry &entry);
bool IsMfwBootcodeModel(const NicEntry &entry);
bool Is2p5gModel(const NicEntry &entry);
bool IsGen2Model(const NicEntry &entry);
bool HasSeparateIscsiRecord(uint32_t device_id);
bool IsRomTextModel(uint32_t device_id, uint32_t subsys_device_id);
