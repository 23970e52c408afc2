// The one-line description of a change, such as "PXE 1.2.3 to 1.2.4", that
// the prompt shows after "Update" and the upgrade step after "Upgrading".
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "run/run.h"
#include "upgrade/components.h"

// What the upgrade's passes share: the run, the one-time notice and the
// answer c. The first of the iSCSI-removal warning and the "several minutes"
// notice is shown, then neither (with /v, none). After c no later component
// of any adapter is asked.
struct UpgradeContext {
  explicit UpgradeContext(Run &the_run)
      : run(the_run), notice_shown(the_run.options.Has(RUN_OPTION_V)) {}
  Run &run;
  bool notice_shown;
  bool selection_done = false;
};

// Descriptions and the prompt built from them hold 80 characters with the
// terminator.
constexpr std::size_t kDescriptionSize = 80;

// Writes the description of `component` into `out` (kDescriptionSize bytes),
// which the caller has cleared: it stays empty when no rule applies. A PXE
// image replacing an iSCSI boot agent first prints the one-time
// iSCSI-removal warning.
void DescribeChange(UpgradeContext &upgrade, const Component &component, const NicEntry &entry,
                    const UpgradeSelection &selection, char *out);
