/*
 * Holds one constant row per firmware component, and the lookups the rest of the program uses to
 * reach those rows. Components() walks the rows in selection order, ComponentFor finds a row by
 * its code, and ComponentIndex turns a row back into its position for arrays kept per component.
 * The backup-name orders are spans over fixed code lists, one list per adapter family. The version
 * helpers read an adapter entry's installed numbers through the row's member pointers and hand out
 * the selection's version array for the row, so callers reach those NicEntry and UpgradeSelection
 * fields through the table.
 */
#include "runstate/firmware_components.h"

#include <iterator>

namespace {

// Every row uses this heading except IPMI, whose heading starts with a carriage return and line
// feed. The MAC is printed left-justified in a 12-character field.
constexpr const char *kHeading = "\nFound %s MAC: %-12s \n";
// The three boot agents (PXE, CLP, iSCSI boot) gate on any of these bits, so an adapter holding
// one agent can be offered another agent's image. Their silent_gate narrows silent runs to the
// agent's own bit.
constexpr uint32_t kAnyAgent = NIC_HAS_PXE | NIC_HAS_CLP | NIC_HAS_ISCSI_BOOT;
// The plain notice serves boot code, PXE, CLP and the iSCSI boot agent.
constexpr const char *kNotice =
    "\nThe Firmware Upgrade will take several minutes.  Please be patient.\n";
// The carriage-return variant serves IPMI, UMP, NCSI and the separate iSCSI image; of these, UMP,
// NCSI and iSCSI also set notice_logged.
constexpr const char *kNoticeCrLf =
    "\r\nThe Firmware Upgrade will take several minutes.  Please be patient\n";
// The plain Selecting line serves boot code, PXE, CLP and the iSCSI boot agent. IPMI takes the
// next variant, which adds a leading carriage return only.
constexpr const char *kSelecting = "\nSelecting %s MAC: %-12s \n";
constexpr const char *kSelectingCr = "\r\nSelecting %s MAC: %-12s \n";
// Used by UMP, NCSI and the separate iSCSI image, whose upgrading_end also ends in a carriage
// return and line feed.
constexpr const char *kSelectingCrLf = "\r\nSelecting %s MAC: %-12s \r\n";

// Row order is the selection order and fixes each ComponentIndex. Designated initializers must
// follow Component's field order, and omitted fields keep their defaults (nullptr, 0, false). PXE,
// CLP and the iSCSI boot agent read the same rom fields and share the -mba option. upg_clear keeps
// CLP out once PXE is confirmed, and keeps the iSCSI boot agent out once either is; NIC_HAS_ISCSI
// also gates the iSCSI boot agent out. The iSCSI boot agent and the separate iSCSI image share
// catalogue attributes, folder, path and version array.
const Component kComponents[] = {
    {
        .code = FW_BOOTCODE,
        .name = "BOOTCODE",
        .display = "Boot Code",
        .found_word = "Boot Code",
        .lookup_word = "firmware",
        .examining_end = "",
        .heading = kHeading,
        .nic_bit = NIC_HAS_BOOTCODE,
        .gate_any = NIC_HAS_BOOTCODE,
        .catalogue_version = "bootcode",
        .catalogue_file = "bcFile",
        .hash_attribute = "bcSha256",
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
        .report_type = "Bootcode",
        .show_line_legacy = "      BootCode    %s           BootCode    %s\n",
        .show_line_multi_function = "      BootCode   %s         BootCode    %s\n",
        .show_always = true,
        .show_short_line = "        Bootcode   %s\n",
        .show_short_parts = 2,
        .fw_info_offset_t4 = 4,
        .fw_info_offset_t5 = 4,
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
        .nic_bit = NIC_HAS_PXE,
        .gate_any = kAnyAgent,
        .silent_gate = NIC_HAS_PXE,
        .catalogue_version = "pxe",
        .catalogue_file = "pxeFile",
        .hash_attribute = "pxeSha256",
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
        .backup_letters = "p",
        .report_type = "PXE",
        .show_line = "      PXE       %s          PXE        %s\n",
        .show_offered = {{FW_CLP, "                                  CLP        %s\n"},
                         {FW_ISCSI_BOOT, "                                  iSCSI      %s\n",
                          NIC_HAS_ISCSI_BOOT}},
        .show_short_line = "       PXE      %s\n",
        .show_short_parts = 3,
        .fw_info_offset_t4 = 36,
        .fw_info_offset_t5 = 36,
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
        .nic_bit = NIC_HAS_IPMI,
        .gate_any = NIC_HAS_IPMI,
        .catalogue_version = "ipmi",
        .catalogue_file = "ipmiFile",
        .hash_attribute = "ipmiSha256",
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
        .backup_letters = "i",
        .report_type = "IPMI",
        .show_line = "      IPMI      %s IPMI       %s\n",
        .show_state = true,
        .show_short_line = "      IPMI      %s\n",
        .show_short_parts = 2,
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
        .nic_bit = NIC_HAS_UMP,
        .gate_any = NIC_HAS_UMP,
        .catalogue_version = "ump",
        .catalogue_file = "umpFile",
        .hash_attribute = "umpSha256",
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
        .backup_letters = "u",
        .report_type = "UMP",
        .show_line_legacy = "      UMP       %s              UMP        %s\n",
        .show_line_multi_function = "      UMP       %s           UMP        %s\n",
        .show_short_line = "       UMP      %s\n",
        .show_short_parts = 2,
        .fw_info_offset_t4 = 68,
        .fw_info_offset_t5 = 52,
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
        .nic_bit = NIC_HAS_CLP,
        .gate_any = kAnyAgent,
        .silent_gate = NIC_HAS_CLP,
        .upg_clear = UPG_PXE,
        .catalogue_version = "clp",
        .catalogue_file = "clpFile",
        .hash_attribute = "clpSha256",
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
        .backup_letters = "c",
        .report_type = "CLP",
        .show_line = "      CLP       %s           CLP        %s\n",
        .show_offered = {{FW_PXE, "\t\t\t\t\t\t\t\t  PXE        %s\n"},
                         {FW_ISCSI_BOOT, "                                  iSCSI      %s\n"}},
        .show_short_line = "       CLP      %s\n",
        .show_short_parts = 3,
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
        .nic_bit = NIC_HAS_ISCSI_BOOT,
        .gate_any = kAnyAgent,
        .silent_gate = NIC_HAS_ISCSI_BOOT,
        .upg_clear = UPG_PXE | UPG_CLP,
        .nic_clear = NIC_HAS_ISCSI,
        .catalogue_version = "iscsi",
        .catalogue_file = "iscsiFile",
        .hash_attribute = "iscsiSha256",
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
        .backup_letters = "iS",
        .show_line = "      iSCSI     %s           iSCSI      %s\n",
        .show_offered = {{FW_PXE, "                                PXE        %s\n"},
                         {FW_CLP, "                                CLP        %s\n"}},
        .show_short_line = "     iSCSI      %s\n",
        .show_short_parts = 3,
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
        .nic_bit = NIC_HAS_NCSI,
        .gate_any = NIC_HAS_NCSI,
        .catalogue_version = "ncsi",
        .catalogue_file = "ncsiFile",
        .hash_attribute = "ncsiSha256",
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
        .backup_letters = "n",
        .report_type = "NCSI",
        .show_line = "      NCSI      %s           NCSI       %s\n",
        .show_short_line = "      NCSI      %s\n",
        .show_short_parts = 2,
        .fw_info_offset_t4 = 452,
        .fw_info_offset_t5 = 500,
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
        .nic_bit = NIC_HAS_ISCSI,
        .gate_any = NIC_HAS_ISCSI,
        .catalogue_version = "iscsi",
        .catalogue_file = "iscsiFile",
        .hash_attribute = "iscsiSha256",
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
        .backup_letters = "iS",
        .report_type = "iSCSI",
        .report_also = "ISCSI",
        .show_line = "      iSCSI     %s           iSCSI      %s\n",
        .show_short_line = "      iSCSI     %s\n",
        .show_short_parts = 3,
        .fw_info_offset_t4 = 132,
        .fw_info_offset_t5 = 84,
    },
};

} // namespace

// Keeps arrays sized by kComponentCount and indexed by ComponentIndex in step with the table:
// adding or removing a row without changing the count fails to compile.
static_assert(std::size(kComponents) == kComponentCount, "kComponentCount counts the rows");

// The span views the static table, so it stays valid for the whole run and callers may keep it.
std::span<const Component> Components() { return kComponents; }

// Linear search over the rows; the eight codes are distinct, so at most one row matches.
// FW_CFG_2P5G and FW_CFG_GEN2 have no row and get nullptr.
const Component *ComponentFor(FwComponent code) {
  for (const Component &component : kComponents) {
    if (component.code == code) {
      return &component;
    }
  }
  return nullptr;
}

// Computed as a pointer difference from the table's start, so the argument must be a row of the
// table itself, as returned by Components() or ComponentFor, not a copy. For example, the UMP row
// gives 3.
std::size_t ComponentIndex(const Component &component) {
  return static_cast<std::size_t>(&component - kComponents);
}

// Expects a code that has a row; for example, FW_NCSI gives 6.
std::size_t ComponentIndex(FwComponent code) { return ComponentIndex(*ComponentFor(code)); }

namespace {

// Legacy boot-code write: IPMI comes second, right after PXE. NCSI and the separate iSCSI image
// appear in no legacy list.
constexpr FwComponent kBootCodeWriteLegacy[] = {FW_PXE, FW_IPMI, FW_CLP, FW_ISCSI_BOOT, FW_UMP};
// Multi-function boot-code write: the separate iSCSI image takes IPMI's place and sits just before
// UMP.
constexpr FwComponent kBootCodeWriteMultiFunction[] = {FW_PXE, FW_CLP, FW_ISCSI_BOOT, FW_ISCSI,
                                                       FW_UMP};
// Legacy write after a boot-code write in this run; the next list holds the same codes in reverse
// order.
constexpr FwComponent kAfterBootCodeLegacy[] = {FW_PXE, FW_CLP, FW_ISCSI_BOOT, FW_IPMI, FW_UMP};
constexpr FwComponent kWithoutBootCodeLegacy[] = {FW_UMP, FW_IPMI, FW_ISCSI_BOOT, FW_CLP, FW_PXE};
// Used by both multi-function orders for writes other than boot code, with or without an earlier
// boot-code write; NCSI is looked at first.
constexpr FwComponent kOtherWriteMultiFunction[] = {FW_NCSI,       FW_UMP, FW_ISCSI,
                                                    FW_ISCSI_BOOT, FW_CLP, FW_PXE};

} // namespace

// These spans point at the static arrays above, so they stay valid for the whole run.
// kBackupNamesAfterBootCode and kBackupNamesWithoutBootCode differ only in their legacy list.
const BackupNameOrder kBackupNamesOfBootCodeWrite{kBootCodeWriteLegacy,
                                                  kBootCodeWriteMultiFunction};
const BackupNameOrder kBackupNamesAfterBootCode{kAfterBootCodeLegacy, kOtherWriteMultiFunction};
const BackupNameOrder kBackupNamesWithoutBootCode{kWithoutBootCodeLegacy, kOtherWriteMultiFunction};

// Any family other than NIC_TYPE_LEGACY takes the multi-function count. For boot code, that gives
// 2 parts on a legacy adapter and 3 otherwise.
uint32_t VersionParts(const Component &component, const NicEntry &entry) {
  return entry.nic_type == NIC_TYPE_LEGACY ? component.legacy_parts
                                           : component.multi_function_parts;
}

// Decided by the row's third member pointer alone: IPMI's is null and gives 2, and every other row
// gives 3.
uint32_t InstalledParts(const Component &component) {
  return component.installed[2] != nullptr ? 3 : 2;
}

// Reads each part through the row's pointer to a NicEntry member, and a null pointer yields 0. So
// an installed IPMI 5.2 reads as {5, 2, 0}.
void InstalledVersion(const Component &component, const NicEntry &entry, uint32_t (&out)[3]) {
  for (int i = 0; i < 3; ++i) {
    out[i] = component.installed[i] != nullptr ? entry.*component.installed[i] : 0;
  }
}

// The returned array belongs to the given selection and holds selected_parts numbers, two for IPMI
// and three otherwise, so callers write no more than that. Both iSCSI rows return the same
// iscsi_ver.
uint32_t *SelectedVersion(const Component &component, UpgradeSelection &selection) {
  // The record is the caller's own, not a constant.
  return const_cast<uint32_t *>(component.selected(selection));
}
