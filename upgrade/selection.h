// The selection pass for one adapter: for each component, the package's
// image and version, the comparison with the installed version, the
// question, and the outcome in the adapter's UpgradeSelection.
#pragma once

#include <string>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "catalogue/package_catalogue.h"
#include "output/events.h"
#include "upgrade/components.h"
#include "upgrade/descriptions.h"
#include "upgrade/prompt.h"

// Selects `component` for `adapter`.
void SelectComponent(UpgradeContext &upgrade, const Component &component, Adapter &adapter);

// Why an image is not written (or, in a check, not recommended) after all.
constexpr const char *kImageNotThePackages =
    "the image file does not match the package's hash, or cannot be read";

// A `refused` decision for `component`, which is not written after all, for
// `reason`.
void TellRefused(Run &run, const Component &component, const NicEntry &entry,
                 UpgradeSelection &selection, const std::string &reason);

// For a component left unasked after the answer c: its decision, when the
// component would have been looked at.
void TellNotAsked(UpgradeContext &upgrade, const Component &component, const Adapter &adapter);

// Compares the chosen image with the installed version, records the
// outcome and asks (or lets the run mode answer).
Answer ConfirmComponent(UpgradeContext &upgrade, const Component &component, NicEntry &entry,
                        UpgradeSelection &selection);

// The package's image of a component for an adapter: its path (the boot
// code's folder by model) and its version, 0.0.0 for an empty text.
struct PackageImage {
  std::string path;
  uint32_t version[3] = {0, 0, 0};
};
PackageImage PackageImageOf(Run &run, const Component &component, const NicEntry &entry,
                            const FwPackageRecord &row);

// Records `image`'s path and, when it fits, its version in the component's
// chosen fields. A path that does not fit is never cut (a cut path can name
// another file): it is logged, adds RUN_ERRORS to the run's outcome and
// returns false.
bool RecordImage(Run &run, const Component &component, const PackageImage &image,
                 UpgradeSelection &selection);

// Comparison of two versions on their first `parts` numbers, from major down,
// unsigned: > 0 when `package` is newer than `installed`, 0 when equal, < 0
// when `installed` is the newer.
int CompareVersions(const uint32_t *installed, const uint32_t *package, uint32_t parts);
