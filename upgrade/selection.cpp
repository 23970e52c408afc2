#include "upgrade/selection.h"

#include <cstdio>
#include <string>

#include "catalogue/package_catalogue.h"
#include "runstate/models.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"
#include "runstate/version_text.h"
#include "upgrade/descriptions.h"
#include "upgrade/image_check.h"

namespace {

bool NotInPackage(const std::string &text) { return text.find("n/a") != std::string::npos; }

bool PassesGates(const Component &component, const NicEntry &entry,
                 const UpgradeSelection &selection) {
  if ((entry.flags & component.gate_any) == 0) {
    return false;
  }
  if ((RunFlags & RUN_SILENT) != 0 && component.silent_gate != 0 &&
      (entry.flags & component.silent_gate) == 0) {
    return false;
  }
  if ((selection.sel_flags & component.upg_clear) != 0) {
    return false;
  }
  return (entry.flags & component.nic_clear) == 0;
}

void WarnJumper() {
  log_disable();
  Output(CLR_PLAIN, "*** WARNING *** This adapter is equipped with a write protect jumper (J1).\n");
  Output(CLR_PLAIN, "Insure the jumper has been moved to the write enable position.\n");
  log_enable();
}

void PrintHeading(const Component &component, const FwPackageRecord &row, const NicEntry &entry) {
  Output(CLR_PLAIN, component.heading, row.name.c_str(), entry.mac_address);
}

} // namespace

bool RecordPath(const Component &component, const std::string &path, UpgradeSelection &selection) {
  char(&field)[kImagePathSize] = selection.*component.path;
  if (path.size() >= sizeof field) {
    log_write("Error : Image path too long for %s (%lu characters) - %s!\n", component.display,
              static_cast<unsigned long>(path.size()), path.c_str());
    RunFlags |= RUN_ERRORS;
    return false;
  }
  std::snprintf(field, sizeof field, "%s", path.c_str());
  return true;
}

int CompareVersions(const uint32_t *installed, const uint32_t *package, uint32_t parts) {
  for (uint32_t i = 0; i < parts; ++i) {
    if (installed[i] != package[i]) {
      return package[i] > installed[i] ? 1 : -1;
    }
  }
  return 0;
}

Answer ConfirmComponent(const Component &component, NicEntry &entry, UpgradeSelection &selection) {
  char description[kDescriptionSize] = {};
  DescribeChange(component, entry, selection, description);
  char text[kDescriptionSize];
  // A text too long for the prompt's 80 characters is cut; versions never
  // make it that long in practice.
  if (std::snprintf(text, sizeof text, "%s %s - ", "Update", description) >=
      static_cast<int>(sizeof text)) {
    text[sizeof text - 1] = '\0';
  }

  bool newer = false, same = false, newer_by_version = false;
  if ((selection.sel_flags & component.sel_bit) != 0) {
    const bool compared = component.own_kind == 0 || (entry.flags & component.own_kind) != 0;
    if (compared) {
      uint32_t installed[3];
      InstalledVersion(component, entry, installed);
      const int order =
          CompareVersions(installed, component.selected(selection), VersionParts(component, entry));
      newer_by_version = order > 0;
      same = order == 0;
    }
    newer = newer_by_version || (entry.flags & component.replaces) != 0;
    selection.sel_flags |= component.force_bit;
  }

  if ((RunFlags & RUN_CHECK_ONLY) != 0) {
    RunFlags |= newer  ? RUN_CHECK_NEWER_AVAILABLE
                : same ? RUN_CHECK_SAME
                       : RUN_CHECK_INSTALLED_NEWER;
    if (newer) {
      ImageMatchesPackage(component, entry, selection);
    }
    return ANS_NO;
  }
  // A PXE image replacing another agent is asked with the default n.
  const bool pxe_replacing = component.code == FW_PXE && newer && (entry.flags & NIC_HAS_PXE) == 0;
  if (newer && !pxe_replacing) {
    return AskUser(text, ANS_YES, ANS_YES, ANS_YES, "y");
  }
  if (pxe_replacing) {
    Output(CLR_PLAIN, "*** WARNING *** - Installed %s will be replaced by selected PXE.\n",
           (entry.flags & NIC_HAS_CLP) != 0 ? "CLP" : "iSCSI");
  } else if (same) {
    Output(CLR_PLAIN, "*** WARNING *** - Installed %s is the same version as selected %s.\n",
           component.display, component.display);
  } else {
    Output(CLR_PLAIN, "*** WARNING *** - Installed %s is more recent than selected %s.\n",
           component.display, component.display);
  }
  return AskUser(text, ANS_NO, ANS_YES, ANS_NO, "n");
}

void SelectComponent(const Component &component) {
  NicEntry &entry = nic_table[current_adapter];
  UpgradeSelection &selection = upgrade_selection[current_adapter];
  const bool boot_code = component.code == FW_BOOTCODE;
  if (!PassesGates(component, entry, selection)) {
    return;
  }
  if (boot_code && IsJumperModel(entry)) {
    WarnJumper();
  }
  if (!boot_code) {
    log_write("Examining %s files for %s MAC:%-12s%s", component.examining_word, entry.model_name,
              entry.mac_address, component.examining_end);
  }
  FwPackageRecord row;
  const std::string key =
      PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id, entry.subsys_device_id);
  if (ReadNICFwXmlFile(key, row) != 0) {
    selection.sel_flags = 0;
    log_write("Failed to get %s information from file (%s)!\n", component.lookup_word,
              kCataloguePath);
    return;
  }
  // An empty version text leaves the package's version at 0.0.0.
  uint32_t version[3] = {0, 0, 0};
  ParseVersionText((row.*component.version_item).c_str(), version[0], version[1], version[2]);
  if (boot_code) {
    entry.flags |= NIC_ANNOUNCED;
    PrintHeading(component, row, entry);
  }
  const std::string &file = row.*component.file_item;
  if (NotInPackage(file)) {
    return;
  }
  const std::string path = (boot_code ? BootCodeFolder(entry) : component.folder) + file;
  if (!RecordPath(component, path, selection)) {
    return;
  }
  uint32_t *selected = SelectedVersion(component, selection);
  for (uint32_t i = 0; i < component.selected_parts; ++i) {
    selected[i] = version[i];
  }
  selection.sel_flags |= component.sel_bit;
  log_write("Found %s file (%s)!\n", component.found_word, path.c_str());
  if (!boot_code && (entry.flags & NIC_ANNOUNCED) == 0) {
    PrintHeading(component, row, entry);
  }

  switch (ConfirmComponent(component, entry, selection)) {
  case ANS_YES:
    selection.sel_flags |= component.upg_bit;
    break;
  case ANS_QUIT:
    RunFlags |= RUN_USER_QUIT;
    selection.sel_flags = 0;
    break;
  case ANS_CONTINUE:
    RunFlags |= RUN_SELECTION_DONE;
    break;
  case ANS_NO:
    if (boot_code) {
      selection.sel_flags = 0;
    }
    break;
  }
}
