// The routines of the discovery report: the writer of /d with its proposed
// actions, and the reader of /u that turns a report into the adapter and
// selection tables.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "catalogue/package_catalogue.h"
#include "encoding/byte_view.h"
#include "encoding/shown_text.h"
#include "run/run.h"

// Writing.

// "upgrade", "rewrite", "downgrade" or "skip" for the item of `component`
// ("Bootcode", "PXE", "CLP", "iSCSI", "IPMI", "UMP", "NCSI") on `entry`,
// against the package's `row`; `available` is the text the item shows as
// the package's version ("n/a" makes it "skip").
const char *DecideFwAction(Run &run, std::string_view component, const FwPackageRecord &row,
                           std::string_view available, const NicEntry &entry);

// The whole report of `adapters`, as the file holds it.
std::string DiscoveryReportText(Run &run, const AdapterList &adapters);

// Writes the report to the run's report path whole or not at all: into a
// file beside it first, renamed to the report only when every byte was
// written. True when the report is there.
bool WriteDiscoveryReport(Run &run, const AdapterList &adapters);

// Reading.

// The number that up to four hexadecimal digits at the start of `text`
// form; a character of another kind, or the end, ends it.
int ParseHex4(std::string_view text);

// NIC_HAS_ISCSI for a device whose iSCSI image has its own slot, else
// NIC_HAS_ISCSI_BOOT (the boot agent in the option ROM slot).
uint32_t IscsiKindForDevice(uint16_t device_id);

// Stores `version` in the entry's installed-version fields of the item's
// component; a text holding "n/a" changes nothing.
void CopyFwCurVersion(Run &run, NicEntry &entry, std::string_view component,
                      std::string_view version);

// Selects the item's component for writing as `action` asks: image path,
// package version, selection bits, the entry's component bit and, for
// "rewrite" and "downgrade", the force bit.
void SetUpgradeFlags(Run &run, NicEntry &entry, UpgradeSelection &selection,
                     std::string_view component, std::string_view action);

// The report's MAC of one device, tested as read: whether it may go into a
// command line, and the value as a message shows it.
struct ReportMac {
  bool valid;
  std::string shown;
};

// Parses the report at `report_path` and sets `count` to the number of its
// devices; false, with the reason logged, when it cannot be used.
bool ReadNumDeviceElements(Run &run, const std::string &report_path, uint32_t &count);

// Fills the entry and the selection of one device (an empty node reads as a
// device without values); returns the number of its items. The run's events
// get the device and what each item decided.
unsigned ReadReportDevice(Run &run, pugi::xml_node device, NicEntry &entry,
                          UpgradeSelection &selection, ReportMac &mac);

// The run's report read into `adapters` (entries and selections; no library
// records), nothing written yet: -1 when the update may go on, else the exit
// code the mode ends with.
int ReadReportTables(Run &run, AdapterList &adapters, std::vector<ReportMac> &macs);

// Report texts cut to the fields that hold them.
constexpr std::size_t kReportTypeChars = 271;
constexpr std::size_t kReportActionChars = 271;
constexpr std::size_t kReportVersionChars = 259;
constexpr std::size_t kReportNicTypeChars = 15;
// At most this much of a value is repeated in a message.
constexpr std::size_t kShownChars = 79;

// A report's text in a field, as messages show it (encoding/shown_text.h).
template <std::size_t N> void CopyReportText(char (&field)[N], std::string_view text) {
  CopyToField(field, ShownText(text, N - 1));
}
