/*
 * Picks the adapter-dependent flash option word and boot code folder. Boot code and NCSI choose by
 * model, and every other component uses its table option.
 */
#include "upgrade/components.h"

#include "adapters/models.h"

const char *FlashOption(const Component &component, const NicEntry &entry) {
  if (component.code == FW_BOOTCODE) {
    return IsMfwBootcodeModel(entry) ? "-mfw1" : "-bc";
  }
  if (component.code == FW_NCSI) {
    return IsMultiFunction(entry.nic_type) ? "-ncsi" : "-mgmt";
  }
  return component.option;
}

const char *BootCodeFolder(const NicEntry &entry) {
  return IsMfwBootcodeModel(entry) ? "nic_fw/mfw/" : "nic_fw/bootcode/";
}
