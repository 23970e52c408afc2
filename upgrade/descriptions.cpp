/*
 * Builds the one-line change text of a component into the caller's cleared buffer. DescribeChange
 * stops early, leaving the buffer empty, when the component needs a selection bit that is unset,
 * or is typed and the adapter is neither legacy nor multi-function. Otherwise it writes "display
 * installed to selected". For a boot agent it writes one such text for each agent the adapter
 * carries.
 */
#include "upgrade/descriptions.h"

#include <cstdio>
#include <string>

#include "encoding/version_text.h"
#include "output/output.h"

namespace {

void Write(char *out, const std::string &text) {
  // snprintf cuts anything past 79 characters and always terminates, because out holds
  // kDescriptionSize bytes.
  std::snprintf(out, kDescriptionSize, "%s", text.c_str());
}

void WarnIscsiRemoval(UpgradeContext &upgrade) {
  // notice_shown is shared with the restore's "several minutes" notice, so whichever of the two
  // comes first is the only one shown.
  if (!upgrade.notice_shown) {
    Output(upgrade.run.output, MSG_PLAIN,
           "*** WARNING *** - This will remove any iSCSI configuration from the system.\n");
    upgrade.notice_shown = true;
  }
}

} // namespace

void DescribeChange(UpgradeContext &upgrade, const Component &component, const NicEntry &entry,
                    const UpgradeSelection &selection, char *out) {
  if (component.description_needs_selection && (selection.sel_flags & component.sel_bit) == 0) {
    return;
  }
  if (component.typed_description && entry.nic_type != NIC_TYPE_LEGACY &&
      !IsMultiFunction(entry.nic_type)) {
    return;
  }
  uint32_t installed[3] = {};
  InstalledVersion(component, entry, installed);
  const uint32_t *selected = SelectedVersion(component, selection);
  const uint32_t parts = VersionParts(component, entry);

  if (!component.boot_agent) {
    Write(out, std::string(component.display) + " " + VersionNumbersText(installed, parts) +
                   " to " + VersionNumbersText(selected, parts));
    return;
  }
  // Each matching agent overwrites out, so the last agent in kDescribedAgentOrder that the adapter
  // carries gives the final text.
  for (const FwComponent code : kDescribedAgentOrder) {
    const Component &agent = Row(code);
    if ((entry.flags & agent.nic_bit) == 0) {
      continue;
    }
    if (component.code == FW_PXE && code == FW_ISCSI_BOOT) {
      WarnIscsiRemoval(upgrade);
    }
    // When the agent is the component itself, the component's display name is left out before the
    // selected version.
    const std::string target =
        code == component.code ? std::string() : std::string(component.display) + " ";
    Write(out, std::string(agent.agent_word) + " " + VersionNumbersText(installed, parts) + " to " +
                   target + VersionNumbersText(selected, parts));
  }
}
