#include "discovery/report_components.h"

namespace {

// In the order of the tests, the first match winning. The writer only ever
// names one component per text; for an edited text naming two, the reader
// takes the same one for the versions and for the selection.
constexpr ReportComponent kReportComponents[] = {
    {"Bootcode", nullptr, FW_BOOTCODE, NIC_HAS_BOOTCODE},
    {"PXE", nullptr, FW_PXE, NIC_HAS_PXE},
    {"CLP", nullptr, FW_CLP, NIC_HAS_CLP},
    {"iSCSI", "ISCSI", FW_ISCSI, NIC_HAS_ISCSI},
    {"UMP", nullptr, FW_UMP, NIC_HAS_UMP},
    {"IPMI", nullptr, FW_IPMI, NIC_HAS_IPMI},
    {"NCSI", nullptr, FW_NCSI, NIC_HAS_NCSI},
};

} // namespace

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

const ReportComponent *FindReportComponent(std::string_view type) {
  for (const ReportComponent &component : kReportComponents) {
    if (Contains(type, component.text) ||
        (component.also != nullptr && Contains(type, component.also))) {
      return &component;
    }
  }
  return nullptr;
}

const Component &UpgradeComponentFor(const ReportComponent &report, uint32_t iscsi_kind) {
  const FwComponent code =
      report.code == FW_ISCSI && iscsi_kind == NIC_HAS_ISCSI_BOOT ? FW_ISCSI_BOOT : report.code;
  return *ComponentFor(code);
}
