/*
 * Holds the fixed PCI identities in kModels and the predicates that test an adapter, or a bare id,
 * against them. Every list test is a linear scan through OneOf. The predicates check different
 * fields. The jumper and 2.5G tests need the maker vendor, the device, the OEM subsystem vendor
 * and a listed subsystem device. The bootcode and ROM-text tests check only the device and
 * subsystem device, and the gen2 test only the subsystem device.
 */
#include "adapters/models.h"

#include "adapters/adapter_table.h"

const ModelIdentities kModels = {
    .maker_vendor_id = 0x1F2B,
    .oem_subsys_vendor_id = 0x1E5A,
    .excluded_device_id = 0x7A0F,
    .jumper_device_id = 0x7A01,
    .jumper_subsys_devices = {0x0A11, 0x0A12},
    .mfw_bootcode_device_id = 0x7A24,
    .mfw_bootcode_subsys_devices = {0x0B21, 0x0B22, 0x0B23},
    .g2p5_device_id = 0x7A31,
    .g2p5_subsys_devices = {0x0C31, 0x0C32},
    .gen2_subsys_devices = {0x0D41, 0x0D42},
    .mf4_iscsi_device_ids = {0x7A51, 0x7A52},
    .rom_text_device_id = 0x7A05,
    .rom_text_subsys_devices = {0x0E01, 0x0E02, 0x0E03},
};

// Text form: 7A51 and 7A52 are the mf4_iscsi_device_ids written in hex, and 7A61 is added here
// only.
const char *const ISCSI_OWN_SLOT_DEVICES[3] = {"7A51", "7A52", "7A61"};

namespace {

// N is deduced from the array, so each list in kModels is scanned whole; value is 32-bit, so
// anything above 0xFFFF never matches.
template <std::size_t N> bool OneOf(uint32_t value, const uint16_t (&list)[N]) {
  for (uint16_t member : list) {
    if (value == member) {
      return true;
    }
  }
  return false;
}

} // namespace

bool IsJumperModel(const NicEntry &entry) {
  return entry.vendor_id == kModels.maker_vendor_id &&
         entry.device_id == kModels.jumper_device_id &&
         entry.subsys_vendor_id == kModels.oem_subsys_vendor_id &&
         OneOf(entry.subsys_device_id, kModels.jumper_subsys_devices);
}

bool IsMfwBootcodeModel(const NicEntry &entry) {
  return entry.device_id == kModels.mfw_bootcode_device_id &&
         OneOf(entry.subsys_device_id, kModels.mfw_bootcode_subsys_devices);
}

bool Is2p5gModel(const NicEntry &entry) {
  return entry.vendor_id == kModels.maker_vendor_id && entry.device_id == kModels.g2p5_device_id &&
         entry.subsys_vendor_id == kModels.oem_subsys_vendor_id &&
         OneOf(entry.subsys_device_id, kModels.g2p5_subsys_devices);
}

bool IsGen2Model(const NicEntry &entry) {
  // Vendor and device are not checked, so a listed subsystem device under any maker counts.
  return OneOf(entry.subsys_device_id, kModels.gen2_subsys_devices);
}

bool HasSeparateIscsiRecord(uint32_t device_id) {
  return OneOf(device_id, kModels.mf4_iscsi_device_ids);
}

// Takes bare ids rather than a NicEntry, so it can be called before an entry is filled.
bool IsRomTextModel(uint32_t device_id, uint32_t subsys_device_id) {
  return device_id == kModels.rom_text_device_id &&
         OneOf(subsys_device_id, kModels.rom_text_subsys_devices);
}
