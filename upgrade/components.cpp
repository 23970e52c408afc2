#include "upgrade/components.h"

#include "runstate/models.h"

namespace {

constexpr const char *kHeading = "\nFound %s MAC: %-12s \n";
constexpr uint32_t kAnyAgent = NIC_HAS_PXE | NIC_HAS_CLP | NIC_HAS_ISCSI_BOOT;
constexpr const char *kNotice =
    "\nThe Firmware Upgrade will take several minutes.  Please be patient.\n";
constexpr const char *kNoticeCrLf =
    "\r\nThe Firmware Upgrade will take several minutes.  Please be patient\n";
constexpr const char *kSelecting = "\nSelecting %s MAC: %-12s \n";
constexpr const char *kSelectingCr = "\r\nSelecting %s MAC: %-12s \n";
constexpr const char *kSelectingCrLf = "\r\nSelecting %s MAC: %-12s \r\n";

const Component kComponents[] = {
    {
        .code = FW_BOOTCODE,
        .name = "BOOTCODE",
        .display = "Boot Code",
        .found_word = "Boot Code",
        .lookup_word = "firmware",
        .examining_end = "",
        .heading = kHeading,
        .gate_any = NIC_HAS_BOOTCODE,
        .version_item = &FwPackageRecord::bootcode,
        .file_item = &FwPackageRecord::bcFile,
        .folder = "nic_fw/bootcode/",
        .path = &UpgradeSelection::bootcode_file,
        .selected = [](const UpgradeSelection &s) -> const uint32_t * { return s.bootcode_ver; },
        .selected_parts = 3,
        .sel_bit = SEL_BOOTCODE,
        .upg_bit = UPG_BOOTCODE,
        .force_bit = FORCE_BOOTCODE,
        .installed = {&NicEntry::bootcode_major, &NicEntry::bootcode_minor,
                      &NicEntry::bootcode_build},
        .legacy_parts = 2,
        .multi_function_parts = 3,
        .typed_description = true,
        .description_needs_selection = true,
        .option = "-bc",
        .notice = kNotice,
        .selecting = kSelecting,
        .upgrading_end = "\n",
        .jumper_test = true,
    },
    {
        .code = FW_PXE,
        .name = "PXE",
        .display = "PXE",
        .found_word = "PXE",
        .lookup_word = "PXE",
        .examining_word = "PXE",
        .examining_end = "\n",
        .heading = kHeading,
        .gate_any = kAnyAgent,
        .silent_gate = NIC_HAS_PXE,
        .version_item = &FwPackageRecord::pxe,
        .file_item = &FwPackageRecord::pxeFile,
        .folder = "nic_fw/pxe/",
        .path = &UpgradeSelection::pxe_file,
        .selected = [](const UpgradeSelection &s) -> const uint32_t * { return s.pxe_ver; },
        .selected_parts = 3,
        .sel_bit = SEL_PXE,
        .upg_bit = UPG_PXE,
        .force_bit = FORCE_PXE,
        .installed = {&NicEntry::rom_major, &NicEntry::rom_minor, &NicEntry::rom_build},
        .legacy_parts = 3,
        .multi_function_parts = 3,
        .description_needs_selection = true,
        .own_kind = NIC_HAS_PXE,
        .replaces = NIC_HAS_CLP | NIC_HAS_ISCSI_BOOT,
        .option = "-mba",
        .notice = kNotice,
        .selecting = kSelecting,
        .upgrading_end = "\n",
        .jumper_test = true,
    },
    {
        .code = FW_IPMI,
        .name = "IPMI",
        .display = "IPMI",
        .found_word = "IPMI",
        .lookup_word = "IPMI",
        .examining_word = "IPMI",
        .examining_end = "\n",
        .heading = "\r\nFound %s MAC: %-12s \n",
        .gate_any = NIC_HAS_IPMI,
        .version_item = &FwPackageRecord::ipmi,
        .file_item = &FwPackageRecord::ipmiFile,
        .folder = "nic_fw/ipmi/",
        .path = &UpgradeSelection::ipmi_file,
        .selected = [](const UpgradeSelection &s) -> const uint32_t * { return s.ipmi_ver; },
        .selected_parts = 2,
        .sel_bit = SEL_IPMI,
        .upg_bit = UPG_IPMI,
        .force_bit = FORCE_IPMI,
        .installed = {&NicEntry::ipmi_major, &NicEntry::ipmi_minor, nullptr},
        .legacy_parts = 2,
        .multi_function_parts = 2,
        .description_needs_selection = true,
        .option = "-ipmi",
        .notice = kNoticeCrLf,
        .selecting = kSelectingCr,
        .upgrading_end = "\n",
        .jumper_test = true,
    },
    {
        .code = FW_UMP,
        .name = "UMP",
        .display = "UMP",
        .found_word = "UMP",
        .lookup_word = "UMP",
        .examining_word = "UMP",
        .examining_end = "\r\n",
        .heading = kHeading,
        .gate_any = NIC_HAS_UMP,
        .version_item = &FwPackageRecord::ump,
        .file_item = &FwPackageRecord::umpFile,
        .folder = "nic_fw/ump/",
        .path = &UpgradeSelection::ump_file,
        .selected = [](const UpgradeSelection &s) -> const uint32_t * { return s.ump_ver; },
        .selected_parts = 3,
        .sel_bit = SEL_UMP,
        .upg_bit = UPG_UMP,
        .force_bit = FORCE_UMP,
        .installed = {&NicEntry::ump_major, &NicEntry::ump_minor, &NicEntry::ump_build},
        .legacy_parts = 2,
        .multi_function_parts = 3,
        .typed_description = true,
        .description_needs_selection = true,
        .option = "-ump",
        .notice = kNoticeCrLf,
        .notice_logged = true,
        .selecting = kSelectingCrLf,
        .upgrading_end = "\r\n",
        .jumper_test = true,
    },
    {
        .code = FW_CLP,
        .name = "CLP",
        .display = "CLP",
        .found_word = "CLP",
        .lookup_word = "CLP",
        .examining_word = "CLP",
        .examining_end = "\n",
        .heading = kHeading,
        .gate_any = kAnyAgent,
        .silent_gate = NIC_HAS_CLP,
        .upg_clear = UPG_PXE,
        .version_item = &FwPackageRecord::clp,
        .file_item = &FwPackageRecord::clpFile,
        .folder = "nic_fw/clp/",
        .path = &UpgradeSelection::clp_file,
        .selected = [](const UpgradeSelection &s) -> const uint32_t * { return s.clp_ver; },
        .selected_parts = 3,
        .sel_bit = SEL_CLP,
        .upg_bit = UPG_CLP,
        .force_bit = FORCE_CLP,
        .installed = {&NicEntry::rom_major, &NicEntry::rom_minor, &NicEntry::rom_build},
        .legacy_parts = 3,
        .multi_function_parts = 3,
        .description_needs_selection = true,
        .own_kind = NIC_HAS_CLP,
        .replaces = NIC_HAS_PXE | NIC_HAS_ISCSI_BOOT,
        .option = "-mba",
        .notice = kNotice,
        .selecting = kSelecting,
        .upgrading_end = "\n",
        .jumper_test = true,
    },
    {
        .code = FW_ISCSI_BOOT,
        .name = "ISCSI_BOOT",
        .display = "iSCSI",
        .found_word = "ISCSI",
        .lookup_word = "ISCSI",
        .examining_word = "iSCSI",
        .examining_end = "\n",
        .heading = kHeading,
        .gate_any = kAnyAgent,
        .silent_gate = NIC_HAS_ISCSI_BOOT,
        .upg_clear = UPG_PXE | UPG_CLP,
        .nic_clear = NIC_HAS_ISCSI,
        .version_item = &FwPackageRecord::iscsi,
        .file_item = &FwPackageRecord::iscsiFile,
        .folder = "nic_fw/iscsi/",
        .path = &UpgradeSelection::iscsi_file,
        .selected = [](const UpgradeSelection &s) -> const uint32_t * { return s.iscsi_ver; },
        .selected_parts = 3,
        .sel_bit = SEL_ISCSI_BOOT,
        .upg_bit = UPG_ISCSI_BOOT,
        .force_bit = FORCE_ISCSI_BOOT,
        .installed = {&NicEntry::rom_major, &NicEntry::rom_minor, &NicEntry::rom_build},
        .legacy_parts = 3,
        .multi_function_parts = 3,
        .description_needs_selection = true,
        .own_kind = NIC_HAS_ISCSI_BOOT,
        .replaces = NIC_HAS_PXE | NIC_HAS_CLP,
        .option = "-mba",
        .notice = kNotice,
        .selecting = kSelecting,
        .upgrading_end = "\n",
        .jumper_test = true,
    },
    {
        .code = FW_NCSI,
        .name = "NCSI",
        .display = "NCSI",
        .found_word = "NCSI",
        .lookup_word = "NCSI",
        .examining_word = "NCSI",
        .examining_end = "\r\n",
        .heading = kHeading,
        .gate_any = NIC_HAS_NCSI,
        .version_item = &FwPackageRecord::ncsi,
        .file_item = &FwPackageRecord::ncsiFile,
        .folder = "nic_fw/ncsi/",
        .path = &UpgradeSelection::ncsi_file,
        .selected = [](const UpgradeSelection &s) -> const uint32_t * { return s.ncsi_ver; },
        .selected_parts = 3,
        .sel_bit = SEL_NCSI,
        .upg_bit = UPG_NCSI,
        .force_bit = FORCE_NCSI,
        .installed = {&NicEntry::ncsi_major, &NicEntry::ncsi_minor, &NicEntry::ncsi_build},
        .legacy_parts = 3,
        .multi_function_parts = 3,
        .option = "-ncsi",
        .notice = kNoticeCrLf,
        .notice_logged = true,
        .selecting = kSelectingCrLf,
        .upgrading_end = "\r\n",
    },
    {
        .code = FW_ISCSI,
        .name = "KRVN_ISCSI",
        .display = "iSCSI",
        .found_word = "ISCSI",
        .lookup_word = "KRVN_ISCSI",
        .examining_word = "KRVN_ISCSI",
        .examining_end = "\r\n",
        .heading = kHeading,
        .gate_any = NIC_HAS_ISCSI,
        .version_item = &FwPackageRecord::iscsi,
        .file_item = &FwPackageRecord::iscsiFile,
        .folder = "nic_fw/iscsi/",
        .path = &UpgradeSelection::iscsi_file,
        .selected = [](const UpgradeSelection &s) -> const uint32_t * { return s.iscsi_ver; },
        .selected_parts = 3,
        .sel_bit = SEL_ISCSI,
        .upg_bit = UPG_ISCSI,
        .force_bit = FORCE_ISCSI,
        .installed = {&NicEntry::iscsi_major, &NicEntry::iscsi_minor, &NicEntry::iscsi_build},
        .legacy_parts = 3,
        .multi_function_parts = 3,
        .option = "-ib",
        .notice = kNoticeCrLf,
        .notice_logged = true,
        .selecting = kSelectingCrLf,
        .upgrading_end = "\r\n",
    },
};

} // namespace

std::span<const Component> Components() { return kComponents; }

const Component *ComponentFor(FwComponent code) {
  for (const Component &component : kComponents) {
    if (component.code == code) {
      return &component;
    }
  }
  return nullptr;
}

const char *FlashOption(const Component &component, const NicEntry &entry) {
  if (component.code == FW_BOOTCODE) {
    return IsMfwBootcodeModel(entry) ? "-mfw1" : "-bc";
  }
  if (component.code == FW_NCSI) {
    return entry.nic_type == NIC_TYPE_MF4 || entry.nic_type == NIC_TYPE_MF5 ? "-ncsi" : "-mgmt";
  }
  return component.option;
}

const char *BootCodeFolder(const NicEntry &entry) {
  return IsMfwBootcodeModel(entry) ? "nic_fw/mfw/" : "nic_fw/bootcode/";
}

uint32_t VersionParts(const Component &component, const NicEntry &entry) {
  return entry.nic_type == NIC_TYPE_LEGACY ? component.legacy_parts
                                           : component.multi_function_parts;
}

void InstalledVersion(const Component &component, const NicEntry &entry, uint32_t (&out)[3]) {
  for (int i = 0; i < 3; ++i) {
    out[i] = component.installed[i] != nullptr ? entry.*component.installed[i] : 0;
  }
}

uint32_t *SelectedVersion(const Component &component, UpgradeSelection &selection) {
  // The record is the caller's own, not a constant.
  return const_cast<uint32_t *>(component.selected(selection));
}
