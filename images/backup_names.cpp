/*
 * Builds a backup file's name from the adapter's MAC, a boot code version and the version of the
 * first installed component in an order picked by what is being written, then makes it unique.
 * Uniqueness is checked against names the run already handed out and entries already on disk, and
 * the chosen name is recorded in the run.
 */
#include "images/backup_names.h"

#include <cstdio>
#include <string_view>

#include "adapters/firmware_components.h"
#include "encoding/version_text.h"
#include "platform/system.h"

std::string BackupFileName(const std::string &folder, const NicEntry &entry,
                           const UpgradeSelection &selection, FwComponent component) {
  const bool legacy = entry.nic_type == NIC_TYPE_LEGACY;
  const bool boot_code_write = component == FW_BOOTCODE;
  // True only when the selection also upgrades boot code; the name then carries the selection's
  // boot code version, not the installed one.
  const bool after_boot_code = !boot_code_write && (selection.sel_flags & UPG_BOOTCODE) != 0;
  const BackupNameOrder &order = boot_code_write   ? kBackupNamesOfBootCodeWrite
                                 : after_boot_code ? kBackupNamesAfterBootCode
                                                   : kBackupNamesWithoutBootCode;

  uint32_t boot_code[3] = {entry.installed[FW_BOOTCODE][0], entry.installed[FW_BOOTCODE][1],
                           entry.installed[FW_BOOTCODE][2]};
  if (after_boot_code) {
    for (int i = 0; i < 3; ++i) {
      boot_code[i] = selection.image_version[FW_BOOTCODE][i];
    }
  }
  char mac[16];
  // The MAC is space-padded to 12 characters; anything past 15 is cut by the buffer.
  std::snprintf(mac, sizeof mac, "%-12s", entry.mac_address);
  // A legacy adapter shows two boot code numbers, the others three.
  std::string name = folder + mac + ".bc" + VersionNumbersText(boot_code, legacy ? 2 : 3);

  // Only the first component in the order whose bit is set in the entry's flags adds a part; with
  // none set, the name has just the boot code part.
  for (const FwComponent code : legacy ? order.legacy : order.multi_function) {
    const Component &part = *ComponentFor(code);
    if ((entry.flags & part.nic_bit) == 0) {
      continue;
    }
    uint32_t version[3] = {};
    InstalledVersion(part, entry, version);
    name +=
        std::string(".") + part.backup_letters + VersionNumbersText(version, InstalledParts(part));
    break;
  }
  return name + ".bin";
}

std::string FirstFreeName(const std::string &name,
                          const std::function<bool(const std::string &)> &taken) {
  if (!taken(name)) {
    return name;
  }
  static constexpr std::string_view kEnd = ".bin";
  // For example, taken "x.bin" gives "x-2.bin", while taken "x" gives "x-2".
  const bool has_end = name.size() >= kEnd.size() &&
                       std::string_view(name).substr(name.size() - kEnd.size()) == kEnd;
  const std::string stem = has_end ? name.substr(0, name.size() - kEnd.size()) : name;
  const std::string end = has_end ? std::string(kEnd) : std::string();
  // Ends: only finitely many names are ever taken.
  for (unsigned long number = 2;; ++number) {
    std::string candidate = stem + "-" + std::to_string(number) + end;
    if (!taken(candidate)) {
      return candidate;
    }
  }
}

std::string TakeBackupFileName(Run &run, const NicEntry &entry, const UpgradeSelection &selection,
                               FwComponent component) {
  std::string name = FirstFreeName(
      BackupFileName(run.paths.backup_folder, entry, selection, component),
      [&run](const std::string &candidate) {
        return run.backup_names.count(candidate) != 0 || platform::EntryExists(candidate);
      });
  // Recording the name stops a later write in the same run from getting it, even before its file
  // exists.
  run.backup_names.insert(name);
  return name;
}
