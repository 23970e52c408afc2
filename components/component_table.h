// The firmware component table: one row per component the program knows,
// holding every fact the catalogue, the inventory, the backup names, the
// upgrade, the discovery report and -c need to tell one component from
// another, its bits included. The orders in which the different users take
// the components stand after the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>

// A component: its row's place in the table. The two configuration codes,
// which flash commands know beside the components, name no row.
enum FwComponent : uint32_t {
  FW_BOOTCODE,
  FW_PXE,
  FW_IPMI,
  FW_UMP,
  FW_CLP,
  FW_ISCSI_BOOT,
  FW_NCSI,
  FW_ISCSI,
  FW_CFG_2P5G = 0x2000000,
  FW_CFG_GEN2 = 0x4000000,
};

constexpr std::size_t kComponentCount = 8;

// Components named by their rows, one bit per row's place: how a row names
// the others its rules involve.
using ComponentSet = uint32_t;
constexpr ComponentSet SetOf(std::initializer_list<FwComponent> codes) {
  ComponentSet set = 0;
  for (const FwComponent code : codes) {
    set |= 1u << code;
  }
  return set;
}

// One more line of a -c block under an installed boot agent: the package's
// version of `code` where the package has one, and, when `needs` is not
// empty, the adapter has one of those components too.
struct OfferedLine {
  FwComponent code;
  const char *format;
  ComponentSet needs = 0;
};

struct Component {
  FwComponent code;
  // A label for tests and logs, and the name the events give the component
  // (docs/events.schema.json lists the same names).
  const char *name = nullptr;
  const char *event_name = nullptr;
  // Words of the messages: warnings and descriptions, "Found %s file", the
  // lookup failure line, the "Examining %s files" line (none for boot code).
  const char *display = nullptr;
  const char *found_word = nullptr;
  const char *lookup_word = nullptr;
  const char *examining_word = nullptr;
  const char *examining_end = nullptr;
  const char *heading = nullptr;

  // The component's bits, written here and nowhere else (the named
  // constants after the table are read from the rows): installed on the
  // adapter (NicEntry::flags); image chosen, confirmed, forced
  // (UpgradeSelection::sel_flags). Saved words and rules depend on the
  // values, so they never change.
  uint32_t nic_bit = 0;
  uint32_t sel_bit = 0, upg_bit = 0, force_bit = 0;

  // Selection gates, tested in this order: any of `gate_any` installed; in
  // silent mode one of `silent_gate` installed too; none of `upg_clear`
  // confirmed; none of `nic_clear` installed.
  ComponentSet gate_any = 0;
  ComponentSet silent_gate = 0;
  ComponentSet upg_clear = 0;
  ComponentSet nic_clear = 0;

  // The package catalogue's attributes of the image's version and file name.
  const char *catalogue_version = nullptr;
  const char *catalogue_file = nullptr;
  // The attribute of the image's SHA-256 (the boot agent and the separate
  // iSCSI image share the iSCSI file, and so its hash).
  const char *hash_attribute = nullptr;
  // The image folder, and the parts of the image's version the selection
  // records (the path and the version are kept in the component's place of
  // UpgradeSelection::image_file and image_version).
  const char *folder = nullptr;
  uint32_t selected_parts = 0;

  // The parts of the installed version the adapter's entry holds (a missing
  // part reads 0; kept in NicEntry::installed, see InstalledSlot), and how
  // many are compared and shown for legacy adapters and for the
  // multi-function families.
  uint32_t installed_parts = 3;
  uint32_t legacy_parts = 0, multi_function_parts = 0;
  // Descriptions only for legacy and multi-function adapters.
  bool typed_description = false;
  // Descriptions only while the component's image is chosen.
  bool description_needs_selection = false;

  // Boot agents share the option ROM and so its installed version: an
  // installed agent is compared only with an image of its own kind, and an
  // image replaces the installed agents of `replaces` (counting as newer).
  bool boot_agent = false;
  ComponentSet replaces = 0;
  // An installed agent's word in a description and a restore's (see
  // kDescribedAgentOrder, kRestoredAgentOrder).
  const char *agent_word = nullptr;

  // The upgrade step: the flash tool's option (the boot code's and NCSI's
  // depend on the adapter, FlashOption), the one-time notice and whether it
  // is logged too, the Selecting line, the Upgrading line's end, and whether
  // a write-protect-jumper model is checked after the write.
  const char *option = nullptr;
  const char *notice = nullptr;
  bool notice_logged = false;
  const char *selecting = nullptr;
  const char *upgrading_end = nullptr;
  bool jumper_test = false;

  // A backup name carries the installed version after these letters
  // (nullptr: never).
  const char *backup_letters = nullptr;

  // The discovery report: the text the items' type holds, and another
  // spelling the reader accepts (nullptr: the component has no items of its
  // own there).
  const char *report_type = nullptr;
  const char *report_also = nullptr;
  // The report's items of the component (kReportItemOrder): written without
  // the component installed too; the installed version's prefix; whose type
  // and package version the item shows and whose action it decides (none:
  // the component's own); an item of a boot agent beside the option ROM's,
  // left out when the package has no PXE image, always "skip", with values
  // of its own.
  bool report_always = false;
  const char *report_prefix = "";
  std::optional<FwComponent> report_shown_as = std::nullopt;
  std::optional<FwComponent> report_decided_as = std::nullopt;
  bool report_agent_item = false;
  // The report's "downgrade" and "rewrite" actions do not apply: a
  // downgrade item selects nothing and the image is never forced. An
  // "upgrade" item is written whatever its version.
  bool report_no_downgrade = false;

  // -c, for an adapter the package lists: the installed line, with the
  // installed version and the package's as %s, for any family or for legacy
  // and multi-function adapters alone (then only those show it); whether
  // the line is shown without the component's bit; the IPMI state after the
  // version; the package's other images offered under it.
  const char *show_line = nullptr;
  const char *show_line_legacy = nullptr;
  const char *show_line_multi_function = nullptr;
  bool show_always = false;
  bool show_state = false;
  OfferedLine show_offered[2] = {};
  // -c, for an adapter the package does not list: the installed line and
  // its parts.
  const char *show_short_line = nullptr;
  uint32_t show_short_parts = 0;

  // Byte offsets of the version text in the multi-function families' version
  // records (kFwInfoT4Size, kFwInfoT5Size); 0: the record has none.
  uint32_t fw_info_offset_t4 = 0, fw_info_offset_t5 = 0;
};

namespace component_rows {

constexpr const char *kHeading = "\nFound %s MAC: %-12s \n";
constexpr ComponentSet kAnyAgent = SetOf({FW_PXE, FW_CLP, FW_ISCSI_BOOT});
constexpr const char *kNotice =
    "\nThe Firmware Upgrade will take several minutes.  Please be patient.\n";
constexpr const char *kNoticeCrLf =
    "\r\nThe Firmware Upgrade will take several minutes.  Please be patient\n";
constexpr const char *kSelecting = "\nSelecting %s MAC: %-12s \n";
constexpr const char *kSelectingCr = "\r\nSelecting %s MAC: %-12s \n";
constexpr const char *kSelectingCrLf = "\r\nSelecting %s MAC: %-12s \r\n";

inline constexpr Component kComponents[] = {
    {
        .code = FW_BOOTCODE,
        .name = "BOOTCODE",
        .event_name = "bootcode",
        .display = "Boot Code",
        .found_word = "Boot Code",
        .lookup_word = "firmware",
        .examining_end = "",
        .heading = kHeading,
        .nic_bit = 0x2,
        .sel_bit = 0x1,
        .upg_bit = 0x100,
        .force_bit = 0x10000,
        .gate_any = SetOf({FW_BOOTCODE}),
        .catalogue_version = "bootcode",
        .catalogue_file = "bcFile",
        .hash_attribute = "bcSha256",
        .folder = "nic_fw/bootcode/",
        .selected_parts = 3,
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
        .report_always = true,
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
        .event_name = "pxe",
        .display = "PXE",
        .found_word = "PXE",
        .lookup_word = "PXE",
        .examining_word = "PXE",
        .examining_end = "\n",
        .heading = kHeading,
        .nic_bit = 0x1,
        .sel_bit = 0x2,
        .upg_bit = 0x200,
        .force_bit = 0x20000,
        .gate_any = kAnyAgent,
        .silent_gate = SetOf({FW_PXE}),
        .catalogue_version = "pxe",
        .catalogue_file = "pxeFile",
        .hash_attribute = "pxeSha256",
        .folder = "nic_fw/pxe/",
        .selected_parts = 3,
        .legacy_parts = 3,
        .multi_function_parts = 3,
        .description_needs_selection = true,
        .boot_agent = true,
        .replaces = SetOf({FW_CLP, FW_ISCSI_BOOT}),
        .agent_word = "PXE",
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
                          SetOf({FW_ISCSI_BOOT})}},
        .show_short_line = "       PXE      %s\n",
        .show_short_parts = 3,
        .fw_info_offset_t4 = 36,
        .fw_info_offset_t5 = 36,
    },
    {
        .code = FW_IPMI,
        .name = "IPMI",
        .event_name = "ipmi",
        .display = "IPMI",
        .found_word = "IPMI",
        .lookup_word = "IPMI",
        .examining_word = "IPMI",
        .examining_end = "\n",
        .heading = "\r\nFound %s MAC: %-12s \n",
        .nic_bit = 0x10,
        .sel_bit = 0x4,
        .upg_bit = 0x400,
        .force_bit = 0x40000,
        .gate_any = SetOf({FW_IPMI}),
        .catalogue_version = "ipmi",
        .catalogue_file = "ipmiFile",
        .hash_attribute = "ipmiSha256",
        .folder = "nic_fw/ipmi/",
        .selected_parts = 2,
        .installed_parts = 2,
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
        .event_name = "ump",
        .display = "UMP",
        .found_word = "UMP",
        .lookup_word = "UMP",
        .examining_word = "UMP",
        .examining_end = "\r\n",
        .heading = kHeading,
        .nic_bit = 0x20,
        .sel_bit = 0x8,
        .upg_bit = 0x1000,
        .force_bit = 0x100000,
        .gate_any = SetOf({FW_UMP}),
        .catalogue_version = "ump",
        .catalogue_file = "umpFile",
        .hash_attribute = "umpSha256",
        .folder = "nic_fw/ump/",
        .selected_parts = 3,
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
        .report_no_downgrade = true,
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
        .event_name = "clp",
        .display = "CLP",
        .found_word = "CLP",
        .lookup_word = "CLP",
        .examining_word = "CLP",
        .examining_end = "\n",
        .heading = kHeading,
        .nic_bit = 0x40,
        .sel_bit = 0x10,
        .upg_bit = 0x800,
        .force_bit = 0x80000,
        .gate_any = kAnyAgent,
        .silent_gate = SetOf({FW_CLP}),
        .upg_clear = SetOf({FW_PXE}),
        .catalogue_version = "clp",
        .catalogue_file = "clpFile",
        .hash_attribute = "clpSha256",
        .folder = "nic_fw/clp/",
        .selected_parts = 3,
        .legacy_parts = 3,
        .multi_function_parts = 3,
        .description_needs_selection = true,
        .boot_agent = true,
        .replaces = SetOf({FW_PXE, FW_ISCSI_BOOT}),
        .agent_word = "CLP",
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
        .event_name = "iscsi_boot",
        .display = "iSCSI",
        .found_word = "ISCSI",
        .lookup_word = "ISCSI",
        .examining_word = "iSCSI",
        .examining_end = "\n",
        .heading = kHeading,
        .nic_bit = 0x80,
        .sel_bit = 0x20,
        .upg_bit = 0x2000,
        .force_bit = 0x200000,
        .gate_any = kAnyAgent,
        .silent_gate = SetOf({FW_ISCSI_BOOT}),
        .upg_clear = SetOf({FW_PXE, FW_CLP}),
        .nic_clear = SetOf({FW_ISCSI}),
        .catalogue_version = "iscsi",
        .catalogue_file = "iscsiFile",
        .hash_attribute = "iscsiSha256",
        .folder = "nic_fw/iscsi/",
        .selected_parts = 3,
        .legacy_parts = 3,
        .multi_function_parts = 3,
        .description_needs_selection = true,
        .boot_agent = true,
        .replaces = SetOf({FW_PXE, FW_CLP}),
        .agent_word = "iSCSI",
        .option = "-mba",
        .notice = kNotice,
        .selecting = kSelecting,
        .upgrading_end = "\n",
        .jumper_test = true,
        .backup_letters = "iS",
        .report_prefix = "iSCSI ",
        .report_shown_as = FW_PXE,
        .report_decided_as = FW_ISCSI,
        .report_agent_item = true,
        .show_line = "      iSCSI     %s           iSCSI      %s\n",
        .show_offered = {{FW_PXE, "                                PXE        %s\n"},
                         {FW_CLP, "                                CLP        %s\n"}},
        .show_short_line = "     iSCSI      %s\n",
        .show_short_parts = 3,
    },
    {
        .code = FW_NCSI,
        .name = "NCSI",
        .event_name = "ncsi",
        .display = "NCSI",
        .found_word = "NCSI",
        .lookup_word = "NCSI",
        .examining_word = "NCSI",
        .examining_end = "\r\n",
        .heading = kHeading,
        .nic_bit = 0x200,
        .sel_bit = 0x80,
        .upg_bit = 0x8000,
        .force_bit = 0x800000,
        .gate_any = SetOf({FW_NCSI}),
        .catalogue_version = "ncsi",
        .catalogue_file = "ncsiFile",
        .hash_attribute = "ncsiSha256",
        .folder = "nic_fw/ncsi/",
        .selected_parts = 3,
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
        .event_name = "iscsi",
        .display = "iSCSI",
        .found_word = "ISCSI",
        .lookup_word = "KRVN_ISCSI",
        .examining_word = "KRVN_ISCSI",
        .examining_end = "\r\n",
        .heading = kHeading,
        .nic_bit = 0x100,
        .sel_bit = 0x40,
        .upg_bit = 0x4000,
        .force_bit = 0x400000,
        .gate_any = SetOf({FW_ISCSI}),
        .catalogue_version = "iscsi",
        .catalogue_file = "iscsiFile",
        .hash_attribute = "iscsiSha256",
        .folder = "nic_fw/iscsi/",
        .selected_parts = 3,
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

} // namespace component_rows

// In selection order: boot code, PXE, IPMI, UMP, CLP, iSCSI boot agent,
// NCSI, separate iSCSI.
using component_rows::kComponents;

static_assert(std::size(kComponents) == kComponentCount, "kComponentCount counts the rows");
static_assert(
    [] {
      for (std::size_t i = 0; i < kComponentCount; ++i) {
        if (kComponents[i].code != i) {
          return false;
        }
      }
      return true;
    }(),
    "each row stands at its code's place");

constexpr const Component &Row(FwComponent code) { return kComponents[code]; }

// Each component's bits, by name, as its row gives them.
constexpr uint32_t NIC_HAS_BOOTCODE = Row(FW_BOOTCODE).nic_bit;
constexpr uint32_t NIC_HAS_PXE = Row(FW_PXE).nic_bit;
constexpr uint32_t NIC_HAS_IPMI = Row(FW_IPMI).nic_bit;
constexpr uint32_t NIC_HAS_UMP = Row(FW_UMP).nic_bit;
constexpr uint32_t NIC_HAS_CLP = Row(FW_CLP).nic_bit;
constexpr uint32_t NIC_HAS_ISCSI_BOOT = Row(FW_ISCSI_BOOT).nic_bit;
constexpr uint32_t NIC_HAS_NCSI = Row(FW_NCSI).nic_bit;
constexpr uint32_t NIC_HAS_ISCSI = Row(FW_ISCSI).nic_bit;
constexpr uint32_t SEL_BOOTCODE = Row(FW_BOOTCODE).sel_bit;
constexpr uint32_t SEL_PXE = Row(FW_PXE).sel_bit;
constexpr uint32_t SEL_IPMI = Row(FW_IPMI).sel_bit;
constexpr uint32_t SEL_UMP = Row(FW_UMP).sel_bit;
constexpr uint32_t SEL_CLP = Row(FW_CLP).sel_bit;
constexpr uint32_t SEL_ISCSI_BOOT = Row(FW_ISCSI_BOOT).sel_bit;
constexpr uint32_t SEL_NCSI = Row(FW_NCSI).sel_bit;
constexpr uint32_t SEL_ISCSI = Row(FW_ISCSI).sel_bit;
constexpr uint32_t UPG_BOOTCODE = Row(FW_BOOTCODE).upg_bit;
constexpr uint32_t UPG_PXE = Row(FW_PXE).upg_bit;
constexpr uint32_t UPG_IPMI = Row(FW_IPMI).upg_bit;
constexpr uint32_t UPG_UMP = Row(FW_UMP).upg_bit;
constexpr uint32_t UPG_CLP = Row(FW_CLP).upg_bit;
constexpr uint32_t UPG_ISCSI_BOOT = Row(FW_ISCSI_BOOT).upg_bit;
constexpr uint32_t UPG_NCSI = Row(FW_NCSI).upg_bit;
constexpr uint32_t UPG_ISCSI = Row(FW_ISCSI).upg_bit;
constexpr uint32_t FORCE_BOOTCODE = Row(FW_BOOTCODE).force_bit;
constexpr uint32_t FORCE_PXE = Row(FW_PXE).force_bit;
constexpr uint32_t FORCE_IPMI = Row(FW_IPMI).force_bit;
constexpr uint32_t FORCE_UMP = Row(FW_UMP).force_bit;
constexpr uint32_t FORCE_CLP = Row(FW_CLP).force_bit;
constexpr uint32_t FORCE_ISCSI_BOOT = Row(FW_ISCSI_BOOT).force_bit;
constexpr uint32_t FORCE_NCSI = Row(FW_NCSI).force_bit;
constexpr uint32_t FORCE_ISCSI = Row(FW_ISCSI).force_bit;

// The bits of a set's components.
constexpr uint32_t NicBits(ComponentSet set) {
  uint32_t bits = 0;
  for (const Component &component : kComponents) {
    if ((set & SetOf({component.code})) != 0) {
      bits |= component.nic_bit;
    }
  }
  return bits;
}
constexpr uint32_t UpgBits(ComponentSet set) {
  uint32_t bits = 0;
  for (const Component &component : kComponents) {
    if ((set & SetOf({component.code})) != 0) {
      bits |= component.upg_bit;
    }
  }
  return bits;
}

// The boot agents' installed version is the option ROM's, kept in PXE's
// place; every other component keeps its own.
constexpr FwComponent kOptionRomSlot = FW_PXE;
constexpr FwComponent InstalledSlot(const Component &component) {
  return component.boot_agent ? kOptionRomSlot : component.code;
}

// The order of the upgrade steps: the separate iSCSI image is written before
// NCSI, although NCSI is asked first.
constexpr FwComponent kUpgradeOrder[] = {FW_BOOTCODE, FW_PXE,        FW_IPMI,  FW_UMP,
                                         FW_CLP,      FW_ISCSI_BOOT, FW_ISCSI, FW_NCSI};

// Every component, as a set.
constexpr ComponentSet kEveryComponent = (1u << kComponentCount) - 1;

// The installed boot agent a description names: a later one in this order
// replaces an earlier one.
constexpr FwComponent kDescribedAgentOrder[] = {FW_ISCSI_BOOT, FW_PXE, FW_CLP};
// The installed boot agent a restore's description names: the first one in
// this order.
constexpr FwComponent kRestoredAgentOrder[] = {FW_PXE, FW_ISCSI_BOOT, FW_CLP};

// The discovery report's items of a device in their order, each written
// for adapters of its family (and, unless the row's report_always, with
// the component installed). An item shows the installed version in the
// parts the family compares: legacy_parts, multi_function_parts,
// installed_parts for any family, none for the other families.
enum class ReportFamily { any, legacy, multi_function, other };
struct ReportPlace {
  FwComponent code;
  ReportFamily family;
};
constexpr ReportPlace kReportItemOrder[] = {
    {FW_BOOTCODE, ReportFamily::legacy},
    {FW_BOOTCODE, ReportFamily::multi_function},
    {FW_BOOTCODE, ReportFamily::other},
    {FW_PXE, ReportFamily::any},
    {FW_CLP, ReportFamily::any},
    {FW_ISCSI_BOOT, ReportFamily::any},
    {FW_ISCSI, ReportFamily::any},
    {FW_IPMI, ReportFamily::any},
    {FW_UMP, ReportFamily::multi_function},
    {FW_NCSI, ReportFamily::any},
    {FW_UMP, ReportFamily::legacy},
};

// The order in which the discovery report's reader tests an item's type
// text, the first match winning.
constexpr FwComponent kReportTypeOrder[] = {FW_BOOTCODE, FW_PXE,  FW_CLP, FW_ISCSI,
                                            FW_UMP,      FW_IPMI, FW_NCSI};

// Backup names: the order in which installed components are looked at, for
// legacy and for multi-function adapters; the first one installed names the
// file. The boot code write itself; another write after a boot code write in
// this run; another write alone.
struct BackupNameOrder {
  std::span<const FwComponent> legacy;
  std::span<const FwComponent> multi_function;
};
namespace component_rows {
inline constexpr FwComponent kBootCodeWriteLegacy[] = {FW_PXE, FW_IPMI, FW_CLP, FW_ISCSI_BOOT,
                                                       FW_UMP};
inline constexpr FwComponent kBootCodeWriteMultiFunction[] = {FW_PXE, FW_CLP, FW_ISCSI_BOOT,
                                                              FW_ISCSI, FW_UMP};
inline constexpr FwComponent kAfterBootCodeLegacy[] = {FW_PXE, FW_CLP, FW_ISCSI_BOOT, FW_IPMI,
                                                       FW_UMP};
inline constexpr FwComponent kWithoutBootCodeLegacy[] = {FW_UMP, FW_IPMI, FW_ISCSI_BOOT, FW_CLP,
                                                         FW_PXE};
inline constexpr FwComponent kOtherWriteMultiFunction[] = {FW_NCSI,       FW_UMP, FW_ISCSI,
                                                           FW_ISCSI_BOOT, FW_CLP, FW_PXE};
} // namespace component_rows
inline constexpr BackupNameOrder kBackupNamesOfBootCodeWrite{
    component_rows::kBootCodeWriteLegacy, component_rows::kBootCodeWriteMultiFunction};
inline constexpr BackupNameOrder kBackupNamesAfterBootCode{
    component_rows::kAfterBootCodeLegacy, component_rows::kOtherWriteMultiFunction};
inline constexpr BackupNameOrder kBackupNamesWithoutBootCode{
    component_rows::kWithoutBootCodeLegacy, component_rows::kOtherWriteMultiFunction};

// The lines of a -c block in their order; a component with lines for both
// families has two places.
enum class ShowFamily { any, legacy, multi_function };
struct ShowPlace {
  FwComponent code;
  ShowFamily family;
};
constexpr ShowPlace kShowOrder[] = {
    {FW_BOOTCODE, ShowFamily::legacy}, {FW_BOOTCODE, ShowFamily::multi_function},
    {FW_PXE, ShowFamily::any},         {FW_CLP, ShowFamily::any},
    {FW_ISCSI_BOOT, ShowFamily::any},  {FW_ISCSI, ShowFamily::any},
    {FW_IPMI, ShowFamily::any},        {FW_UMP, ShowFamily::multi_function},
    {FW_NCSI, ShowFamily::any},        {FW_UMP, ShowFamily::legacy},
};
constexpr FwComponent kShowShortOrder[] = {FW_BOOTCODE, FW_PXE,  FW_CLP, FW_ISCSI_BOOT,
                                           FW_ISCSI,    FW_IPMI, FW_UMP, FW_NCSI};

// The multi-function version records' texts in the order they are read.
constexpr FwComponent kFwInfoOrder[] = {FW_BOOTCODE, FW_UMP, FW_PXE, FW_ISCSI, FW_NCSI};
