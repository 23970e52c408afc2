// /u: the update a discovery report drives. The adapter and selection tables
// come from the report alone; the upgrade steps write what its actions ask.
#include <string>
#include <vector>

#include "discovery/discovery.h"
#include "discovery/report.h"
#include "discovery/report_components.h"
#include "discovery/report_xml.h"
#include "inventory/enumeration.h"
#include "runstate/library_session.h"
#include "runstate/models.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"
#include "runstate/version_text.h"
#include "upgrade/flash_command.h"
#include "upgrade/package_gate.h"
#include "upgrade/selection.h"
#include "upgrade/upgrade_run.h"
#include "upgrade/upgrade_steps.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool AsksForWrite(std::string_view action) {
  return Contains(action, "upgrade") || Contains(action, "rewrite") ||
         Contains(action, "downgrade");
}

uint32_t AnyConfirmed(const UpgradeSelection &selection) {
  uint32_t confirmed = 0;
  for (const Component &component : Components()) {
    confirmed |= selection.sel_flags & component.upg_bit;
  }
  return confirmed;
}

bool IsReportMacUsable(std::string_view mac) {
  return mac.size() == 12 && IsCommandLineMac(std::string(mac).c_str());
}

bool SameMac(std::string_view a, std::string_view b) { return SameNameIgnoringCase(a, b); }

// Why a write to a jumper model could not be checked.
enum CheckFailure { CHECKED, NO_LIBRARY, NO_ADAPTER, NOT_READ };

constexpr const char *kCheckFailures[] = {
    nullptr,
    "the management library cannot be used",
    "no legacy adapter with this MAC address is listed",
    "its firmware versions cannot be read back",
};

// The library is loaded and initialised for this check alone, and the
// adapter found among the listed ones by its MAC: the report built no
// library records.
CheckFailure CheckWrite(NicEntry &entry, const UpgradeSelection &selection) {
  if (BeginLibrarySession(CLR_ERROR) != -1) {
    return NO_LIBRARY;
  }
  // What the listing says of other adapters is no part of this run's outcome.
  const uint32_t errors = RunFlags & RUN_ERRORS;
  EnumerateAdapters();
  RunFlags = (RunFlags & ~static_cast<uint32_t>(RUN_ERRORS)) | errors;
  CheckFailure outcome = NO_ADAPTER;
  for (uint32_t i = 0; i < nic_lib_table.size(); ++i) {
    const NicLibRecord &lib = nic_lib_table[i];
    if (FieldLe32<NIC_INFO_TYPE>(lib.nic_info) == NIC_TYPE_LEGACY &&
        SameMac(FieldText<NIC_INFO_MAC, sizeof NicEntry::mac_address>(lib.nic_info),
                entry.mac_address)) {
      current_adapter = i;
      outcome = ReReadInstalledVersions(entry) == REREAD_DONE ? CHECKED : NOT_READ;
      break;
    }
  }
  EndLibrarySession();
  if (outcome == CHECKED) {
    ReportJumperCheck(entry, selection);
  }
  return outcome;
}

// The check after writing to a write-protect-jumper model. One that cannot
// be made leaves the write unconfirmed: an error of the run, not its end.
void VerifyReportWrite() {
  const uint32_t device = current_adapter;
  const uint32_t devices = adapter_count;
  NicEntry &entry = nic_table[device];
  const CheckFailure failure = CheckWrite(entry, upgrade_selection[device]);
  nic_lib_table.clear();
  adapter_count = devices;
  current_adapter = device;
  if (failure != CHECKED) {
    Output(CLR_ERROR, "ERROR: Cannot check the firmware written to %s MAC: %s - %s.\n",
           entry.model_name, entry.mac_address, kCheckFailures[failure]);
    RunFlags |= RUN_ERRORS;
  }
}

void WriteReportDevice(const ReportMac &mac) {
  if (AnyConfirmed(upgrade_selection[current_adapter]) == 0) {
    return;
  }
  // Tested on the value as read: cut to the field, a longer one could pass.
  if (!mac.valid) {
    Output(CLR_ERROR, "Invalid MAC address in discovery report - %s\n", mac.shown.c_str());
    RunFlags |= RUN_ERRORS;
    return;
  }
  UpgradeAdapter();
}

} // namespace

int ParseHex4(std::string_view text) {
  int number = 0;
  for (std::size_t i = 0; i < text.size() && i < 4; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) {
      break;
    }
    number = number * 16 + digit;
  }
  return number;
}

uint32_t IscsiKindForDevice(uint16_t device_id) {
  for (const char *own_slot : ISCSI_OWN_SLOT_DEVICES) {
    if (static_cast<uint16_t>(ParseHex4(own_slot)) == device_id) {
      return NIC_HAS_ISCSI;
    }
  }
  return NIC_HAS_ISCSI_BOOT;
}

std::string ShownText(std::string_view text, std::size_t limit) {
  std::string shown(text.substr(0, limit));
  for (char &c : shown) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  return shown;
}

void CopyFwCurVersion(NicEntry &entry, std::string_view component, std::string_view version) {
  if (Contains(version, "n/a")) {
    return;
  }
  uint32_t numbers[3] = {0, 0, 0};
  ParseVersionText(std::string(version).c_str(), numbers[0], numbers[1], numbers[2]);
  const ReportComponent *report = FindReportComponent(component);
  if (report == nullptr) {
    log_write("CopyFwCurVersion: Error Wrong image type\n");
    return;
  }
  const Component &upgrade = UpgradeComponentFor(*report, IscsiKindForDevice(entry.device_id));
  for (int i = 0; i < 3; ++i) {
    if (upgrade.installed[i] != nullptr) {
      entry.*upgrade.installed[i] = numbers[i];
    }
  }
}

void SetUpgradeFlags(NicEntry &entry, UpgradeSelection &selection, std::string_view component,
                     std::string_view action) {
  FwPackageRecord row;
  if (ReadNICFwXmlFile(PciIdString(entry.vendor_id, entry.device_id, entry.subsys_vendor_id,
                                   entry.subsys_device_id),
                       row) != 0) {
    log_write("SetUpgradeFlags: Error at ReadNICFwXmlFile\n");
    return;
  }
  const ReportComponent *report = FindReportComponent(component);
  if (report == nullptr) {
    log_write("SetUpgradeFlags: Could not identify the Image type - %s\n",
              ShownText(component, kReportTypeChars).c_str());
    return;
  }
  const uint32_t iscsi_kind = IscsiKindForDevice(entry.device_id);
  const Component &upgrade = UpgradeComponentFor(*report, iscsi_kind);
  const std::string folder = upgrade.code == FW_BOOTCODE ? BootCodeFolder(entry) : upgrade.folder;
  if (!RecordPath(upgrade, folder + row.*upgrade.file_item, selection)) {
    return;
  }
  uint32_t version[3] = {0, 0, 0};
  ParseVersionText((row.*upgrade.version_item).c_str(), version[0], version[1], version[2]);
  uint32_t *selected = SelectedVersion(upgrade, selection);
  for (uint32_t i = 0; i < upgrade.selected_parts; ++i) {
    selected[i] = version[i];
  }
  // UMP is never forced by the report, and never written older.
  const bool ump = upgrade.code == FW_UMP;
  if (ump && Contains(action, "downgrade")) {
    return;
  }
  selection.sel_flags |= upgrade.sel_bit | upgrade.upg_bit;
  entry.flags |= report->code == FW_ISCSI ? iscsi_kind : report->nic_bit;
  if (!ump && (Contains(action, "rewrite") || Contains(action, "downgrade"))) {
    selection.sel_flags |= upgrade.force_bit;
  }
}

bool ReadNumDeviceElements() {
  pugi::xml_document document;
  int error = ParseReport(report_path, document);
  if (error == 0) {
    const std::size_t count = ChildElementCount(ChildNamed(document.document_element(), "devices"));
    if (count > kMaxReportDevices) {
      error = kReportTooManyDevices;
    } else {
      adapter_count = static_cast<uint32_t>(count);
    }
  }
  if (error == kReportFileNotFound) {
    log_write("Error: ReadNumDeviceElements: File %s not found!.\n", report_path.c_str());
    return false;
  }
  if (error != 0) {
    log_write("Error: ReadNumDeviceElements: Failed to process %s file. error code: %d\n",
              report_path.c_str(), error);
    return false;
  }
  return true;
}

// A missing element, or one without its value, reads as an empty text: the
// item selects nothing, and a device without a MAC is refused when it has
// something to write.
void ReadReportDevice(pugi::xml_node device, NicEntry &entry, UpgradeSelection &selection,
                      ReportMac &mac) {
  CopyReportText(entry.interface_name, ChildValue(device, "device_id"));
  entry.vendor_id = static_cast<uint16_t>(ParseHex4(ChildValue(device, "venid")));
  entry.device_id = static_cast<uint16_t>(ParseHex4(ChildValue(device, "devid")));
  entry.subsys_vendor_id = static_cast<uint16_t>(ParseHex4(ChildValue(device, "subvenid")));
  entry.subsys_device_id = static_cast<uint16_t>(ParseHex4(ChildValue(device, "subdevid")));
  const std::string_view mac_text = ChildValue(device, "macaddress");
  mac.valid = IsReportMacUsable(mac_text);
  mac.shown = ShownText(mac_text, kShownChars);
  CopyReportText(entry.mac_address, mac_text);
  const std::string_view family = ChildValue(device, "nictype").substr(0, kReportNicTypeChars);
  entry.nic_type = Contains(family, "KRVN200")   ? NIC_TYPE_MF4
                   : Contains(family, "KRVN300") ? NIC_TYPE_MF5
                                                 : NIC_TYPE_LEGACY;
  CopyReportText(entry.model_name, ChildValue(device, "product_id"));

  for (pugi::xml_node item = ChildNamed(device, "fw_item"); item; item = NextElement(item)) {
    if (!SameNameIgnoringCase(item.name(), "fw_item")) {
      continue;
    }
    const std::string_view type = ChildValue(item, "type").substr(0, kReportTypeChars);
    CopyFwCurVersion(entry, type, ChildValue(item, "version").substr(0, kReportVersionChars));
    CopyFwCurVersion(entry, type,
                     ChildValue(item, "active_version").substr(0, kReportVersionChars));
    const std::string_view action = ChildValue(item, "action").substr(0, kReportActionChars);
    if (AsksForWrite(action)) {
      SetUpgradeFlags(entry, selection, type, action);
    }
  }
}

int ReadReportTables(std::vector<ReportMac> &macs) {
  if (!ReadNumDeviceElements()) {
    Output(CLR_ERROR, "Failed to read discovery result file %s.\n", report_path.c_str());
    return 0;
  }
  if (adapter_count == 0) {
    Output(CLR_NOTICE, "No supported network adapters for firmware upgrade.\n");
    return 3;
  }
  nic_lib_table.clear();
  nic_table.assign(adapter_count, NicEntry{});
  upgrade_selection.assign(adapter_count, UpgradeSelection{});
  macs.assign(adapter_count, ReportMac{});
  pugi::xml_document document;
  if (ParseReport(report_path, document) != 0) {
    log_write("Error: ReadDiscoveryReport: Failed to process %s file.\n", report_path.c_str());
    return 0;
  }
  pugi::xml_node device = FirstChildElement(ChildNamed(document.document_element(), "devices"));
  for (current_adapter = 0; current_adapter < adapter_count; ++current_adapter) {
    ReadReportDevice(device, nic_table[current_adapter], upgrade_selection[current_adapter],
                     macs[current_adapter]);
    device = NextElement(device);
  }
  return -1;
}

int ReadDiscoveryReport() {
  if (!TakeFirmwareWriterLock()) {
    return 3;
  }
  if (const int signature = CheckPackageSignature(); signature != -1) {
    return signature;
  }
  std::vector<ReportMac> macs;
  const int read = ReadReportTables(macs);
  if (read != -1) {
    return read;
  }
  for (current_adapter = 0; current_adapter < adapter_count; ++current_adapter) {
    WriteReportDevice(macs[current_adapter]);
    if ((RunFlags & RUN_VERIFY_PENDING) != 0) {
      RunFlags &= ~static_cast<uint32_t>(RUN_VERIFY_PENDING);
      VerifyReportWrite();
    }
  }
  if ((RunFlags & RUN_ERRORS) != 0) {
    Output(CLR_ERROR, "\nNIC firmware update completed with errors. \n");
    return 0;
  }
  if ((RunFlags & RUN_UPDATED) != 0) {
    Output(CLR_SUCCESS, "\nNIC firmware update complete.\n");
    return 2;
  }
  return 3;
}
