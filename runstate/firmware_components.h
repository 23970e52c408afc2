// The firmware components the program knows, one row each: everything the
// catalogue, the inventory, the backup names, the upgrade and the discovery
// report need to tell one component from another. The orders in which the
// different users take them stand next to the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runstate/adapter_table.h"
#include "runstate/upgrade_selection.h"

// One more line of a -c block under an installed boot agent: the package's
// version of `code` where the package has one, and, when `needs` is not 0,
// the adapter has that bit too.
struct OfferedLine {
  FwComponent code;
  const char *format;
  uint32_t needs = 0;
};

struct Component {
  FwComponent code;
  // A label for tests and logs.
  const char *name = nullptr;
  // Words of the messages: warnings and descriptions, "Found %s file", the
  // lookup failure line, the "Examining %s files" line (none for boot code).
  const char *display = nullptr;
  const char *found_word = nullptr;
  const char *lookup_word = nullptr;
  const char *examining_word = nullptr;
  const char *examining_end = nullptr;
  const char *heading = nullptr;

  // The adapter's bit for the component being installed.
  uint32_t nic_bit = 0;

  // Selection gates, tested in this order: any of `gate_any` in the adapter's
  // flags; in silent mode `silent_gate` too; none of `upg_clear` confirmed;
  // none of `nic_clear` in the flags.
  uint32_t gate_any = 0;
  uint32_t silent_gate = 0;
  uint32_t upg_clear = 0;
  uint32_t nic_clear = 0;

  // The package catalogue's attributes of the image's version and file name.
  const char *catalogue_version = nullptr;
  const char *catalogue_file = nullptr;
  // The attribute of the image's SHA-256 (the boot agent and the separate
  // iSCSI image share the iSCSI file, and so its hash).
  const char *hash_attribute = nullptr;
  // The image folder and where the choice is recorded.
  const char *folder = nullptr;
  char (UpgradeSelection::*path)[kImagePathSize] = nullptr;
  const uint32_t *(*selected)(const UpgradeSelection &) = nullptr;
  uint32_t selected_parts = 0;
  uint32_t sel_bit = 0, upg_bit = 0, force_bit = 0;

  // The installed version (a missing part reads 0) and how many parts are
  // compared and shown, for legacy adapters and for the multi-function
  // families.
  uint32_t NicEntry::*installed[3] = {};
  uint32_t legacy_parts = 0, multi_function_parts = 0;
  // Descriptions only for legacy and multi-function adapters.
  bool typed_description = false;
  // Descriptions only while the component's image is chosen.
  bool description_needs_selection = false;

  // Boot agents share the option ROM: `own_kind` is the installed agent
  // whose version is compared, `replaces` the other kinds that an image of
  // this one replaces (counting as newer). 0 for the other components.
  uint32_t own_kind = 0;
  uint32_t replaces = 0;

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

constexpr std::size_t kComponentCount = 8;

// In selection order: boot code, PXE, IPMI, UMP, CLP, iSCSI boot agent,
// NCSI, separate iSCSI.
std::span<const Component> Components();
// The component of that code; nullptr for a configuration code.
const Component *ComponentFor(FwComponent code);
// The row's place in Components(), for the values kept per component.
std::size_t ComponentIndex(const Component &component);
std::size_t ComponentIndex(FwComponent code);

// The order of the upgrade steps: the separate iSCSI image is written before
// NCSI, although NCSI is asked first.
constexpr FwComponent kUpgradeOrder[] = {FW_BOOTCODE, FW_PXE,        FW_IPMI,  FW_UMP,
                                         FW_CLP,      FW_ISCSI_BOOT, FW_ISCSI, FW_NCSI};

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
extern const BackupNameOrder kBackupNamesOfBootCodeWrite;
extern const BackupNameOrder kBackupNamesAfterBootCode;
extern const BackupNameOrder kBackupNamesWithoutBootCode;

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

// Parts of the version compared and shown for this adapter's family.
uint32_t VersionParts(const Component &component, const NicEntry &entry);

// Parts of the installed version the entry holds (IPMI has no build).
uint32_t InstalledParts(const Component &component);

// The installed version's numbers (a missing part reads 0).
void InstalledVersion(const Component &component, const NicEntry &entry, uint32_t (&out)[3]);

// The selected version's numbers, to be filled by the selection.
uint32_t *SelectedVersion(const Component &component, UpgradeSelection &selection);
