#include "upgrade/descriptions.h"

#include <cstdio>
#include <string>

#include "helpers/version_text.h"
#include "runstate/output.h"

namespace {

// The boot agent the adapter carries, by the rules in their order; a later
// match replaces an earlier one.
struct AgentRule {
  uint32_t bit;
  const char *word;
};
constexpr AgentRule kAgentRules[] = {
    {NIC_HAS_ISCSI_BOOT, "iSCSI"},
    {NIC_HAS_PXE, "PXE"},
    {NIC_HAS_CLP, "CLP"},
};

void Write(char *out, const std::string &text) {
  std::snprintf(out, kDescriptionSize, "%s", text.c_str());
}

void WarnIscsiRemoval(UpgradeContext &upgrade) {
  if (!upgrade.notice_shown) {
    Output(MSG_PLAIN,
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
      entry.nic_type != NIC_TYPE_MF4 && entry.nic_type != NIC_TYPE_MF5) {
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
  for (const AgentRule &rule : kAgentRules) {
    if ((entry.flags & rule.bit) == 0) {
      continue;
    }
    if (component.code == FW_PXE && rule.bit == NIC_HAS_ISCSI_BOOT) {
      WarnIscsiRemoval(upgrade);
    }
    const std::string target =
        rule.bit == component.nic_bit ? std::string() : std::string(component.display) + " ";
    Write(out, std::string(rule.word) + " " + VersionNumbersText(installed, parts) + " to " +
                   target + VersionNumbersText(selected, parts));
  }
}
