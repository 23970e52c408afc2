// The components as a report names them, for the writer's actions and the
// reader's versions and selections alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "runstate/adapter_table.h"
#include "upgrade/components.h"

struct ReportComponent {
  const char *text;
  // Another spelling the reader accepts, or nullptr.
  const char *also;
  // The upgrade's component; for iSCSI the separate image, whose place the
  // boot agent takes on adapters without its slot.
  FwComponent code;
  uint32_t nic_bit;
};

// The first component whose text `type` contains (letter case as written);
// nullptr when none.
const ReportComponent *FindReportComponent(std::string_view type);

// The upgrade's component that an item of `report` stands for on an adapter
// whose iSCSI image is of `iscsi_kind` (NIC_HAS_ISCSI or NIC_HAS_ISCSI_BOOT).
const Component &UpgradeComponentFor(const ReportComponent &report, uint32_t iscsi_kind);

bool Contains(std::string_view text, std::string_view word);
