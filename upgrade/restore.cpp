/*
 * Offers and runs a restore of boot code, with the option ROM or IPMI, from saved backups.
 * SelectRestore lists the backup folder and passes each file to OfferBackup, which reads it, keeps
 * it only if its identity and MAC match the adapter, and asks through Is_Restore_Needed until one
 * is chosen or the user quits. The choice stays in the adapter's selection as RESTORE_CHOSEN
 * together with the backup path. Do_Restore later reads these to run torvel's restorenvram.
 * DescRestore builds the change text used by both the prompt and the restore step.
 */
#include "upgrade/restore.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/models.h"
#include "encoding/version_text.h"
#include "images/image_file.h"
#include "output/output.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "run/event_facts.h"
#include "upgrade/flash_command.h"
#include "upgrade/selection.h"

namespace {

// Holds the description and the prompt text, the terminator included.
constexpr std::size_t kTextSize = 80;

bool SameIdentity(const NicEntry &entry, const UpgradeSelection &selection) {
  return selection.image_vendor_id == entry.vendor_id &&
         selection.image_device_id == entry.device_id &&
         selection.image_subsys_vendor_id == entry.subsys_vendor_id &&
         selection.image_subsys_device_id == entry.subsys_device_id &&
         std::memcmp(selection.image_mac, entry.mac_address, sizeof selection.image_mac) == 0;
}

// The file's full path; false (and nothing recorded) when it does not fit
// the field, so that a cut path never names another file.
bool RecordBackupPath(Run &run, const std::string &path, UpgradeSelection &selection) {
  // A path exactly the field's size would lose its last character, so equal length is refused as
  // well.
  if (path.size() >= sizeof selection.restore_file) {
    log_write(run.output, "Error : Backup path too long - %s!\n", path.c_str());
    return false;
  }
  std::snprintf(selection.restore_file, sizeof selection.restore_file, "%s", path.c_str());
  return true;
}

// The adapter's heading, once per run, with the jumper warning of its model.
void AnnounceAdapter(Run &run, NicEntry &entry) {
  // The flag on the entry shows the heading once for the adapter, however many of its backups
  // match.
  if ((entry.flags & NIC_ANNOUNCED) != 0) {
    return;
  }
  entry.flags |= NIC_ANNOUNCED;
  Output(run.output, MSG_PLAIN, "\r\nFound %s MAC: %-12s \r\n", entry.product_name,
         entry.mac_address);
  if (IsJumperModel(entry)) {
    console_write(run.output, MSG_PLAIN,
                  "*** WARNING *** This adapter is equipped with a write protect jumper (J1).\r\n");
    console_write(run.output, MSG_PLAIN,
                  "Insure the jumper has been moved to the write enable position.\r\n");
  }
}

enum class Offer { passed, settled };

// Reads one backup and, when it is this adapter's, asks whether to restore
// it: settled when the answer ends the search (chosen, or quit).
Offer OfferBackup(Run &run, Adapter &adapter, const std::string &path) {
  NicEntry &entry = adapter.entry;
  UpgradeSelection &selection = adapter.selection;
  // The selection is reset for each file, so nothing from a backup read earlier carries into this
  // one.
  selection = UpgradeSelection{};
  if (!RecordBackupPath(run, path, selection)) {
    return Offer::passed;
  }
  if (!TryInspectImageFile(run, adapter.lib, selection, selection.restore_file)) {
    log_write(run.output, "Failed to get firmware information from file (%s)!\r\n",
              selection.restore_file);
    // Clearing sel_flags drops whatever the inspection marked, so a file that is passed over
    // leaves no choice behind.
    selection.sel_flags = 0;
    return Offer::passed;
  }
  if (!SameIdentity(entry, selection)) {
    selection.sel_flags = 0;
    return Offer::passed;
  }
  debug_write(run.output, "Found restore file (%s)!\r\n", selection.restore_file);
  AnnounceAdapter(run, entry);
  // Yes settles with RESTORE_CHOSEN. Quit settles with nothing chosen and RUN_USER_QUIT. No and
  // continue both move on to the next backup.
  switch (Is_Restore_Needed(run, entry, selection)) {
  case ANS_YES:
    selection.sel_flags |= RESTORE_CHOSEN;
    return Offer::settled;
  case ANS_QUIT:
    run.outcome.Add(RUN_USER_QUIT);
    selection.sel_flags = 0;
    return Offer::settled;
  case ANS_NO:
  case ANS_CONTINUE:
    selection.sel_flags = 0;
    break;
  }
  return Offer::passed;
}

} // namespace

void DescRestore(const NicEntry &entry, const UpgradeSelection &s, char *out, std::size_t size) {
  // Boot code and IPMI versions show two numbers; option ROM versions show three.
  const auto text = [](const uint32_t *numbers, uint32_t parts) {
    return VersionNumbersText(numbers, parts);
  };
  std::string change = "Boot Code " + text(entry.installed[FW_BOOTCODE], 2) + " to " +
                       text(s.image_version[FW_BOOTCODE], 2);
  // PXE comes first: when both SEL_PXE and SEL_IPMI are set, only the PXE part is described.
  if ((s.sel_flags & SEL_PXE) != 0) {
    // The installed agent the backup's option ROM replaces; the backup's ROM
    // is called PXE whatever its kind.
    std::string replaced = "and to PXE ";
    // The first agent in kRestoredAgentOrder that the adapter carries names the ROM being
    // replaced. With no such agent the text stays "and to PXE " with no installed version. For the
    // FW_PXE agent the word "PXE " is not repeated before the backup's version.
    for (const FwComponent code : kRestoredAgentOrder) {
      const Component &agent = Row(code);
      if ((entry.flags & agent.nic_bit) != 0) {
        replaced = std::string("and ") + agent.agent_word + " " +
                   text(entry.installed[kOptionRomSlot], 3) + " to " +
                   (code == FW_PXE ? "" : "PXE ");
        break;
      }
    }
    change += " " + replaced + text(s.image_version[FW_PXE], 3);
  } else if ((s.sel_flags & SEL_IPMI) != 0) {
    // Without NIC_HAS_IPMI there is no installed IPMI version, so the text reads " and to IPMI "
    // followed by the backup's version.
    change += (entry.flags & NIC_HAS_IPMI) != 0
                  ? " and IPMI " + text(entry.installed[FW_IPMI], 2) + " to "
                  : std::string(" and to IPMI ");
    change += text(s.image_version[FW_IPMI], 2);
  }
  std::snprintf(out, size, "%s", change.c_str());
}

Answer Is_Restore_Needed(Run &run, const NicEntry &entry, const UpgradeSelection &selection) {
  char description[kTextSize] = {};
  DescRestore(entry, selection, description, sizeof description);
  char text[kTextSize];
  // A prompt longer than 79 characters is cut, with a terminator in the last byte.
  if (std::snprintf(text, sizeof text, "%s %s - ", "Restore", description) >=
      static_cast<int>(sizeof text)) {
    text[sizeof text - 1] = '\0';
  }
  const uint32_t boot_code[2] = {entry.installed[FW_BOOTCODE][0], entry.installed[FW_BOOTCODE][1]};
  const uint32_t rom[3] = {entry.installed[kOptionRomSlot][0], entry.installed[kOptionRomSlot][1],
                           entry.installed[kOptionRomSlot][2]};
  const uint32_t ipmi[2] = {entry.installed[FW_IPMI][0], entry.installed[FW_IPMI][1]};
  const int boot_code_order = CompareVersions(boot_code, selection.image_version[FW_BOOTCODE], 2);
  // A part the backup does not carry gets order 0, the same as equal.
  const int rom_order = (selection.sel_flags & SEL_PXE) != 0
                            ? CompareVersions(rom, selection.image_version[FW_PXE], 3)
                            : 0;
  const int ipmi_order = (selection.sel_flags & SEL_IPMI) != 0
                             ? CompareVersions(ipmi, selection.image_version[FW_IPMI], 2)
                             : 0;

  // A positive boot code order, or equal boot code with a positive ROM or IPMI order, asks with
  // yes as the default and as every unattended answer, and shows no warning.
  if (boot_code_order > 0 || (boot_code_order == 0 && (rom_order > 0 || ipmi_order > 0))) {
    return AskUser(run, text, ANS_YES, ANS_YES, ANS_YES, "y");
  }
  // Neither order is positive here. Since an unselected part's order is 0, equal boot code picks
  // the "same version" warning unless both parts are selected and both differ. For example, equal
  // boot code, ROM order -1 and no IPMI gives ipmi_order 0 and so the "same version" warning.
  if (boot_code_order == 0 && (rom_order == 0 || ipmi_order == 0)) {
    Output(run.output, MSG_PLAIN,
           "*** WARNING *** - Installed firmware is the same version as selected firmware.\n");
  } else {
    Output(run.output, MSG_PLAIN,
           "*** WARNING *** - Installed firmware is more recent than selected firmware.\n");
  }
  // After a warning the default and /y answer is no, but a forced silent run still answers yes.
  return AskUser(run, text, ANS_NO, ANS_YES, ANS_NO, "n");
}

RestoreChoice SelectRestore(Run &run, Adapter &adapter) {
  const NicEntry &entry = adapter.entry;
  // Adapters without boot code and multi-function adapters are never offered a restore.
  if ((entry.flags & NIC_HAS_BOOTCODE) == 0 || IsMultiFunction(entry.nic_type)) {
    return RestoreChoice::not_restorable;
  }
  debug_write(run.output, "Examining Restore files for %s MAC:%-12s\r\n", entry.product_name,
              entry.mac_address);
  std::vector<platform::FolderEntry> listing;
  std::string pattern;
  unsigned long error = 0;
  if (!platform::ListFolder(run.paths.backup_folder, listing, pattern, error)) {
    log_write(run.output, "SelectRestore() FindFirstFile() %s failed %d\r\n", pattern.c_str(),
              static_cast<int>(error));
    return RestoreChoice::no_listing;
  }
  bool any_candidate = false;
  for (const platform::FolderEntry &candidate : listing) {
    // Entries the listing marks as passed_over are skipped and do not count as candidates.
    if (candidate.passed_over) {
      continue;
    }
    any_candidate = true;
    // The first backup that settles ends the search, and later files are not read.
    if (OfferBackup(run, adapter, run.paths.backup_folder + candidate.name) == Offer::settled) {
      return RestoreChoice::offered;
    }
  }
  // no_backups is returned only when the folder held no candidate; if every candidate was
  // declined, the result is still offered, with nothing chosen.
  if (!any_candidate) {
    PrintSummary(run, MSG_PLAIN, "\nNo images have been saved for firmware restore \n");
    RunEnds(run, events::Outcome::no_backups);
    return RestoreChoice::no_backups;
  }
  return RestoreChoice::offered;
}

int Do_Restore(UpgradeContext &upgrade, Adapter &adapter, bool &verify_due) {
  Run &run = upgrade.run;
  const NicEntry &entry = adapter.entry;
  const UpgradeSelection &selection = adapter.selection;
  verify_due = false;
  // Without RESTORE_CHOSEN nothing runs and 0 is returned, with verify_due already false.
  if ((selection.sel_flags & RESTORE_CHOSEN) == 0) {
    return 0;
  }
  // The OS MAC, not the displayed one, goes into the command line, so it must be 12 hex digits
  // before it is used.
  if (!IsCommandLineMac(entry.os_mac_address)) {
    Output(run.output, MSG_ERROR, "Invalid MAC address from the management library - %s\n",
           entry.os_mac_address);
    run.outcome.Add(RUN_ERRORS);
    return 1;
  }
  // This shares notice_shown with the iSCSI warning, and /v starts it as already shown.
  if (!upgrade.notice_shown) {
    upgrade.notice_shown = true;
    console_write(run.output, MSG_PLAIN,
                  "\nThe Firmware Restore will take several minutes.  Please be patient.\n");
  }
  char description[kTextSize] = {};
  DescRestore(entry, selection, description, sizeof description);
  Output(run.output, MSG_PLAIN, "\nSelecting %s MAC: %-12s \n", entry.model_name,
         entry.mac_address);
  Output(run.output, MSG_PLAIN, "Restoring %s\n", description);
  events::ToolRun tool;
  tool.mac = EventText(entry.mac_address);
  tool.component = "restore";
  tool.words = {".\\torvel", entry.os_mac_address, "restorenvram", selection.restore_file};
  // The backup written back.
  tool.backup = EventText(selection.restore_file);
  // Never silent: -p with -s is a usage error.
  const int code = RunFlashTool(run, tool, false, "Restore");
  if (code == 0) {
    run.outcome.Add(RUN_UPDATED);
    // verify_due is set only on success, and only for jumper models.
    verify_due = IsJumperModel(entry);
    return 0;
  }
  run.outcome.Add(RUN_ERRORS);
  // The failure code is logged here in hexadecimal, while the upgrade logs its code in decimal.
  log_write(run.output, "ERROR: Restore of %s MAC: %-12s failed with internal error %x\n",
            entry.model_name, entry.mac_address, static_cast<unsigned>(code));
  console_write(run.output, MSG_PLAIN, "ERROR: Restore of %s MAC: %-12s failed.\n",
                entry.model_name, entry.mac_address);
  return 1;
}
