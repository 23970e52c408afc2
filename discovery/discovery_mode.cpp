// /d: the inventory of every adapter with the action proposed for each
// component, written as the discovery report.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "discovery/discovery.h"
#include "discovery/report.h"
#include "discovery/report_components.h"
#include "discovery/report_xml.h"
#include "encoding/version_text.h"
#include "inventory/adapter_session.h"
#include "output/output.h"
#include "platform/new_file.h"
#include "platform/system.h"
#include "run/event_facts.h"
#include "run/run.h"
#include "upgrade/selection.h"

namespace {

// Written as the report root's alt_name value.
constexpr const char *kProductName =
    "Valtro Merro Korvane Online Firmware Upgrade Utility for Windows";

// Tells whether an adapter's nic_type belongs to the family a report place is listed under. any
// matches every type, and other matches types that are neither legacy nor multi-function.
bool OfFamily(ReportFamily family, uint8_t nic_type) {
  switch (family) {
  case ReportFamily::any:
    return true;
  case ReportFamily::legacy:
    return nic_type == NIC_TYPE_LEGACY;
  case ReportFamily::multi_function:
    return IsMultiFunction(nic_type);
  case ReportFamily::other:
    return nic_type != NIC_TYPE_LEGACY && !IsMultiFunction(nic_type);
  }
  // Reached only for a family value outside the enum, which then matches nothing.
  return false;
}

// How many parts of the installed version the item shows (0: none).
uint32_t ItemParts(const Component &component, ReportFamily family) {
  switch (family) {
  case ReportFamily::any:
    return component.installed_parts;
  case ReportFamily::legacy:
    return component.legacy_parts;
  case ReportFamily::multi_function:
    return component.multi_function_parts;
  case ReportFamily::other:
    // Items listed for the other family carry no active_version, because AddItem writes one only
    // for a nonzero count.
    return 0;
  }
  return 0;
}

// Gives the nictype value written for the adapter. Types not listed here fall back to the bare
// family name.
const char *FamilyName(uint8_t nic_type) {
  switch (nic_type) {
  case NIC_TYPE_MF4:
    return "KRVN200";
  case NIC_TYPE_MF5:
    return "KRVN300";
  case NIC_TYPE_LEGACY:
    return "KRVN100";
  default:
    return "KRVN";
  }
}

// Copies a fixed char field up to its first NUL, or all N chars when there is none. An
// unterminated field therefore never reads past the array.
template <std::size_t N> std::string FieldString(const char (&field)[N]) {
  return std::string(field, std::find(field, field + N, '\0'));
}

// Four uppercase hex digits, zero padded: 0x1A2 gives "01A2". A uint16_t never needs more than
// four digits, so eight bytes leave room for the NUL.
std::string Hex4(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
  return text;
}

// Each field becomes a child element with a single value attribute, such as <type value="NIC"/>.
void AddValue(pugi::xml_node parent, const char *name, const std::string &value) {
  parent.append_child(name).append_attribute("value").set_value(value.c_str());
}

// The adapter's catalogue row. An adapter whose identity the catalogue does
// not list (one whose firmware could not be read keeps zero ids) gets a row
// without images, so its items propose nothing rather than another
// adapter's versions.
FwPackageRecord PackageRow(Run &run, CatalogueTable &catalogue, const NicEntry &entry) {
  FwPackageRecord row;
  if (ReadNICFwXmlFile(run.output, catalogue,
                       PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id,
                                   entry.subsys_device_id),
                       row) != 0) {
    // Cleared first so nothing a failed read left in the row survives. Every version and file then
    // reads "n/a", which AddDevice and DecideFwAction treat as nothing offered.
    row = FwPackageRecord{};
    row.versions.fill("n/a");
    row.files.fill("n/a");
  }
  return row;
}

// shown_as picks the row whose type and package version the item displays, and decided_as picks
// the component whose type drives the action. Both default to the component itself.
void AddItem(Run &run, pugi::xml_node device, const ReportPlace &place, const NicEntry &entry,
             const FwPackageRecord &row) {
  const Component &component = *ComponentFor(place.code);
  const FwComponent shown_as = component.report_shown_as.value_or(component.code);
  const FwComponent decided_as = component.report_decided_as.value_or(component.code);
  const bool agent_item = component.report_agent_item;
  pugi::xml_node fw_item = device.append_child("fw_item");
  const char *type = ComponentFor(shown_as)->report_type;
  AddValue(fw_item, "type", type);
  AddValue(fw_item, "firmware_id", type);
  if (const uint32_t parts = ItemParts(component, place.family); parts != 0) {
    // Zeroed so any part InstalledVersion does not fill shows as 0.
    uint32_t installed[3] = {};
    InstalledVersion(component, entry, installed);
    AddValue(fw_item, "active_version",
             std::string(component.report_prefix) + VersionNumbersText(installed, parts));
  }
  const std::string &package = row.Version(shown_as);
  AddValue(fw_item, "version", package);
  // Agent items pass "n/a" as the available version, so their action is always "skip".
  AddValue(fw_item, "action",
           DecideFwAction(run, ComponentFor(decided_as)->report_type, row,
                          agent_item ? "n/a" : package, entry));
  // Agent items get blank placeholders for duration, message and shared, and other items get fixed
  // values.
  AddValue(fw_item, "duration", agent_item ? " " : "30");
  AddValue(fw_item, "message", agent_item ? "  " : "   ");
  AddValue(fw_item, "shared", agent_item ? "  " : "no");
}

// Adds one device element per adapter: its identity fields, then one fw_item for each place in
// kReportItemOrder that passes the filter below, in that order.
void AddDevice(Run &run, CatalogueTable &catalogue, pugi::xml_node devices, const NicEntry &entry) {
  const FwPackageRecord row = PackageRow(run, catalogue, entry);
  pugi::xml_node device = devices.append_child("device");
  AddValue(device, "device_id", FieldString(entry.interface_name));
  AddValue(device, "macaddress", FieldString(entry.mac_address));
  AddValue(device, "nictype", FamilyName(entry.nic_type));
  AddValue(device, "venid", Hex4(entry.vendor_id));
  AddValue(device, "devid", Hex4(entry.device_id));
  AddValue(device, "subvenid", Hex4(entry.subsys_vendor_id));
  AddValue(device, "subdevid", Hex4(entry.subsys_device_id));
  AddValue(device, "product_id", FieldString(entry.product_name));
  AddValue(device, "busnumber", std::to_string(entry.bus_number));
  AddValue(device, "devicenumber", std::to_string(entry.device_number));
  AddValue(device, "funcnumber", std::to_string(entry.function_number));
  AddValue(device, "slotnumber", std::to_string(entry.slot_number));
  for (const ReportPlace &place : kReportItemOrder) {
    const Component &component = *ComponentFor(place.code);
    // Skips the place in three cases: the component is not always reported and the adapter's flags
    // lack its bit, the adapter's type is outside the place's family, or an agent item's package
    // version is "n/a".
    if ((!component.report_always && (entry.flags & component.nic_bit) == 0) ||
        !OfFamily(place.family, entry.nic_type) ||
        (component.report_agent_item &&
         Contains(row.Version(component.report_shown_as.value_or(component.code)), "n/a"))) {
      continue;
    }
    AddItem(run, device, place, entry, row);
  }
}

} // namespace

const char *DecideFwAction(Run &run, std::string_view component, const FwPackageRecord &row,
                           std::string_view available, const NicEntry &entry) {
  // An unknown component name yields nullptr, and that also ends in "skip".
  const Component *report = FindReportComponent(component);
  if (Contains(available, "n/a") || report == nullptr) {
    return "skip";
  }
  // The separate image's own version where the adapter has one: an adapter
  // may carry the boot agent beside it, and the item shows the image's.
  const uint32_t iscsi_kind =
      (entry.flags & NIC_HAS_ISCSI) != 0 ? NIC_HAS_ISCSI : entry.flags & NIC_HAS_ISCSI_BOOT;
  // The component is resolved against the adapter's iSCSI kind, so the version compared may belong
  // to a different row than the one the item shows.
  const Component &upgrade = UpgradeComponentFor(*report, iscsi_kind);
  const std::string &package = row.Version(upgrade);
  if (Contains(package, "n/a")) {
    return "skip";
  }
  // Both triples start at zero, so parts that are not filled compare as 0.
  uint32_t offered[3] = {0, 0, 0};
  ParseVersionText(run.output, package.c_str(), offered[0], offered[1], offered[2]);
  uint32_t installed[3] = {0, 0, 0};
  InstalledVersion(upgrade, entry, installed);
  // Two parts for the boot code, IPMI and UMP of a legacy adapter, three
  // otherwise; IPMI never has a build.
  const int order = CompareVersions(installed, offered, VersionParts(upgrade, entry));
  const bool ump = upgrade.code == FW_UMP;
  // A positive order gives "upgrade", zero gives "rewrite" and a negative order gives "downgrade",
  // except for UMP as below.
  if (order > 0) {
    return "upgrade";
  }
  if (order == 0) {
    // An equal UMP version is skipped on a legacy adapter and rewritten on other adapters.
    return ump && entry.nic_type == NIC_TYPE_LEGACY ? "skip" : "rewrite";
  }
  // UMP is never proposed for a downgrade.
  return ump ? "skip" : "downgrade";
}

// Builds the whole report in memory: the declaration, then the root with fixed values and the
// program version, then one device per adapter in list order. It is saved with tab indentation and
// a UTF-8 byte order mark.
std::string DiscoveryReportText(Run &run, const AdapterList &adapters) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node root = document.append_child(kReportRoot);
  root.append_attribute("version").set_value("2.0.0.0");
  AddValue(root, "type", "NIC");
  AddValue(root, "alt_name", kProductName);
  AddValue(root, "version", run.paths.program_version);
  AddValue(root, "takes_effect", "reboot");
  pugi::xml_node devices = root.append_child("devices");
  for (const Adapter &adapter : adapters) {
    // Every adapter looks up its catalogue row in the run's shared catalogue.
    AddDevice(run, run.catalogue, devices, adapter.entry);
  }
  std::ostringstream text;
  document.save(text, "\t", pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf8);
  return text.str();
}

bool WriteDiscoveryReport(Run &run, const AdapterList &adapters) {
  const std::string &report_path = run.options.report_path;
  // The text is complete before any file is touched, so a build never leaves a half-written file.
  const std::string text = DiscoveryReportText(run, adapters);
  // The report's folder may be one others can write in: the temporary name
  // is always a new file of this run, never whatever was left there.
  const std::string part = report_path + ".part";
  unsigned long error = 0;
  if (!platform::WriteNewFile(part, text.data(), text.size(), error)) {
    return false;
  }
  // Renaming over the target replaces the report in one step. If the rename fails, the part file
  // is removed so no partial report is left behind, and the result is false.
  if (platform::RenameFileOver(part, report_path)) {
    return true;
  }
  platform::RemoveFile(part);
  return false;
}

int RunDiscovery(Run &run) {
  const std::string &report_path = run.options.report_path;
  AdapterSession session;
  // Open returns -1 to go on. Any other value is the exit code and ends the mode before any file
  // is touched.
  if (const int early = session.Open(run, MSG_PLAIN, nullptr); early != -1) {
    return early;
  }
  // An earlier report never survives a run that got this far.
  platform::RemoveFile(report_path);
  const bool written = WriteDiscoveryReport(run, session.adapters);
  // The session ends after the write and before the outcome is reported, whether the write
  // succeeded or failed.
  session.End();
  if (written) {
    // Records the report's path and the number of adapters it covers.
    Tell(run, DiscoveryReportWritten{report_path, static_cast<unsigned>(session.adapters.size())});
    PrintSummary(run, MSG_SUCCESS,
                 "\nSuccessfully generated NIC discovery report to " + report_path + "\n.");
    RunEnds(run, events::Outcome::reported);
    // Exit code 1 marks a written report and 0 a failed write.
    return 1;
  }
  PrintSummary(run, MSG_ERROR,
               "\nFailed to generate NIC discovery report to " + report_path + "\n.");
  RunEnds(run, events::Outcome::report_not_written);
  return 0;
}
