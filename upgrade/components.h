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
  const char *name;
  // Words of the messages: warnings and descriptions, "Found %s file", the
  // lookup failure line, the "Examining %s files" line (none for boot code).
  const char *display;
  const char *found_word;
  const char *lookup_word;
  const char *examining_word;
  const char *examining_end;
  const char *heading;

  // Selection gates, tested in this order: any of `gate_any` in the adapter's
  // flags; in silent mode `silent_gate` too; none of `upg_clear` confirmed;
  // none of `nic_clear` in the flags.
  uint32_t gate_any;
  uint32_t silent_gate;
  uint32_t upg_clear;
  uint32_t nic_clear;

  // The package row's items and where the choice is recorded.
  std::string FwPackageRecord::*version_item;
  std::string FwPackageRecord::*file_item;
  const char *folder;
  char (UpgradeSelection::*path)[kImagePathSize];
  const uint32_t *(*selected)(const UpgradeSelection &);
  uint32_t selected_parts;
  uint32_t sel_bit, upg_bit, force_bit;

  // The installed version and how many parts are compared and shown, for
  // legacy adapters and for the multi-function families.
  uint32_t NicEntry::*installed[3];
  uint32_t legacy_parts, multi_function_parts;
  // Descriptions only for legacy and multi-function adapters.
  bool typed_description;
  // Descriptions only while the component's image is chosen.
  bool description_needs_selection;

  // Boot agents share the option ROM: `own_kind` is the installed agent
  // whose version is compared, `replaces` the other kinds that an image of
  // this one replaces (counting as newer). 0 for the other components.
  uint32_t own_kind;
  uint32_t replaces;

  // The upgrade step: the flash tool's option (the boot code's and NCSI's
  // depend on the adapter, FlashOption), the one-time notice and whether it
  // is logged too, the Selecting line, the Upgrading line's end, and whether
  // a write-protect-jumper model is checked after the write.
  const char *option;
  const char *notice;
  bool notice_logged;
  const char *selecting;
  const char *upgrading_end;
  bool jumper_test;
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
