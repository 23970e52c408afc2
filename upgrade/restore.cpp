#include "upgrade/restore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "images/image_file.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "runstate/models.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"
#include "upgrade/flash_command.h"
#include "upgrade/selection.h"

namespace {

constexpr std::size_t kTextSize = 80;

int I(uint32_t value) { return static_cast<int>(value); }

// The installed agent a backup's option ROM replaces, in the order the rows
// are tried; the backup's ROM is called PXE whatever its kind.
struct AgentRow {
  uint32_t installed_bit;
  const char *format;
};
constexpr AgentRow kAgentRows[] = {
    {NIC_HAS_PXE, "Boot Code %d.%d to %d.%d and PXE %d.%d.%d to %d.%d.%d"},
    {NIC_HAS_ISCSI_BOOT, "Boot Code %d.%d to %d.%d and iSCSI %d.%d.%d to PXE %d.%d.%d"},
    {NIC_HAS_CLP, "Boot Code %d.%d to %d.%d and CLP %d.%d.%d to PXE %d.%d.%d"},
};

bool SameIdentity(const NicEntry &entry, const UpgradeSelection &selection) {
  return selection.image_vendor_id == entry.vendor_id &&
         selection.image_device_id == entry.device_id &&
         selection.image_subsys_vendor_id == entry.subsys_vendor_id &&
         selection.image_subsys_device_id == entry.subsys_device_id &&
         std::memcmp(selection.image_mac, entry.mac_address, sizeof selection.image_mac) == 0;
}

// The file's full path; false (and nothing recorded) when it does not fit
// the field, so that a cut path never names another file.
bool RecordBackupPath(const std::string &path, UpgradeSelection &selection) {
  if (path.size() >= sizeof selection.restore_file) {
    log_write("Error : Backup path too long - %s!\n", path.c_str());
    return false;
  }
  std::snprintf(selection.restore_file, sizeof selection.restore_file, "%s", path.c_str());
  return true;
}

} // namespace

void DescRestore(const NicEntry &entry, const UpgradeSelection &s, char *out, std::size_t size) {
  const int bc[4] = {I(entry.bootcode_major), I(entry.bootcode_minor), I(s.bootcode_ver[0]),
                     I(s.bootcode_ver[1])};
  if ((s.sel_flags & SEL_PXE) != 0) {
    for (const AgentRow &row : kAgentRows) {
      if ((entry.flags & row.installed_bit) != 0) {
        std::snprintf(out, size, row.format, bc[0], bc[1], bc[2], bc[3], I(entry.rom_major),
                      I(entry.rom_minor), I(entry.rom_build), I(s.pxe_ver[0]), I(s.pxe_ver[1]),
                      I(s.pxe_ver[2]));
        return;
      }
    }
    std::snprintf(out, size, "Boot Code %d.%d to %d.%d and to PXE %d.%d.%d", bc[0], bc[1], bc[2],
                  bc[3], I(s.pxe_ver[0]), I(s.pxe_ver[1]), I(s.pxe_ver[2]));
  } else if ((s.sel_flags & SEL_IPMI) != 0) {
    if ((entry.flags & NIC_HAS_IPMI) != 0) {
      std::snprintf(out, size, "Boot Code %d.%d to %d.%d and IPMI %d.%d to %d.%d", bc[0], bc[1],
                    bc[2], bc[3], I(entry.ipmi_major), I(entry.ipmi_minor), I(s.ipmi_ver[0]),
                    I(s.ipmi_ver[1]));
    } else {
      std::snprintf(out, size, "Boot Code %d.%d to %d.%d and to IPMI %d.%d", bc[0], bc[1], bc[2],
                    bc[3], I(s.ipmi_ver[0]), I(s.ipmi_ver[1]));
    }
  } else {
    std::snprintf(out, size, "Boot Code %d.%d to %d.%d", bc[0], bc[1], bc[2], bc[3]);
  }
}

Answer Is_Restore_Needed(const NicEntry &entry, const UpgradeSelection &selection) {
  char description[kTextSize] = {};
  DescRestore(entry, selection, description, sizeof description);
  char text[kTextSize];
  if (std::snprintf(text, sizeof text, "%s %s - ", "Restore", description) >=
      static_cast<int>(sizeof text)) {
    text[sizeof text - 1] = '\0';
  }
  const uint32_t boot_code[2] = {entry.bootcode_major, entry.bootcode_minor};
  const uint32_t rom[3] = {entry.rom_major, entry.rom_minor, entry.rom_build};
  const uint32_t ipmi[2] = {entry.ipmi_major, entry.ipmi_minor};
  const int boot_code_order = CompareVersions(boot_code, selection.bootcode_ver, 2);
  const int rom_order =
      (selection.sel_flags & SEL_PXE) != 0 ? CompareVersions(rom, selection.pxe_ver, 3) : 0;
  const int ipmi_order =
      (selection.sel_flags & SEL_IPMI) != 0 ? CompareVersions(ipmi, selection.ipmi_ver, 2) : 0;

  if (boot_code_order > 0 || (boot_code_order == 0 && (rom_order > 0 || ipmi_order > 0))) {
    return AskUser(text, ANS_YES, ANS_YES, ANS_YES, "y");
  }
  if (boot_code_order == 0 && (rom_order == 0 || ipmi_order == 0)) {
    Output(CLR_PLAIN,
           "*** WARNING *** - Installed firmware is the same version as selected firmware.\n");
  } else {
    Output(CLR_PLAIN,
           "*** WARNING *** - Installed firmware is more recent than selected firmware.\n");
  }
  return AskUser(text, ANS_NO, ANS_YES, ANS_NO, "n");
}

int SelectRestore() {
  NicEntry &entry = nic_table[current_adapter];
  UpgradeSelection &selection = upgrade_selection[current_adapter];
  if ((entry.flags & NIC_HAS_BOOTCODE) == 0 || entry.nic_type == NIC_TYPE_MF4 ||
      entry.nic_type == NIC_TYPE_MF5) {
    return 2;
  }
  debug_write("Examining Restore files for %s MAC:%-12s\r\n", entry.product_name,
              entry.mac_address);
  std::vector<platform::FolderEntry> listing;
  std::string pattern;
  unsigned long error = 0;
  if (!platform::ListFolder(backup_folder, listing, pattern, error)) {
    log_write("SelectRestore() FindFirstFile() %s failed %d\r\n", pattern.c_str(),
              static_cast<int>(error));
    return 1;
  }
  bool any_candidate = false;
  for (const platform::FolderEntry &candidate : listing) {
    if (candidate.passed_over) {
      continue;
    }
    any_candidate = true;
    selection = UpgradeSelection{};
    if (!RecordBackupPath(backup_folder + candidate.name, selection)) {
      continue;
    }
    if (!TryInspectImageFile(selection, selection.restore_file)) {
      log_write("Failed to get firmware information from file (%s)!\r\n", selection.restore_file);
      selection.sel_flags = 0;
      continue;
    }
    if (!SameIdentity(entry, selection)) {
      selection.sel_flags = 0;
      continue;
    }
    debug_write("Found restore file (%s)!\r\n", selection.restore_file);
    if ((entry.flags & NIC_ANNOUNCED) == 0) {
      entry.flags |= NIC_ANNOUNCED;
      Output(CLR_PLAIN, "\r\nFound %s MAC: %-12s \r\n", entry.product_name, entry.mac_address);
      if (IsJumperModel(entry)) {
        log_disable();
        Output(CLR_PLAIN,
               "*** WARNING *** This adapter is equipped with a write protect jumper (J1).\r\n");
        Output(CLR_PLAIN, "Insure the jumper has been moved to the write enable position.\r\n");
        log_enable();
      }
    }
    switch (Is_Restore_Needed(entry, selection)) {
    case ANS_YES:
      selection.sel_flags |= RESTORE_CHOSEN;
      return 0;
    case ANS_QUIT:
      RunFlags |= RUN_USER_QUIT;
      selection.sel_flags = 0;
      return 0;
    case ANS_NO:
    case ANS_CONTINUE:
      selection.sel_flags = 0;
      break;
    }
  }
  if (!any_candidate) {
    Output(CLR_PLAIN, "\nNo images have been saved for firmware restore \n");
    std::exit(2);
  }
  return 0;
}

int Do_Restore() {
  const NicEntry &entry = nic_table[current_adapter];
  const UpgradeSelection &selection = upgrade_selection[current_adapter];
  if ((selection.sel_flags & RESTORE_CHOSEN) == 0) {
    return 0;
  }
  if (!IsCommandLineMac(entry.os_mac_address)) {
    Output(CLR_ERROR, "Invalid MAC address from the management library - %s\n",
           entry.os_mac_address);
    RunFlags |= RUN_ERRORS;
    return 1;
  }
  if ((RunFlags & RUN_NOTICE_SHOWN) == 0) {
    RunFlags |= RUN_NOTICE_SHOWN;
    log_disable();
    Output(CLR_PLAIN, "\nThe Firmware Restore will take several minutes.  Please be patient.\n");
    log_enable();
  }
  char description[kTextSize] = {};
  DescRestore(entry, selection, description, sizeof description);
  Output(CLR_PLAIN, "\nSelecting %s MAC: %-12s \n", entry.model_name, entry.mac_address);
  Output(CLR_PLAIN, "Restoring %s\n", description);
  std::vector<std::string> words = {".\\torvel", entry.os_mac_address, "restorenvram",
                                    selection.restore_file};
  const bool silent = (RunFlags & RUN_SILENT) != 0;
  if (silent) {
    words.insert(words.end(), {">>", log_path, "2>&1"});
  }
  const int code = RunFlashTool(JoinCommandLine(words, silent));
  if (code == 0) {
    RunFlags |= RUN_UPDATED;
    if (IsJumperModel(entry)) {
      RunFlags |= RUN_VERIFY_PENDING;
    }
    return 0;
  }
  RunFlags |= RUN_ERRORS;
  log_write("ERROR: Restore of %s MAC: %-12s failed with internal error %x\n", entry.model_name,
            entry.mac_address, static_cast<unsigned>(code));
  log_disable();
  Output(CLR_PLAIN, "ERROR: Restore of %s MAC: %-12s failed.\n", entry.model_name,
         entry.mac_address);
  log_enable();
  return 1;
}
