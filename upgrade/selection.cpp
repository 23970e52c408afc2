/*
 * For one adapter, SelectComponent checks whether a component applies to it, looks up the
 * adapter's catalogue row by its PCI ID string, builds the package image's path and version, and
 * records them in the adapter's UpgradeSelection. It then hands over to ConfirmComponent, which
 * compares that version with the installed one and asks, or lets the run mode answer. The answer
 * is kept as bits in selection.sel_flags: sel_bit once the image is recorded, force_bit once it is
 * compared, and upg_bit on yes. Every outcome is also reported as a DecisionMade event, with a
 * reason text built from the comparison and from how the question was answered. The answer c sets
 * upgrade.selection_done, which the caller reads to stop asking for the rest of the run.
 */
#include "upgrade/selection.h"

#include <cstdio>
#include <string>

#include "adapters/models.h"
#include "catalogue/package_catalogue.h"
#include "encoding/shown_text.h"
#include "encoding/version_text.h"
#include "output/output.h"
#include "run/event_facts.h"
#include "upgrade/descriptions.h"
#include "upgrade/image_check.h"

namespace {

// A component is looked at only when the adapter has at least one of the gate_any bits, the
// selection has none of the upg_clear bits and the adapter has none of the nic_clear bits.
bool PassesGates(const RunOptions &options, const Component &component, const NicEntry &entry,
                 const UpgradeSelection &selection) {
  if ((entry.flags & NicBits(component.gate_any)) == 0) {
    return false;
  }
  // In a silent run a non-zero silent_gate adds one more condition: the adapter must also have one
  // of those bits.
  if (options.Has(RUN_SILENT) && component.silent_gate != 0 &&
      (entry.flags & NicBits(component.silent_gate)) == 0) {
    return false;
  }
  if ((selection.sel_flags & UpgBits(component.upg_clear)) != 0) {
    return false;
  }
  return (entry.flags & NicBits(component.nic_clear)) == 0;
}

void WarnJumper(Run &run) {
  console_write(run.output, MSG_PLAIN,
                "*** WARNING *** This adapter is equipped with a write protect jumper (J1).\n");
  console_write(run.output, MSG_PLAIN,
                "Insure the jumper has been moved to the write enable position.\n");
}

void PrintHeading(Run &run, const Component &component, const FwPackageRecord &row,
                  const NicEntry &entry) {
  Output(run.output, MSG_PLAIN, component.heading, ShownText(row.name).c_str(), entry.mac_address);
}

// The installed version a decision compares with: the component's own, or
// the boot agent of another kind that the image would replace (the agents
// share the option ROM).
events::Version ComparedInstalled(const Component &component, const NicEntry &entry) {
  // When the adapter has neither the component's own agent nor one that the component replaces,
  // the event carries no installed version.
  if ((entry.flags & (component.nic_bit | component.replaces)) == 0) {
    return std::nullopt;
  }
  uint32_t numbers[3] = {};
  InstalledVersion(component, entry, numbers);
  return EventVersionText(numbers, VersionParts(component, entry));
}

void TellDecision(Run &run, const Component &component, const NicEntry &entry,
                  const events::Version &package, events::Decision decision,
                  const std::string &reason) {
  Tell(run, DecisionMade{EventText(entry.mac_address), EventComponentName(component),
                         ComparedInstalled(component, entry), package, decision, reason});
}

enum class Compared { newer, replaces, same, older };

// How the run mode answered, for the reason of a decision.
const char *HowAnswered(const RunOptions &options, Answer answer) {
  // Silent mode takes precedence over /y, so the reason names the run mode rather than the answer
  // it produced.
  if (options.Has(RUN_SILENT)) {
    return options.Has(RUN_FORCE) ? "forced (-s -f)" : "silent run (-s)";
  }
  if (options.Has(RUN_ASSUME_YES)) {
    return "the default (/y)";
  }
  return answer == ANS_YES ? "answered yes" : "answered no";
}

void TellAnswer(UpgradeContext &upgrade, const Component &component, const NicEntry &entry,
                UpgradeSelection &selection, Compared compared, Answer answer) {
  Run &run = upgrade.run;
  // The package version is shown with as many parts as the installed version of this adapter uses,
  // so both sides of the event line up.
  const events::Version package =
      EventVersionText(SelectedVersion(component, selection), VersionParts(component, entry));
  std::string why;
  switch (compared) {
  case Compared::newer:
    why = "the package's version is newer";
    break;
  case Compared::replaces:
    why = "the package's image replaces the installed boot agent of another kind";
    break;
  case Compared::same:
    why = "the installed version is the package's";
    break;
  case Compared::older:
    why = "the installed version is newer than the package's";
    break;
  }
  // Check-only maps same and older to themselves and both newer and replaces to available. A yes
  // gives selected, while quit and c stay declined. A no is recorded as same or older when that
  // was the comparison, and as declined otherwise, e.g. a newer version answered n gives declined
  // with the reason "the package's version is newer; answered no".
  events::Decision decision = events::Decision::declined;
  if (run.options.Has(RUN_CHECK_ONLY)) {
    decision = compared == Compared::same    ? events::Decision::same
               : compared == Compared::older ? events::Decision::older
                                             : events::Decision::available;
    why += "; check only (/n)";
  } else if (answer == ANS_YES) {
    decision = events::Decision::selected;
    why = why + "; " + HowAnswered(run.options, answer);
  } else if (answer == ANS_QUIT) {
    why += "; the operator quit (q): nothing is written";
  } else if (answer == ANS_CONTINUE) {
    why += "; the operator stopped the questions (c)";
  } else {
    if (compared == Compared::same) {
      decision = events::Decision::same;
    } else if (compared == Compared::older) {
      decision = events::Decision::older;
    }
    why = why + "; " + HowAnswered(run.options, answer);
  }
  TellDecision(run, component, entry, package, decision, why);
}

} // namespace

void TellRefused(Run &run, const Component &component, const NicEntry &entry,
                 UpgradeSelection &selection, const std::string &reason) {
  Tell(run, DecisionMade{EventText(entry.mac_address), EventComponentName(component),
                         ComparedInstalled(component, entry),
                         EventVersionText(SelectedVersion(component, selection),
                                          VersionParts(component, entry)),
                         events::Decision::refused, reason});
}

// Only components that pass the same gates as SelectComponent are reported, so components the
// adapter could never have had produce no event; no image was looked up, hence no package version.
void TellNotAsked(UpgradeContext &upgrade, const Component &component, const Adapter &adapter) {
  Run &run = upgrade.run;
  if (!PassesGates(run.options, component, adapter.entry, adapter.selection)) {
    return;
  }
  TellDecision(run, component, adapter.entry, std::nullopt, events::Decision::declined,
               "not asked: the operator stopped the questions (c)");
}

namespace {

// Records the image's path in the component's field; a path that does not
// fit is never cut (a cut path can name another file): it is logged, adds
// RUN_ERRORS to the run's outcome and returns false.
bool RecordPath(Run &run, const Component &component, const std::string &path,
                UpgradeSelection &selection) {
  // The field is the component's fixed-size array inside the selection. A field of N bytes holds
  // at most N-1 characters plus the terminator, hence the >= test.
  char(&field)[kImagePathSize] = ImagePath(component, selection);
  if (path.size() >= sizeof field) {
    log_write(run.output, "Error : Image path too long for %s (%lu characters) - %s!\n",
              component.display, static_cast<unsigned long>(path.size()), ShownText(path).c_str());
    run.outcome.Add(RUN_ERRORS);
    return false;
  }
  std::snprintf(field, sizeof field, "%s", path.c_str());
  return true;
}

} // namespace

PackageImage PackageImageOf(Run &run, const Component &component, const NicEntry &entry,
                            const FwPackageRecord &row) {
  PackageImage image;
  // The boot code's folder depends on the adapter, while every other component uses its own fixed
  // folder. The row's file name is appended with no separator added.
  image.path = (component.code == FW_BOOTCODE ? BootCodeFolder(entry) : component.folder) +
               row.File(component);
  // The row's version text for this component is split into its three numbers.
  ParseVersionText(run.output, row.Version(component).c_str(), image.version[0], image.version[1],
                   image.version[2]);
  return image;
}

bool RecordImage(Run &run, const Component &component, const PackageImage &image,
                 UpgradeSelection &selection) {
  // The path is recorded first, so a refused path leaves the selected version as it was.
  if (!RecordPath(run, component, image.path, selection)) {
    return false;
  }
  uint32_t *selected = SelectedVersion(component, selection);
  // Only the first selected_parts numbers are copied; any remaining parts of the selected version
  // keep their earlier values.
  for (uint32_t i = 0; i < component.selected_parts; ++i) {
    selected[i] = image.version[i];
  }
  return true;
}

// Example: installed 3.20 and package 3.26 with parts 2 agree at i=0 and differ at i=1, where 26 >
// 20 gives 1. The first differing part decides, and the unsigned comparison never subtracts, so it
// cannot overflow.
int CompareVersions(const uint32_t *installed, const uint32_t *package, uint32_t parts) {
  for (uint32_t i = 0; i < parts; ++i) {
    if (installed[i] != package[i]) {
      return package[i] > installed[i] ? 1 : -1;
    }
  }
  return 0;
}

Answer ConfirmComponent(UpgradeContext &upgrade, const Component &component, NicEntry &entry,
                        UpgradeSelection &selection) {
  char description[kDescriptionSize] = {};
  DescribeChange(upgrade, component, entry, selection, description);
  char text[kDescriptionSize];
  // A text too long for the prompt's 80 characters is cut; versions never
  // make it that long in practice.
  if (std::snprintf(text, sizeof text, "%s %s - ", "Update", description) >=
      static_cast<int>(sizeof text)) {
    text[sizeof text - 1] = '\0';
  }

  bool newer = false, same = false, newer_by_version = false;
  // The comparison only happens once an image was recorded (sel_bit). A boot agent is compared
  // only when the adapter has that agent installed; otherwise only replaces can make it count as
  // newer. force_bit is set whatever the answer turns out to be.
  if ((selection.sel_flags & component.sel_bit) != 0) {
    const bool compared = !component.boot_agent || (entry.flags & component.nic_bit) != 0;
    if (compared) {
      uint32_t installed[3];
      InstalledVersion(component, entry, installed);
      const int order = CompareVersions(installed, SelectedVersion(component, selection),
                                        VersionParts(component, entry));
      newer_by_version = order > 0;
      same = order == 0;
    }
    // Newer means either a strictly higher version or an adapter that carries an agent of the kind
    // this image replaces.
    newer = newer_by_version || (entry.flags & NicBits(component.replaces)) != 0;
    selection.sel_flags |= component.force_bit;
  }

  // Example: a PXE image for an adapter that has iSCSI, which PXE replaces, leaves
  // newer_by_version false but newer true, so it is classed as replaces. With no image recorded
  // all three flags are false and the result is older.
  const Compared compared = newer_by_version ? Compared::newer
                            : newer          ? Compared::replaces
                            : same           ? Compared::same
                                             : Compared::older;
  Run &run = upgrade.run;
  const RunOptions &options = run.options;
  // Check-only never asks and always returns ANS_NO. It adds exactly one of the three check
  // outcome bits, which Summarise later turns into the recommendation line.
  if (options.Has(RUN_CHECK_ONLY)) {
    upgrade.run.outcome.Add(newer  ? RUN_CHECK_NEWER_AVAILABLE
                            : same ? RUN_CHECK_SAME
                                   : RUN_CHECK_INSTALLED_NEWER);
    // A newer image whose file fails the package check is reported as refused instead of
    // available, so the check does not recommend a file that would not be written.
    if (newer && !ImageMatchesPackage(upgrade.run, component, entry, selection)) {
      TellRefused(upgrade.run, component, entry, selection, kImageNotThePackages);
    } else {
      TellAnswer(upgrade, component, entry, selection, compared, ANS_NO);
    }
    return ANS_NO;
  }
  // A PXE image replacing another agent is asked with the default n.
  const bool pxe_replacing = component.code == FW_PXE && newer && (entry.flags & NIC_HAS_PXE) == 0;
  // Only a strictly newer image, or a replacing image of a kind other than PXE, is asked with the
  // default y.
  if (newer && !pxe_replacing) {
    const Answer answer = AskUser(run, text, ANS_YES, ANS_YES, ANS_YES, "y");
    TellAnswer(upgrade, component, entry, selection, compared, answer);
    return answer;
  }
  if (pxe_replacing) {
    // The warning names CLP when the adapter has it and iSCSI otherwise.
    Output(run.output, MSG_PLAIN,
           "*** WARNING *** - Installed %s will be replaced by selected PXE.\n",
           (entry.flags & NIC_HAS_CLP) != 0 ? "CLP" : "iSCSI");
  } else if (same) {
    Output(run.output, MSG_PLAIN,
           "*** WARNING *** - Installed %s is the same version as selected %s.\n",
           component.display, component.display);
  } else {
    Output(run.output, MSG_PLAIN,
           "*** WARNING *** - Installed %s is more recent than selected %s.\n", component.display,
           component.display);
  }
  // Same, older and PXE-replacing images are asked with the default n after their warning.
  const Answer answer = AskUser(run, text, ANS_NO, ANS_YES, ANS_NO, "n");
  TellAnswer(upgrade, component, entry, selection, compared, answer);
  return answer;
}

void SelectComponent(UpgradeContext &upgrade, const Component &component, Adapter &adapter) {
  Run &run = upgrade.run;
  NicEntry &entry = adapter.entry;
  UpgradeSelection &selection = adapter.selection;
  const bool boot_code = component.code == FW_BOOTCODE;
  if (!PassesGates(run.options, component, entry, selection)) {
    return;
  }
  // For boot code on a jumper model, the jumper warning comes before any lookup or question.
  if (boot_code && IsJumperModel(entry)) {
    WarnJumper(run);
  }
  if (!boot_code) {
    log_write(run.output, "Examining %s files for %s MAC:%-12s%s", component.examining_word,
              entry.model_name, entry.mac_address, component.examining_end);
  }
  FwPackageRecord row;
  const std::string key =
      PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id, entry.subsys_device_id);
  if (ReadNICFwXmlFile(run.output, run.catalogue, key, row) != 0) {
    // A catalogue miss clears every flag of the adapter's selection, which drops components
    // already chosen for it as well.
    selection.sel_flags = 0;
    log_write(run.output, "Failed to get %s information from file (%s)!\n", component.lookup_word,
              kCataloguePath);
    TellDecision(run, component, entry, std::nullopt, events::Decision::not_in_package,
                 "the package catalogue does not list the adapter");
    return;
  }
  if (boot_code) {
    // NIC_ANNOUNCED marks the heading as printed, so components handled after the boot code do not
    // print it again (see the test further down).
    entry.flags |= NIC_ANNOUNCED;
    PrintHeading(run, component, row, entry);
  }
  // A component the package has no file for leaves sel_bit unset, so nothing is compared or
  // written for it.
  if (NotInPackage(row.File(component))) {
    TellDecision(run, component, entry, std::nullopt, events::Decision::not_in_package,
                 "the package has no image of it");
    return;
  }
  const PackageImage image = PackageImageOf(run, component, entry, row);
  if (!RecordImage(run, component, image, selection)) {
    TellDecision(run, component, entry,
                 EventVersionText(image.version, VersionParts(component, entry)),
                 events::Decision::refused, "the image's path is too long");
    return;
  }
  selection.sel_flags |= component.sel_bit;
  log_write(run.output, "Found %s file (%s)!\n", component.found_word,
            ShownText(image.path).c_str());
  if (!boot_code && (entry.flags & NIC_ANNOUNCED) == 0) {
    PrintHeading(run, component, row, entry);
  }

  // Yes sets upg_bit, which is what UpgradeComponent later writes. Quit adds RUN_USER_QUIT and
  // clears the adapter's flags, and the caller then ends the run. C sets selection_done, so the
  // remaining components are only reported through TellNotAsked. No on the boot code clears all of
  // the adapter's flags, whereas no on another component keeps the others.
  switch (ConfirmComponent(upgrade, component, entry, selection)) {
  case ANS_YES:
    selection.sel_flags |= component.upg_bit;
    break;
  case ANS_QUIT:
    run.outcome.Add(RUN_USER_QUIT);
    selection.sel_flags = 0;
    break;
  case ANS_CONTINUE:
    upgrade.selection_done = true;
    break;
  case ANS_NO:
    if (boot_code) {
      selection.sel_flags = 0;
    }
    break;
  }
}
