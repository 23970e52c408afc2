// The components as a report names them (their table rows' report types),
// for the writer's actions and the reader's versions and selections alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "adapters/adapter_table.h"
#include "adapters/firmware_components.h"

// The first component, in kReportTypeOrder, whose report type or other
// spelling `type` contains (letter case as written); nullptr when none. The
// writer only ever names one component per text; for an edited text naming
// two, the reader takes the same one for the versions and for the selection.
// For iSCSI the separate image, whose place the boot agent takes on adapters
// without its slot.
const Component *FindReportComponent(std::string_view type);

// The upgrade's component that an item of `report` stands for on an adapter
// whose iSCSI image is of `iscsi_kind` (NIC_HAS_ISCSI or NIC_HAS_ISCSI_BOOT).
const Component &UpgradeComponentFor(const Component &report, uint32_t iscsi_kind);

bool Contains(std::string_view text, std::string_view word);
