// /u: the update a discovery report drives. The adapter and selection tables
// come from the report alone; the upgrade steps write what its actions ask.
#include <string>
#include <vector>

#include "adapters/models.h"
#include "discovery/discovery.h"
#include "discovery/report.h"
#include "discovery/report_components.h"
#include "discovery/report_xml.h"
#include "encoding/ascii_text.h"
#include "encoding/version_text.h"
#include "inventory/enumeration.h"
#include "output/output.h"
#include "run/event_facts.h"
#include "run/run.h"
#include "upgrade/flash_command.h"
#include "upgrade/package_gate.h"
#include "upgrade/selection.h"
#include "upgrade/upgrade_run.h"
#include "upgrade/upgrade_steps.h"
#include "zorvi/library_session.h"

namespace {

// True when the action holds any of the three write words as a substring, with letter case as
// written: "skip", an empty action or "Upgrade" asks for no write.
bool AsksForWrite(std::string_view action) {
  return Contains(action, "upgrade") || Contains(action, "rewrite") ||
         Contains(action, "downgrade");
}

// Nonzero when the selection holds the upgrade bit of at least one component; a sel_bit or
// force_bit alone does not count, since only upg_bit is masked.
uint32_t AnyConfirmed(const UpgradeSelection &selection) {
  uint32_t confirmed = 0;
  for (const Component &component : Components()) {
    confirmed |= selection.sel_flags & component.upg_bit;
  }
  return confirmed;
}

// The length is tested first, so only a text of exactly twelve characters reaches
// IsCommandLineMac, which gets a terminated copy of it.
bool IsReportMacUsable(std::string_view mac) {
  return mac.size() == 12 && IsCommandLineMac(std::string(mac).c_str());
}

// A listed MAC and a report MAC match whatever the case of their hex letters, so "001B21ABCDEF"
// equals "001b21abcdef".
bool SameMac(std::string_view a, std::string_view b) { return SameIgnoringCase(a, b); }

// Why a write to a jumper model could not be checked.
enum CheckFailure { CHECKED, NO_LIBRARY, NO_ADAPTER, NOT_READ };

// Indexed by CheckFailure, so the order must follow the enum's; the CHECKED slot is never printed,
// because VerifyReportWrite looks the text up only on failure.
constexpr const char *kCheckFailures[] = {
    nullptr,
    "the management library cannot be used",
    "no legacy adapter with this MAC address is listed",
    "its firmware versions cannot be read back",
};

// The library is loaded and initialised for this check alone, and the
// adapter found among the listed ones by its MAC: the report built no
// library records. What the listing says of other adapters is no part of
// this run's outcome.
CheckFailure CheckWrite(Run &run, NicEntry &entry, const UpgradeSelection &selection) {
  events::Cause cause;
  // -1 is the success value here; on any other result the function returns before
  // EndLibrarySession, which is reached only after a begun session.
  if (BeginLibrarySession(run.output, run.library, run.settings.client_key, MSG_ERROR, cause) !=
      -1) {
    return NO_LIBRARY;
  }
  AdapterList listed;
  // The listing is local to this check and dropped on return; the report's own adapter list is not
  // touched.
  EnumerateAdapters(run, listed);
  CheckFailure outcome = NO_ADAPTER;
  for (Adapter &candidate : listed) {
    const NicLibRecord &lib = candidate.lib;
    // Only a legacy-type adapter whose listed MAC equals the entry's counts, and the first such
    // match decides, so a later adapter with the same MAC is never looked at.
    if (FieldLe32<NIC_INFO_TYPE>(lib.nic_info) == NIC_TYPE_LEGACY &&
        SameMac(FieldText<NIC_INFO_MAC, sizeof NicEntry::mac_address>(lib.nic_info),
                entry.mac_address)) {
      // A found adapter whose versions cannot be read back gives NOT_READ, not NO_ADAPTER.
      outcome =
          ReReadInstalledVersions(run, candidate.lib, entry) == REREAD_DONE ? CHECKED : NOT_READ;
      break;
    }
  }
  // Reached on every path after a begun session, found or not, so the library is ended before the
  // check is reported.
  EndLibrarySession(*run.library);
  if (outcome == CHECKED) {
    ReportJumperCheck(run, entry, selection);
  }
  return outcome;
}

// The check after writing to a write-protect-jumper model. One that cannot
// be made leaves the write unconfirmed: an error of the run, not its end.
void VerifyReportWrite(Run &run, Adapter &adapter) {
  NicEntry &entry = adapter.entry;
  const CheckFailure failure = CheckWrite(run, entry, adapter.selection);
  // The read-back is told as failed for every outcome other than CHECKED, before the error line is
  // printed.
  TellReadBack(run, adapter, failure == CHECKED);
  if (failure != CHECKED) {
    Output(run.output, MSG_ERROR, "ERROR: Cannot check the firmware written to %s MAC: %s - %s.\n",
           entry.model_name, entry.mac_address, kCheckFailures[failure]);
    // Marks the run as having errors but lets the caller go on to the next device.
    run.outcome.Add(RUN_ERRORS);
  }
}

// Writes what the report asks of one device; true when the read-back check
// is due.
bool WriteReportDevice(UpgradeContext &upgrade, Adapter &adapter, const ReportMac &mac) {
  // A device with no upgrade bit writes nothing and gets no check. Its MAC is not tested either,
  // so a bad MAC on a device whose items only skip raises no error.
  if (AnyConfirmed(adapter.selection) == 0) {
    return false;
  }
  // Tested on the value as read: cut to the field, a longer one could pass.
  if (!mac.valid) {
    Output(upgrade.run.output, MSG_ERROR, "Invalid MAC address in discovery report - %s\n",
           mac.shown.c_str());
    upgrade.run.outcome.Add(RUN_ERRORS);
    return false;
  }
  // The read-back is due exactly when UpgradeAdapter returns true.
  return UpgradeAdapter(upgrade, adapter);
}

// An item as the report gives it, for the events.
struct ItemRead {
  std::string type, version, active, action;
};

events::Version ReportVersion(const std::string &text) {
  // "n/a" anywhere in the text gives no version; any other text is cut to kShownChars for the
  // events.
  if (Contains(text, "n/a")) {
    return std::nullopt;
  }
  return ShownText(text, kShownChars);
}

// The device as the report tells it, then what its items decided.
void TellReportDevice(Run &run, const NicEntry &entry, const UpgradeSelection &selection,
                      const ReportMac &mac, const std::vector<ItemRead> &items) {
  // The installed versions are the report's, not the entry's.
  events::AdapterFacts facts = AdapterFactsOf(entry);
  facts.mac = mac.shown;
  // Rebuilt from the items' active texts alone; an item whose type names no component adds nothing
  // here but still gets a decision below.
  facts.installed.clear();
  const uint32_t iscsi_kind = IscsiKindForDevice(entry.device_id);
  for (const ItemRead &item : items) {
    // Uses the same mapping as CopyFwCurVersion and SetUpgradeFlags, so an iSCSI item on a device
    // without the own-slot id is told as the boot agent.
    if (const Component *report = FindReportComponent(item.type); report != nullptr) {
      facts.installed.push_back({EventComponentName(UpgradeComponentFor(*report, iscsi_kind)),
                                 ReportVersion(item.active)});
    }
  }
  Tell(run, AdapterFound{facts});
  // Decisions use the selection as it stands after all of the device's items were read, so two
  // items naming the same component both see a bit that either of them set.
  for (const ItemRead &item : items) {
    const Component *report = FindReportComponent(item.type);
    const std::string component = report != nullptr
                                      ? EventComponentName(UpgradeComponentFor(*report, iscsi_kind))
                                      : ShownText(item.type, kShownChars);
    const std::string action =
        "the report's action is \"" + ShownText(item.action, kShownChars) + "\"";
    // The first test that applies decides, in this order. An action with no write word is
    // declined, and a type naming no component is refused. If the component's upgrade bit is
    // unset, a downgrade of a no-downgrade component is refused and anything else is not in the
    // package. A bad MAC is refused; any other item is selected.
    events::Decision decision = events::Decision::selected;
    std::string reason = action;
    if (!AsksForWrite(item.action)) {
      decision = events::Decision::declined;
    } else if (report == nullptr) {
      decision = events::Decision::refused;
      reason += "; its type names no component";
    } else if ((selection.sel_flags & UpgradeComponentFor(*report, iscsi_kind).upg_bit) == 0) {
      if (report->report_no_downgrade && Contains(item.action, "downgrade")) {
        decision = events::Decision::refused;
        reason += "; a UMP image is never written older";
      } else {
        decision = events::Decision::not_in_package;
        reason += "; the package has no image for the device's PCI ids (see the log)";
      }
    } else if (!mac.valid) {
      decision = events::Decision::refused;
      reason += "; the MAC address is not 12 hexadecimal digits";
    }
    // The active text is told as installed and the version text as the package's, each absent when
    // it holds "n/a".
    Tell(run, DecisionMade{mac.shown, component, ReportVersion(item.active),
                           ReportVersion(item.version), decision, reason});
  }
}

} // namespace

int ParseHex4(std::string_view text) {
  int number = 0;
  // For example, "8086" gives 0x8086, "1g" gives 1, "12345" stops at 0x1234, and "x1" or an empty
  // text gives 0. The result never exceeds 0xFFFF, so the callers' uint16_t casts lose nothing.
  for (std::size_t i = 0; i < text.size() && i < 4; ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) {
      break;
    }
    number = number * 16 + digit;
  }
  return number;
}

uint32_t IscsiKindForDevice(uint16_t device_id) {
  for (const char *own_slot : ISCSI_OWN_SLOT_DEVICES) {
    // Each listed id text is parsed like the report's devid, and the first match returns; a device
    // id matching none of them gets the boot-agent kind.
    if (static_cast<uint16_t>(ParseHex4(own_slot)) == device_id) {
      return NIC_HAS_ISCSI;
    }
  }
  return NIC_HAS_ISCSI_BOOT;
}

void CopyFwCurVersion(Run &run, NicEntry &entry, std::string_view component,
                      std::string_view version) {
  // Tested before parsing, so an "n/a" text leaves every installed field as it was.
  if (Contains(version, "n/a")) {
    return;
  }
  uint32_t numbers[3] = {0, 0, 0};
  // Three numbers are parsed whatever the component; InstalledParts decides how many of them are
  // stored below.
  ParseVersionText(run.output, std::string(version).c_str(), numbers[0], numbers[1], numbers[2]);
  const Component *report = FindReportComponent(component);
  // An unknown type is logged after the version was parsed, and nothing is stored.
  if (report == nullptr) {
    log_write(run.output, "CopyFwCurVersion: Error Wrong image type\n");
    return;
  }
  // Needs the entry's device id, which ReadReportDevice sets before it reads any item.
  const Component &upgrade = UpgradeComponentFor(*report, IscsiKindForDevice(entry.device_id));
  uint32_t *installed = InstalledNumbers(upgrade, entry);
  for (uint32_t i = 0; i < InstalledParts(upgrade); ++i) {
    installed[i] = numbers[i];
  }
}

void SetUpgradeFlags(Run &run, NicEntry &entry, UpgradeSelection &selection,
                     std::string_view component, std::string_view action) {
  FwPackageRecord row;
  // The package row is looked up by the entry's four PCI ids; a device without a row selects
  // nothing, and TellReportDevice then tells its write items as not in the package.
  if (ReadNICFwXmlFile(run.output, run.catalogue,
                       PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id,
                                   entry.subsys_device_id),
                       row) != 0) {
    log_write(run.output, "SetUpgradeFlags: Error at ReadNICFwXmlFile\n");
    return;
  }
  const Component *report = FindReportComponent(component);
  if (report == nullptr) {
    log_write(run.output, "SetUpgradeFlags: Could not identify the Image type - %s\n",
              ShownText(component, kReportTypeChars).c_str());
    return;
  }
  const uint32_t iscsi_kind = IscsiKindForDevice(entry.device_id);
  const Component &upgrade = UpgradeComponentFor(*report, iscsi_kind);
  // When RecordImage finds no image for the component in the row, the function ends here with no
  // bits set.
  if (!RecordImage(run, upgrade, PackageImageOf(run, upgrade, entry, row), selection)) {
    return;
  }
  // A downgrade item of such a component selects nothing; an upgrade item
  // is written whatever its version.
  const bool no_downgrade = upgrade.report_no_downgrade;
  if (no_downgrade && Contains(action, "downgrade")) {
    return;
  }
  selection.sel_flags |= upgrade.sel_bit | upgrade.upg_bit;
  // For iSCSI the entry gets the kind itself, NIC_HAS_ISCSI or NIC_HAS_ISCSI_BOOT, chosen by the
  // report component's code rather than the upgrade component's.
  entry.flags |= report->code == FW_ISCSI ? iscsi_kind : report->nic_bit;
  // Thus "rewrite" on an ordinary component sets the sel, upg and force bits, while "upgrade" sets
  // only sel and upg. On a no-downgrade component, "rewrite" never gets the force bit.
  if (!no_downgrade && (Contains(action, "rewrite") || Contains(action, "downgrade"))) {
    selection.sel_flags |= upgrade.force_bit;
  }
}

bool ReadNumDeviceElements(Run &run, const std::string &report_path, uint32_t &count) {
  pugi::xml_document document;
  // The whole file is parsed here only to count devices; ReadReportTables parses it again to read
  // them.
  int error = ParseReport(report_path, document);
  if (error == 0) {
    const std::size_t devices =
        ChildElementCount(ChildNamed(document.document_element(), "devices"));
    // A devices element with more children than kMaxReportDevices is refused before any table is
    // sized; a missing devices element counts 0.
    if (devices > kMaxReportDevices) {
      error = kReportTooManyDevices;
    } else {
      count = static_cast<uint32_t>(devices);
    }
  }
  // A missing file gets its own message; every other error number, kXmlNoRoot and
  // kReportTooManyDevices included, shares the generic one.
  if (error == kXmlFileNotFound) {
    log_write(run.output, "Error: ReadNumDeviceElements: File %s not found!.\n",
              report_path.c_str());
    return false;
  }
  if (error != 0) {
    log_write(run.output,
              "Error: ReadNumDeviceElements: Failed to process %s file. error code: %d\n",
              report_path.c_str(), error);
    return false;
  }
  return true;
}

// A missing element, or one without its value, reads as an empty text: the
// item selects nothing, and a device without a MAC is refused when it has
// something to write.
unsigned ReadReportDevice(Run &run, pugi::xml_node device, NicEntry &entry,
                          UpgradeSelection &selection, ReportMac &mac) {
  // The entry's interface name comes from the element named "device_id", while the numeric device
  // id comes from "devid".
  CopyReportText(entry.interface_name, ChildValue(device, "device_id"));
  // Each id is the leading hex of its value; a missing element gives 0.
  entry.vendor_id = static_cast<uint16_t>(ParseHex4(ChildValue(device, "venid")));
  entry.device_id = static_cast<uint16_t>(ParseHex4(ChildValue(device, "devid")));
  entry.subsys_vendor_id = static_cast<uint16_t>(ParseHex4(ChildValue(device, "subvenid")));
  entry.subsys_device_id = static_cast<uint16_t>(ParseHex4(ChildValue(device, "subdevid")));
  const std::string_view mac_text = ChildValue(device, "macaddress");
  // Validity is judged on the full text before CopyReportText cuts it to the entry's field.
  mac.valid = IsReportMacUsable(mac_text);
  mac.shown = ShownText(mac_text, kShownChars);
  CopyReportText(entry.mac_address, mac_text);
  // Only the first kReportNicTypeChars characters are searched, and "KRVN200" is tested first; a
  // text with neither marker, an empty one included, gives NIC_TYPE_LEGACY.
  const std::string_view family = ChildValue(device, "nictype").substr(0, kReportNicTypeChars);
  entry.nic_type = Contains(family, "KRVN200")   ? NIC_TYPE_MF4
                   : Contains(family, "KRVN300") ? NIC_TYPE_MF5
                                                 : NIC_TYPE_LEGACY;
  CopyReportText(entry.model_name, ChildValue(device, "product_id"));

  unsigned items = 0;
  std::vector<ItemRead> read;
  // The walk starts at the first fw_item and then visits every later sibling element, so an
  // element of another name between items is skipped by the name test instead of ending the loop.
  for (pugi::xml_node item = ChildNamed(device, "fw_item"); item; item = NextElement(item)) {
    if (!SameIgnoringCase(item.name(), "fw_item")) {
      continue;
    }
    ++items;
    const std::string_view type = ChildValue(item, "type").substr(0, kReportTypeChars);
    const std::string_view version = ChildValue(item, "version").substr(0, kReportVersionChars);
    const std::string_view active =
        ChildValue(item, "active_version").substr(0, kReportVersionChars);
    // Both texts go through the same copy with the active one last, so the installed fields end
    // with the active version unless it holds "n/a", in which case the version text stays.
    CopyFwCurVersion(run, entry, type, version);
    CopyFwCurVersion(run, entry, type, active);
    const std::string_view action = ChildValue(item, "action").substr(0, kReportActionChars);
    // Only a write action can set selection bits; a skip item still has its versions copied above.
    if (AsksForWrite(action)) {
      SetUpgradeFlags(run, entry, selection, type, action);
    }
    read.push_back(
        {std::string(type), std::string(version), std::string(active), std::string(action)});
  }
  TellReportDevice(run, entry, selection, mac, read);
  // Counts every fw_item element, including those whose type names no component.
  return items;
}

int ReadReportTables(Run &run, AdapterList &adapters, std::vector<ReportMac> &macs) {
  const std::string &report_path = run.options.report_path;
  uint32_t count = 0;
  if (!ReadNumDeviceElements(run, report_path, count)) {
    PrintSummary(run, MSG_ERROR, "Failed to read discovery result file " + report_path + ".\n");
    RunRefused(run, events::Cause::report_unreadable);
    // An unreadable report ends with exit code 0 and an empty one with 3; only -1 lets the caller
    // go on.
    return 0;
  }
  if (count == 0) {
    PrintSummary(run, MSG_NOTICE, "No supported network adapters for firmware upgrade.\n");
    RunEnds(run, events::Outcome::report_without_devices);
    return 3;
  }
  // Both tables are sized to count and indexed in step, so macs[i] is the MAC read for
  // adapters[i].
  adapters.assign(count, Adapter{});
  macs.assign(count, ReportMac{});
  pugi::xml_document document;
  // A failure of this second parse is refused like an unreadable report.
  if (ParseReport(report_path, document) != 0) {
    log_write(run.output, "Error: ReadDiscoveryReport: Failed to process %s file.\n",
              report_path.c_str());
    RunRefused(run, events::Cause::report_unreadable);
    return 0;
  }
  // Uses the same element steps that counted the devices, so the i-th device element fills the
  // i-th adapter; an empty node, were the children fewer, reads as a device without values.
  pugi::xml_node device = FirstChildElement(ChildNamed(document.document_element(), "devices"));
  unsigned items = 0;
  for (uint32_t i = 0; i < count; ++i) {
    items += ReadReportDevice(run, device, adapters[i].entry, adapters[i].selection, macs[i]);
    device = NextElement(device);
  }
  // The item total covers every device.
  Tell(run, UpdateReportRead{report_path, count, items});
  return -1;
}

int ReadDiscoveryReport(Run &run) {
  // When the lock cannot be taken the mode ends with 3 before the package signature or the report
  // is looked at.
  if (!TakeFirmwareWriterLock(run)) {
    return 3;
  }
  // Any result other than -1 from the signature check is the exit code.
  if (const int signature = CheckPackageSignature(run); signature != -1) {
    return signature;
  }
  AdapterList adapters;
  std::vector<ReportMac> macs;
  const int read = ReadReportTables(run, adapters, macs);
  if (read != -1) {
    return read;
  }
  UpgradeContext upgrade(run);
  // Devices are written one at a time in report order, and each is checked right after its own
  // write, before the next device is touched.
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    if (WriteReportDevice(upgrade, adapters[i], macs[i])) {
      VerifyReportWrite(run, adapters[i]);
    }
  }
  // A report that selected nothing ends without a summary line.
  return Summarise(run, false);
}
