/*
 * Maps a report's type text to a component row by substring search. Where the adapter's iSCSI kind
 * is the boot agent, an iSCSI row is turned into the boot agent's row.
 */
#include "discovery/report_components.h"

bool Contains(std::string_view text, std::string_view word) {
  // An empty word is found in any text, since find of an empty view returns 0.
  return text.find(word) != std::string_view::npos;
}

const Component *FindReportComponent(std::string_view type) {
  for (const FwComponent code : kReportTypeOrder) {
    const Component *component = ComponentFor(code);
    if (Contains(type, component->report_type) ||
        (component->report_also != nullptr && Contains(type, component->report_also))) {
      return component;
    }
  }
  return nullptr;
}

const Component &UpgradeComponentFor(const Component &report, uint32_t iscsi_kind) {
  const FwComponent code =
      report.code == FW_ISCSI && iscsi_kind == NIC_HAS_ISCSI_BOOT ? FW_ISCSI_BOOT : report.code;
  return *ComponentFor(code);
}
