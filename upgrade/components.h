// The firmware components an upgrade knows, as one table: everything the
// selection, the confirmation, the change description and the upgrade steps
// need to tell one component from another.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "catalogue/package_catalogue.h"
#include "runstate/adapter_table.h"
#include "runstate/upgrade_selection.h"

struct Component {
  FwComponent code;
  // The name the generic routines take ("NCSI", "KRVN_ISCSI"); for the others
  // a label for tests and logs.
  const char *name = nullptr;
  // Words of the messages: warnings and descriptions, "Found %s file", the
  // lookup failure line, the "Examining %s files" line (none for boot code).
  const char *display = nullptr;
  const char *found_word = nullptr;
  const char *lookup_word = nullptr;
  const char *examining_word = nullptr;
  const char *examining_end = nullptr;
  const char *heading = nullptr;

  // Selection gates, tested in this order: any of `gate_any` in the adapter's
  // flags; in silent mode `silent_gate` too; none of `upg_clear` confirmed;
  // none of `nic_clear` in the flags.
  uint32_t gate_any = 0;
  uint32_t silent_gate = 0;
  uint32_t upg_clear = 0;
  uint32_t nic_clear = 0;

  // The package row's items and where the choice is recorded.
  std::string FwPackageRecord::*version_item = nullptr;
  std::string FwPackageRecord::*file_item = nullptr;
  const char *folder = nullptr;
  char (UpgradeSelection::*path)[kImagePathSize] = nullptr;
  const uint32_t *(*selected)(const UpgradeSelection &) = nullptr;
  uint32_t selected_parts = 0;
  uint32_t sel_bit = 0, upg_bit = 0, force_bit = 0;

  // The installed version and how many parts are compared and shown, for
  // legacy adapters and for the multi-function families.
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
};

// In selection order: boot code, PXE, IPMI, UMP, CLP, iSCSI boot agent,
// NCSI, separate iSCSI.
std::span<const Component> Components();
// The component of that code; nullptr for a configuration code.
const Component *ComponentFor(FwComponent code);

// The order of the upgrade steps: the separate iSCSI image is written before
// NCSI, although NCSI is asked first.
constexpr FwComponent kUpgradeOrder[] = {FW_BOOTCODE, FW_PXE,        FW_IPMI,  FW_UMP,
                                         FW_CLP,      FW_ISCSI_BOOT, FW_ISCSI, FW_NCSI};

// The flash tool's option word for writing `component` to this adapter.
const char *FlashOption(const Component &component, const NicEntry &entry);

// The boot code image folder of the adapter's model.
const char *BootCodeFolder(const NicEntry &entry);

// Parts of the version compared and shown for this adapter's family.
uint32_t VersionParts(const Component &component, const NicEntry &entry);

// The installed version's numbers (a missing part reads 0).
void InstalledVersion(const Component &component, const NicEntry &entry, uint32_t (&out)[3]);

// The selected version's numbers, to be filled by the selection.
uint32_t *SelectedVersion(const Component &component, UpgradeSelection &selection);
