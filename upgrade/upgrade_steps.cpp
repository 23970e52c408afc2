/*
 * For one adapter, the components whose upg bits the selection set are written in kUpgradeOrder,
 * and the adapter is checked afterwards where its model calls for it. UpgradeAdapter refuses
 * everything when the library's MAC is not usable on the command line. UpgradeComponent checks the
 * image against the package, takes a backup file name, runs the flash tool, pauses on family 4
 * models and, after the boot code, applies the 2.5G and gen2 settings. VerifyUpgrade re-reads the
 * installed versions, then ReportJumperCheck compares them with the selected ones and TellReadBack
 * reports one ReadBack event per written component.
 */
#include "upgrade/upgrade_steps.h"

#include <string>

#include "adapters/models.h"
#include "images/backup_names.h"
#include "nvram/legacy_inventory.h"
#include "output/output.h"
#include "platform/system.h"
#include "run/event_facts.h"
#include "upgrade/descriptions.h"
#include "upgrade/flash_command.h"
#include "upgrade/image_check.h"
#include "upgrade/selection.h"
#include "zorvi/diagnostic_access.h"

namespace {

constexpr uint32_t kAnyUpgrade = UpgBits(kEveryComponent);
constexpr unsigned kSettlePause = 10; // ms, after a write to family 4 and each setting

void ShowNoticeOnce(UpgradeContext &upgrade, const Component &component) {
  // notice_shown lives in the shared UpgradeContext, so only the first component written in the
  // whole run shows its notice; notice_logged picks Output over console-only writing.
  if (upgrade.notice_shown) {
    return;
  }
  upgrade.notice_shown = true;
  if (component.notice_logged) {
    Output(upgrade.run.output, MSG_SUCCESS, "%s", component.notice);
  } else {
    console_write(upgrade.run.output, MSG_SUCCESS, "%s", component.notice);
  }
}

void RunSetting(Run &run, const NicEntry &entry, const UpgradeSelection &selection,
                FwComponent code) {
  // A setting runs through the flash tool with an empty backup name and the setting's code in
  // place of a component's, then waits the settle pause.
  RunFlashToolAndRecord(run, entry, selection, std::string(), code);
  platform::Pause(kSettlePause);
}

// The 2.5G and gen2 settings that follow a boot code write.
void ApplySettings(Run &run, const NicEntry &entry, const UpgradeSelection &selection) {
  // The installed major as the inventory found it, before the write.
  if (Is2p5gModel(entry) && entry.installed[FW_BOOTCODE][0] <= 4) {
    RunSetting(run, entry, selection, FW_CFG_2P5G);
  }
  // The gen2 setting depends on the major of the boot code being written, e.g. an image 4.x runs
  // it and an image 3.x does not.
  if (IsGen2Model(entry) && selection.image_version[FW_BOOTCODE][0] > 3) {
    RunSetting(run, entry, selection, FW_CFG_GEN2);
  }
}

// Returns true at the first of the first `parts` numbers that differs.
bool VersionDiffers(const uint32_t *installed, const uint32_t *expected, int parts) {
  for (int i = 0; i < parts; ++i) {
    if (installed[i] != expected[i]) {
      return true;
    }
  }
  return false;
}

} // namespace

// Every component marked for upgrade on the adapter gets a refused event with the same reason.
void TellRefused(Run &run, Adapter &adapter, const std::string &reason) {
  for (const Component &component : Components()) {
    if ((adapter.selection.sel_flags & component.upg_bit) != 0) {
      TellRefused(run, component, adapter.entry, adapter.selection, reason);
    }
  }
}

bool UpgradeComponent(UpgradeContext &upgrade, const Component &component, Adapter &adapter) {
  Run &run = upgrade.run;
  const NicEntry &entry = adapter.entry;
  const UpgradeSelection &selection = adapter.selection;
  if ((selection.sel_flags & component.upg_bit) == 0) {
    return false;
  }
  const bool boot_code = component.code == FW_BOOTCODE;
  ShowNoticeOnce(upgrade, component);
  // The heading appears for the boot code, or for any component when the boot code is not being
  // written on this adapter, so an adapter whose boot code is written shows it only at that step.
  if (boot_code || (selection.sel_flags & UPG_BOOTCODE) == 0) {
    Output(run.output, MSG_PLAIN, component.selecting, entry.model_name, entry.mac_address);
  }
  char description[kDescriptionSize] = {};
  DescribeChange(upgrade, component, entry, selection, description);
  Output(run.output, MSG_NOTICE, "Upgrading %s%s", description, component.upgrading_end);
  if (!ImageMatchesPackage(run, component, entry, selection)) {
    TellRefused(run, component, entry, adapter.selection, kImageNotThePackages);
    // Not written: the later backup names and the check after writing must
    // not count on it.
    adapter.selection.sel_flags &= ~component.upg_bit;
    return false;
  }
  // The backup name is taken before the tool runs and passed to it with the write.
  const std::string backup = TakeBackupFileName(run, entry, selection, component.code);
  RunFlashToolAndRecord(run, entry, selection, backup, component.code);
  if (entry.nic_type == NIC_TYPE_MF4) {
    platform::Pause(kSettlePause);
  }
  if (boot_code) {
    ApplySettings(run, entry, selection);
  }
  // A read-back check is due only when the component asks for a jumper test and the model has the
  // jumper.
  return component.jumper_test && IsJumperModel(entry);
}

bool UpgradeAdapter(UpgradeContext &upgrade, Adapter &adapter) {
  const NicEntry &entry = adapter.entry;
  // An adapter with no upg bit set is neither written nor checked.
  if ((adapter.selection.sel_flags & kAnyUpgrade) == 0) {
    return false;
  }
  if (!IsCommandLineMac(entry.mac_address)) {
    Output(upgrade.run.output, MSG_ERROR, "Invalid MAC address from the management library - %s\n",
           entry.mac_address);
    upgrade.run.outcome.Add(RUN_ERRORS);
    TellRefused(upgrade.run, adapter,
                "the MAC address is not 12 hexadecimal digits: nothing is written");
    return false;
  }
  bool verify_due = false;
  for (FwComponent code : kUpgradeOrder) {
    // UpgradeComponent comes first in the ||, so every component is still written once verify_due
    // is already true.
    verify_due = UpgradeComponent(upgrade, *ComponentFor(code), adapter) || verify_due;
  }
  return verify_due;
}

ReReadOutcome ReReadInstalledVersions(Run &run, NicLibRecord &lib, NicEntry &entry) {
  // REREAD_NO_ACCESS means the versions were not touched.
  if (const uint32_t status = OpenDiagnosticAccess(*run.library, lib); status != 0) {
    log_write(run.output, "ZorviInitDiag() failed %lu\n", static_cast<unsigned long>(status));
    return REREAD_NO_ACCESS;
  }
  // nvram_reread is set before the read so that the read takes the re-read path.
  lib.nvram_reread = 1;
  ReReadOutcome outcome = REREAD_DONE;
  if (ReadLegacyFwVersions(run, lib, entry) != 0) {
    log_write(run.output, "Failed to get Current Firmware Version\n");
    outcome = REREAD_FAILED;
  }
  // Once access was opened it is always closed, even after a failed read; a failed close is only
  // logged and does not change the outcome.
  if (const uint32_t status = CloseDiagnosticAccess(*run.library, lib); status != 0) {
    log_write(run.output, "ZorviUnInitDiag() failed %lu\n", static_cast<unsigned long>(status));
  }
  return outcome;
}

void ReportJumperCheck(Run &run, const NicEntry &entry, const UpgradeSelection &selection) {
  // The boot code is compared on major and minor, the option ROM slot on all three parts against
  // the PXE image's version.
  const uint32_t boot_code[2] = {entry.installed[FW_BOOTCODE][0], entry.installed[FW_BOOTCODE][1]};
  const uint32_t rom[3] = {entry.installed[kOptionRomSlot][0], entry.installed[kOptionRomSlot][1],
                           entry.installed[kOptionRomSlot][2]};
  const bool boot_code_differs = VersionDiffers(boot_code, selection.image_version[FW_BOOTCODE], 2);
  const bool rom_differs = VersionDiffers(rom, selection.image_version[FW_PXE], 3);
  const char *jumper_hint = nullptr;
  // A boot code that was written and differs gets the first hint; otherwise a written PXE whose
  // ROM differs, or a restore where either differs, gets the second. Either way the run gains
  // RUN_ERRORS; only when nothing differs is the operator told to put the jumper back.
  if ((selection.sel_flags & UPG_BOOTCODE) != 0 && boot_code_differs) {
    jumper_hint = "Verify adapter jumper (J1) is in the write enable position\n";
  } else if (((selection.sel_flags & UPG_PXE) != 0 && rom_differs) ||
             ((selection.sel_flags & RESTORE_CHOSEN) != 0 && (boot_code_differs || rom_differs))) {
    jumper_hint = "Verify adapter jumper (J1) is in the Write Enable position\n";
  }
  if (jumper_hint != nullptr) {
    Output(run.output, MSG_PLAIN, "*** ERROR *** Firmware upgrade failed!\n");
    Output(run.output, MSG_PLAIN, "%s", jumper_hint);
    run.outcome.Add(RUN_ERRORS);
    return;
  }
  console_write(run.output, MSG_PLAIN,
                "*** WARNING *** Replace the adapter jumper (J1) to the Write Protect position\n");
}

// Example: expected 3.26 and read back 3.20 give found "3.20" and no match. Without read_back,
// found stays empty and there is never a match.
void TellReadBack(Run &run, Adapter &adapter, bool read_back) {
  const uint32_t flags = adapter.selection.sel_flags;
  // What the check compares: the boot code on major and minor, the option
  // ROM on all three parts; a restore both.
  struct Compared {
    FwComponent code;
    uint32_t written;
    int parts;
  };
  constexpr Compared kCompared[] = {{FW_BOOTCODE, UPG_BOOTCODE, 2}, {FW_PXE, UPG_PXE, 3}};
  for (const Compared &compared : kCompared) {
    // Components neither written nor part of a chosen restore get no event.
    if ((flags & (compared.written | RESTORE_CHOSEN)) == 0) {
      continue;
    }
    const Component &component = *ComponentFor(compared.code);
    const uint32_t *expected = SelectedVersion(component, adapter.selection);
    uint32_t installed[3] = {};
    InstalledVersion(component, adapter.entry, installed);
    events::Version found;
    if (read_back) {
      found = EventVersionText(installed, static_cast<uint32_t>(compared.parts));
    }
    Tell(run, ReadBack{EventText(adapter.entry.mac_address), EventComponentName(component),
                       EventVersionText(expected, static_cast<uint32_t>(compared.parts)), found,
                       read_back && !VersionDiffers(installed, expected, compared.parts)});
  }
}

void VerifyUpgrade(Run &run, Adapter &adapter) {
  // A failed re-read still decides, on the versions as they now stand.
  if (ReReadInstalledVersions(run, adapter.lib, adapter.entry) == REREAD_NO_ACCESS) {
    // Without diagnostic access neither the jumper check nor the read-back event is made.
    return;
  }
  ReportJumperCheck(run, adapter.entry, adapter.selection);
  TellReadBack(run, adapter);
}
