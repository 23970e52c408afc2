// The -c mode: every supported adapter with its installed firmware versions
// beside the versions the package offers.
#include "inventory/show_configuration.h"

#include <cstdio>
#include <string>

#include "adapters/firmware_components.h"
#include "catalogue/package_catalogue.h"
#include "encoding/shown_text.h"
#include "encoding/version_text.h"
#include "inventory/adapter_session.h"
#include "output/output.h"
#include "run/event_facts.h"
#include "run/run.h"

namespace {

// Dashes set under the column headings: the long form asks for 81 and the short form for 70.
void PrintRule(Run &run, std::size_t width) {
  Output(run.output, MSG_PLAIN, "%s\n", std::string(width, '-').c_str());
}

void PrintHeading(Run &run, const NicEntry &entry, const char *name) {
  // The MAC fills 12 columns, so the PCI identity starts under its heading; the four IDs print as
  // zero-padded upper-case hexadecimal joined by dashes.
  Output(run.output, MSG_PLAIN, "MAC          PCI-ID              NIC\n");
  Output(run.output, MSG_PLAIN, "%-12s %04X-%04X-%04X-%04X %s \n\n", entry.mac_address,
         entry.vendor_id, entry.device_id, entry.subsys_vendor_id, entry.subsys_device_id, name);
}

// The installed version as -c shows it: signed decimals, and in the long
// form's IPMI line the state after them.
std::string InstalledText(const Component &component, const NicEntry &entry, uint32_t parts,
                          bool with_state) {
  uint32_t version[3] = {};
  InstalledVersion(component, entry, version);
  std::string shown = VersionNumbersText(version, parts);
  if (with_state && component.show_state) {
    // The IPMI state is padded to ten columns, and snprintf cuts anything that would overrun the
    // buffer.
    char text[400];
    std::snprintf(text, sizeof text, " %-10s", entry.ipmi_state);
    shown += text;
  }
  return shown;
}

// Each component keeps one format per family. Null means the component has no line in that family,
// and the long form then skips the row.
const char *ShowLine(const Component &component, ShowFamily family) {
  switch (family) {
  case ShowFamily::any:
    return component.show_line;
  case ShowFamily::legacy:
    return component.show_line_legacy;
  case ShowFamily::multi_function:
    return component.show_line_multi_function;
  }
  return nullptr;
}

// any matches every adapter, legacy matches only NIC_TYPE_LEGACY, and multi_function matches
// whatever IsMultiFunction accepts.
bool OfFamily(ShowFamily family, uint8_t nic_type) {
  switch (family) {
  case ShowFamily::any:
    return true;
  case ShowFamily::legacy:
    return nic_type == NIC_TYPE_LEGACY;
  case ShowFamily::multi_function:
    return IsMultiFunction(nic_type);
  }
  return false;
}

// Installed versions beside the package's.
void PrintLongForm(Run &run, const NicEntry &entry, const FwPackageRecord &row) {
  // The block is titled with the package's name for this identity, not the adapter's product name.
  PrintHeading(run, entry, ShownText(row.name).c_str());
  Output(run.output, MSG_PLAIN,
         "     (Installed)                (Available)              Interface\n");
  Output(run.output, MSG_PLAIN, "     Image      Version         Image      Version       %s\n",
         entry.interface_name);
  PrintRule(run, 81);

  // A component may appear in kShowOrder once per family. A row prints only when that family has a
  // line for it, the adapter is of that family, and the component is shown always or its bit is
  // set in entry.flags.
  for (const ShowPlace &place : kShowOrder) {
    const Component &component = *ComponentFor(place.code);
    const char *line = ShowLine(component, place.family);
    if (line == nullptr || !OfFamily(place.family, entry.nic_type) ||
        (!component.show_always && (entry.flags & component.nic_bit) == 0)) {
      continue;
    }
    // Each format takes the installed text first, then the package's version for the same
    // component.
    Output(run.output, MSG_PLAIN, line,
           InstalledText(component, entry, VersionParts(component, entry), true).c_str(),
           ShownText(row.Version(component)).c_str());
    // Extra package-only lines under a component are left out when they have no format, when the
    // package lacks that version, or when their required bits are missing from the adapter's
    // flags.
    for (const OfferedLine &offered : component.show_offered) {
      if (offered.format == nullptr) {
        continue;
      }
      const std::string &package = row.Version(offered.code);
      if (NotInPackage(package) ||
          (offered.needs != 0 && (entry.flags & NicBits(offered.needs)) == 0)) {
        continue;
      }
      Output(run.output, MSG_PLAIN, offered.format, ShownText(package).c_str());
    }
  }
  Output(run.output, MSG_PLAIN, "\n");
}

// Installed versions only, for an identity the package does not list.
void PrintShortForm(Run &run, const NicEntry &entry) {
  // With no package row, the heading uses the adapter's own product name.
  PrintHeading(run, entry, entry.product_name);
  Output(run.output, MSG_PLAIN, "     Image      Version\n");
  PrintRule(run, 70);
  // Same flag filter as the long form, but the part count is the component's show_short_parts and
  // no IPMI state is appended.
  for (const FwComponent code : kShowShortOrder) {
    const Component &component = *ComponentFor(code);
    if (!component.show_always && (entry.flags & component.nic_bit) == 0) {
      continue;
    }
    Output(run.output, MSG_PLAIN, component.show_short_line,
           InstalledText(component, entry, component.show_short_parts, false).c_str());
  }
  Output(run.output, MSG_PLAIN, "\n");
}

} // namespace

void ShowAdapterBlock(Run &run, CatalogueTable &catalogue, const NicEntry &entry) {
  // The catalogue is keyed by the four PCI identifiers, so adapters that differ only in subsystem
  // IDs can get different rows.
  std::string key =
      PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id, entry.subsys_device_id);
  FwPackageRecord row;
  // A zero result means the catalogue filled `row` for this key.
  if (ReadNICFwXmlFile(run.output, catalogue, key, row) == 0) {
    PrintLongForm(run, entry, row);
  } else {
    PrintShortForm(run, entry);
  }
}

int ShowConfiguration(Run &run) {
  AdapterSession session;
  // Open returns -1 to go on; any other value is the exit code, handed back as is.
  if (const int early =
          session.Open(run, MSG_PLAIN, "No supported network adapters for firmware upgrade.\n");
      early != -1) {
    return early;
  }
  // When errors were recorded, no adapter block is printed: the session is left open rather than
  // ended, the summary reports errors, and the exit code is 0.
  if (run.outcome.Has(RUN_ERRORS)) {
    session.LeaveOpen();
    PrintSummary(run, MSG_ERROR, "\nNIC firmware discovery completed with errors. \n");
    RunEnds(run, events::Outcome::errors);
    return 0;
  }
  // Blocks print in the session's adapter order; End is called before the run is marked shown, and
  // success returns 1.
  for (const Adapter &adapter : session.adapters) {
    ShowAdapterBlock(run, run.catalogue, adapter.entry);
  }
  session.End();
  RunEnds(run, events::Outcome::shown);
  return 1;
}
