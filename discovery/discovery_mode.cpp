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
#include "helpers/version_text.h"
#include "inventory/enumeration.h"
#include "platform/system.h"
#include "runstate/event_facts.h"
#include "runstate/output.h"
#include "runstate/run.h"
#include "upgrade/selection.h"
#include "zorvi/library_session.h"

namespace {

constexpr const char *kProductName =
    "Valtro Merro Korvane Online Firmware Upgrade Utility for Windows";

enum Family { ANY_FAMILY, LEGACY_ONLY, MULTI_FUNCTION_ONLY, OTHER_FAMILY };

// One "fw_item" of a device, written when the adapter has `needs` (0:
// always) and is of `family`.
struct ReportItem {
  uint32_t needs;
  Family family;
  // Whose report type the item has and whose package version it shows.
  FwComponent shown_as;
  // Whose installed version "active_version" shows, in how many parts (0:
  // the item has no "active_version"), after `prefix`.
  FwComponent installed;
  uint32_t parts;
  const char *prefix;
  // Whose report type the action is decided for.
  FwComponent decided_as;
  // The iSCSI boot agent's item: left out when the package has no PXE image,
  // always "skip", and values of its own.
  bool boot_agent;
};

constexpr ReportItem kReportItems[] = {
    {0, LEGACY_ONLY, FW_BOOTCODE, FW_BOOTCODE, 2, "", FW_BOOTCODE, false},
    {0, MULTI_FUNCTION_ONLY, FW_BOOTCODE, FW_BOOTCODE, 3, "", FW_BOOTCODE, false},
    {0, OTHER_FAMILY, FW_BOOTCODE, FW_BOOTCODE, 0, "", FW_BOOTCODE, false},
    {NIC_HAS_PXE, ANY_FAMILY, FW_PXE, FW_PXE, 3, "", FW_PXE, false},
    {NIC_HAS_CLP, ANY_FAMILY, FW_CLP, FW_CLP, 3, "", FW_CLP, false},
    {NIC_HAS_ISCSI_BOOT, ANY_FAMILY, FW_PXE, FW_ISCSI_BOOT, 3, "iSCSI ", FW_ISCSI, true},
    {NIC_HAS_ISCSI, ANY_FAMILY, FW_ISCSI, FW_ISCSI, 3, "", FW_ISCSI, false},
    {NIC_HAS_IPMI, ANY_FAMILY, FW_IPMI, FW_IPMI, 2, "", FW_IPMI, false},
    {NIC_HAS_UMP, MULTI_FUNCTION_ONLY, FW_UMP, FW_UMP, 3, "", FW_UMP, false},
    {NIC_HAS_NCSI, ANY_FAMILY, FW_NCSI, FW_NCSI, 3, "", FW_NCSI, false},
    {NIC_HAS_UMP, LEGACY_ONLY, FW_UMP, FW_UMP, 2, "", FW_UMP, false},
};

bool IsMultiFunction(uint8_t nic_type) {
  return nic_type == NIC_TYPE_MF4 || nic_type == NIC_TYPE_MF5;
}

bool OfFamily(Family family, uint8_t nic_type) {
  switch (family) {
  case ANY_FAMILY:
    return true;
  case LEGACY_ONLY:
    return nic_type == NIC_TYPE_LEGACY;
  case MULTI_FUNCTION_ONLY:
    return IsMultiFunction(nic_type);
  case OTHER_FAMILY:
    return nic_type != NIC_TYPE_LEGACY && !IsMultiFunction(nic_type);
  }
  return false;
}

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

template <std::size_t N> std::string FieldString(const char (&field)[N]) {
  return std::string(field, std::find(field, field + N, '\0'));
}

std::string Hex4(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
  return text;
}

// Versions as signed decimals, as the report has always shown them.
std::string VersionText(const char *prefix, const uint32_t (&numbers)[3], uint32_t parts) {
  char text[64];
  if (parts == 2) {
    std::snprintf(text, sizeof text, "%s%d.%d", prefix, static_cast<int32_t>(numbers[0]),
                  static_cast<int32_t>(numbers[1]));
  } else {
    std::snprintf(text, sizeof text, "%s%d.%d.%d", prefix, static_cast<int32_t>(numbers[0]),
                  static_cast<int32_t>(numbers[1]), static_cast<int32_t>(numbers[2]));
  }
  return text;
}

void AddValue(pugi::xml_node parent, const char *name, const std::string &value) {
  parent.append_child(name).append_attribute("value").set_value(value.c_str());
}

// The adapter's catalogue row. An adapter whose identity the catalogue does
// not list (one whose firmware could not be read keeps zero ids) gets a row
// without images, so its items propose nothing rather than another
// adapter's versions.
FwPackageRecord PackageRow(CatalogueTable &catalogue, const NicEntry &entry) {
  FwPackageRecord row;
  if (ReadNICFwXmlFile(catalogue,
                       PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id,
                                   entry.subsys_device_id),
                       row) != 0) {
    row = FwPackageRecord{};
    row.versions.fill("n/a");
    row.files.fill("n/a");
  }
  return row;
}

void AddItem(pugi::xml_node device, const ReportItem &item, const NicEntry &entry,
             const FwPackageRecord &row) {
  pugi::xml_node fw_item = device.append_child("fw_item");
  const char *type = ComponentFor(item.shown_as)->report_type;
  AddValue(fw_item, "type", type);
  AddValue(fw_item, "firmware_id", type);
  if (item.parts != 0) {
    uint32_t installed[3] = {};
    InstalledVersion(*ComponentFor(item.installed), entry, installed);
    AddValue(fw_item, "active_version", VersionText(item.prefix, installed, item.parts));
  }
  const std::string &package = row.Version(item.shown_as);
  AddValue(fw_item, "version", package);
  AddValue(fw_item, "action",
           DecideFwAction(ComponentFor(item.decided_as)->report_type, row,
                          item.boot_agent ? "n/a" : package, entry));
  AddValue(fw_item, "duration", item.boot_agent ? " " : "30");
  AddValue(fw_item, "message", item.boot_agent ? "  " : "   ");
  AddValue(fw_item, "shared", item.boot_agent ? "  " : "no");
}

void AddDevice(CatalogueTable &catalogue, pugi::xml_node devices, const NicEntry &entry) {
  const FwPackageRecord row = PackageRow(catalogue, entry);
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
  for (const ReportItem &item : kReportItems) {
    if ((item.needs != 0 && (entry.flags & item.needs) == 0) ||
        !OfFamily(item.family, entry.nic_type) ||
        (item.boot_agent && Contains(row.Version(item.shown_as), "n/a"))) {
      continue;
    }
    AddItem(device, item, entry, row);
  }
}

} // namespace

const char *DecideFwAction(std::string_view component, const FwPackageRecord &row,
                           std::string_view available, const NicEntry &entry) {
  const Component *report = FindReportComponent(component);
  if (Contains(available, "n/a") || report == nullptr) {
    return "skip";
  }
  // The separate image's own version where the adapter has one: an adapter
  // may carry the boot agent beside it, and the item shows the image's.
  const uint32_t iscsi_kind =
      (entry.flags & NIC_HAS_ISCSI) != 0 ? NIC_HAS_ISCSI : entry.flags & NIC_HAS_ISCSI_BOOT;
  const Component &upgrade = UpgradeComponentFor(*report, iscsi_kind);
  const std::string &package = row.Version(upgrade);
  if (Contains(package, "n/a")) {
    return "skip";
  }
  uint32_t offered[3] = {0, 0, 0};
  ParseVersionText(package.c_str(), offered[0], offered[1], offered[2]);
  uint32_t installed[3] = {0, 0, 0};
  InstalledVersion(upgrade, entry, installed);
  // Two parts for the boot code, IPMI and UMP of a legacy adapter, three
  // otherwise; IPMI never has a build.
  const int order = CompareVersions(installed, offered, VersionParts(upgrade, entry));
  const bool ump = upgrade.code == FW_UMP;
  if (order > 0) {
    return "upgrade";
  }
  if (order == 0) {
    return ump && entry.nic_type == NIC_TYPE_LEGACY ? "skip" : "rewrite";
  }
  return ump ? "skip" : "downgrade";
}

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
    AddDevice(run.catalogue, devices, adapter.entry);
  }
  std::ostringstream text;
  document.save(text, "\t", pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf8);
  return text.str();
}

bool WriteDiscoveryReport(Run &run, const AdapterList &adapters) {
  const std::string &report_path = run.options.report_path;
  const std::string text = DiscoveryReportText(run, adapters);
  const std::string part = report_path + ".part";
  std::FILE *file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = std::fflush(file) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (written && platform::RenameFileOver(part, report_path)) {
    return true;
  }
  platform::RemoveFile(part);
  return false;
}

int RunDiscovery(Run &run) {
  const std::string &report_path = run.options.report_path;
  events::Cause cause;
  const int gate = BeginLibrarySession(MSG_PLAIN, cause);
  if (gate != -1) {
    RunRefused(run, cause);
    return gate;
  }
  AdapterList adapters;
  if (!EnumerateAdapters(run.options.Has(RUN_DISCOVER), run.catalogue, adapters)) {
    run.outcome.Add(RUN_ERRORS);
  }
  if (adapters.empty()) {
    EndLibrarySession();
    RunEnds(run, events::Outcome::no_adapters);
    return 3;
  }
  // An earlier report never survives a run that got this far.
  platform::RemoveFile(report_path);
  if (!BuildAdapterTable(adapters, run.events)) {
    run.outcome.Add(RUN_ERRORS);
  }
  const bool written = WriteDiscoveryReport(run, adapters);
  EndLibrarySession();
  if (written) {
    run.events.DiscoveryReport(report_path, static_cast<unsigned>(adapters.size()));
    PrintSummary(run, MSG_SUCCESS,
                 "\nSuccessfully generated NIC discovery report to " + report_path + "\n.");
    RunEnds(run, events::Outcome::reported);
    return 1;
  }
  PrintSummary(run, MSG_ERROR,
               "\nFailed to generate NIC discovery report to " + report_path + "\n.");
  RunEnds(run, events::Outcome::report_not_written);
  return 0;
}
