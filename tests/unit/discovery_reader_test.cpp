/*
 * Tests the code that reads a discovery report back into adapter entries and upgrade selections.
 * The small helpers come first: ParseHex4, IscsiKindForDevice and CopyFwCurVersion.
 * SetUpgradeFlags is then tested against a catalogue written into the work folder. Last,
 * ReadReportTables is tested on whole report files written to report.xml. Every fixture derives
 * from WorkdirTest, whose run(), log text and console capture all cases share, and
 * ReportReaderTest writes the catalogue and starts a report-update run before any Read. Versions
 * and Tables flatten the filled fields into one text, so one comparison covers them all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/report.h"
#include "discovery/report_xml.h"
#include "run/run_flags.h"
#include "test_entries.h"
#include "test_workdir.h"
#include "upgrade/components.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// ParseHex4 takes hexadecimal digits from the very start of the text and stops at the first
// non-digit or after four digits. With no leading digit it yields 0: "12345" gives 0x1234, "12G4"
// gives 0x12 and " 1F2B" gives 0 because the space comes first.
TEST(ParseHex4Test, UpToFourHexadecimalDigitsFromTheStart) {
  const struct {
    const char *text;
    int number;
  } cases[] = {
      {"0a1F", 0x0A1F},
      {"12G4", 0x12},
      {"12345", 0x1234},
      {"", 0},
      {"ffff", 0xFFFF},
      {"7A51", 0x7A51},
      {"1F2B ", 0x1F2B},
      {" 1F2B", 0},
      {"x1", 0},
      {"0x1F", 0},
      // punctuation is no digit: "7A0-" is not read as 0x7A0D
      {"7A0-", 0x7A0},
      {":", 0},
      {"*?", 0},
      {"9/", 0x9},
      {"-1", 0},
  };
  // The text is streamed in quotes on failure, so an empty or space-led case can be told apart in
  // the message.
  for (const auto &c : cases) {
    EXPECT_EQ(ParseHex4(c.text), c.number) << '"' << c.text << '"';
  }
}

// Only device ids 0x7A51, 0x7A52 and 0x7A61 count as having their own iSCSI slot. Every other id
// tried here, down to 0x0000 and up to 0xFFFF, is classed as carrying the boot agent.
TEST(IscsiKindTest, OwnSlotDevicesAndTheBootAgentElsewhere) {
  for (uint16_t device : {0x7A51, 0x7A52, 0x7A61}) {
    EXPECT_EQ(IscsiKindForDevice(device), NIC_HAS_ISCSI) << std::hex << device;
  }
  for (uint16_t device : {0x7A50, 0x7A62, 0x7A40, 0x0000, 0xFFFF}) {
    EXPECT_EQ(IscsiKindForDevice(device), NIC_HAS_ISCSI_BOOT) << std::hex << device;
  }
}

// IPMI is printed with two parts only, so a third IPMI number never reaches the comparison; every
// other component prints three.
std::string Versions(const NicEntry &e) {
  std::ostringstream out;
  out << "bc=" << e.installed[FW_BOOTCODE][0] << '.' << e.installed[FW_BOOTCODE][1] << '.'
      << e.installed[FW_BOOTCODE][2] << " rom=" << e.installed[kOptionRomSlot][0] << '.'
      << e.installed[kOptionRomSlot][1] << '.' << e.installed[kOptionRomSlot][2]
      << " iscsi=" << e.installed[FW_ISCSI][0] << '.' << e.installed[FW_ISCSI][1] << '.'
      << e.installed[FW_ISCSI][2] << " ipmi=" << e.installed[FW_IPMI][0] << '.'
      << e.installed[FW_IPMI][1] << " ump=" << e.installed[FW_UMP][0] << '.'
      << e.installed[FW_UMP][1] << '.' << e.installed[FW_UMP][2]
      << " ncsi=" << e.installed[FW_NCSI][0] << '.' << e.installed[FW_NCSI][1] << '.'
      << e.installed[FW_NCSI][2];
  return out.str();
}

// The test below presets every printed field to 9, so a case expecting this text proves the call
// wrote nothing at all.
constexpr const char *kUntouched = "bc=9.9.9 rom=9.9.9 iscsi=9.9.9 ipmi=9.9 ump=9.9.9 ncsi=9.9.9";

// Needs the work folder only for run() and its log, where unknown component names are reported.
class CopyFwCurVersionTest : public WorkdirTest {};

// The component name decides which installed fields take the parsed version. PXE and CLP both land
// in the option ROM slot. "iSCSI" fills the separate iSCSI fields on 0x7A51 but the option ROM
// slot on 0x7A40, following IscsiKindForDevice. A leading word such as "iSCSI " or "NCSI " is
// passed over before the numbers.
TEST_F(CopyFwCurVersionTest, EachComponentIntoItsOwnFields) {
  const struct {
    uint16_t device;
    const char *component, *version, *after;
  } cases[] = {
      {0x7A03, "Bootcode", "3.21", "bc=3.21.0 rom=9.9.9 iscsi=9.9.9 ipmi=9.9 ump=9.9.9 ncsi=9.9.9"},
      {0x7A03, "PXE", "7.0.9", "bc=9.9.9 rom=7.0.9 iscsi=9.9.9 ipmi=9.9 ump=9.9.9 ncsi=9.9.9"},
      {0x7A03, "PXE", "iSCSI 3.4.1",
       "bc=9.9.9 rom=3.4.1 iscsi=9.9.9 ipmi=9.9 ump=9.9.9 ncsi=9.9.9"},
      {0x7A03, "CLP", "5.1.0", "bc=9.9.9 rom=5.1.0 iscsi=9.9.9 ipmi=9.9 ump=9.9.9 ncsi=9.9.9"},
      {0x7A51, "iSCSI", "3.2.8", "bc=9.9.9 rom=9.9.9 iscsi=3.2.8 ipmi=9.9 ump=9.9.9 ncsi=9.9.9"},
      {0x7A61, "KRVN_ISCSI", "3.2.8",
       "bc=9.9.9 rom=9.9.9 iscsi=3.2.8 ipmi=9.9 ump=9.9.9 ncsi=9.9.9"},
      {0x7A40, "iSCSI", "3.2.8", "bc=9.9.9 rom=3.2.8 iscsi=9.9.9 ipmi=9.9 ump=9.9.9 ncsi=9.9.9"},
      {0x7A03, "IPMI", "6.14.3", "bc=9.9.9 rom=9.9.9 iscsi=9.9.9 ipmi=6.14 ump=9.9.9 ncsi=9.9.9"},
      {0x7A03, "UMP", "1.5.0", "bc=9.9.9 rom=9.9.9 iscsi=9.9.9 ipmi=9.9 ump=1.5.0 ncsi=9.9.9"},
      {0x7A03, "NCSI", "NCSI 1.2.4",
       "bc=9.9.9 rom=9.9.9 iscsi=9.9.9 ipmi=9.9 ump=9.9.9 ncsi=1.2.4"},
      // "n/a" changes nothing; an empty text holds no numbers
      {0x7A03, "PXE", "n/a", kUntouched},
      {0x7A03, "Bootcode", "", "bc=0.0.0 rom=9.9.9 iscsi=9.9.9 ipmi=9.9 ump=9.9.9 ncsi=9.9.9"},
      // letter case as written
      {0x7A03, "bootcode", "3.21", kUntouched},
      {0x7A03, "FOO", "1.2.3", kUntouched},
  };
  for (const auto &c : cases) {
    // A zeroed entry per case, so the device id set next is the only thing that varies apart from
    // the 9s.
    NicEntry entry{};
    entry.device_id = c.device;
    // Addresses of every field Versions prints, so all of them can be preset and any field the
    // call touches shows as changed.
    uint32_t *all[] = {&entry.installed[FW_BOOTCODE][0],    &entry.installed[FW_BOOTCODE][1],
                       &entry.installed[FW_BOOTCODE][2],    &entry.installed[kOptionRomSlot][0],
                       &entry.installed[kOptionRomSlot][1], &entry.installed[kOptionRomSlot][2],
                       &entry.installed[FW_ISCSI][0],       &entry.installed[FW_ISCSI][1],
                       &entry.installed[FW_ISCSI][2],       &entry.installed[FW_IPMI][0],
                       &entry.installed[FW_IPMI][1],        &entry.installed[FW_UMP][0],
                       &entry.installed[FW_UMP][1],         &entry.installed[FW_UMP][2],
                       &entry.installed[FW_NCSI][0],        &entry.installed[FW_NCSI][1],
                       &entry.installed[FW_NCSI][2]};
    for (uint32_t *field : all) {
      *field = 9;
    }
    // run() supplies the log that receives an error line when the component name is not
    // recognised.
    CopyFwCurVersion(run(), entry, c.component, c.version);
    EXPECT_EQ(Versions(entry), c.after) << c.component << " " << c.version;
  }
  // Exactly two error lines: one each for "bootcode" and "FOO", the two names not recognised. The
  // "n/a" and empty-text cases add no line.
  EXPECT_EQ(LogText(), "CopyFwCurVersion: Error Wrong image type\n"
                       "CopyFwCurVersion: Error Wrong image type\n");
}

// These attributes are shared by every catalogue row: the vendor ids the tests give each entry,
// plus a version and a file name per component. The bootcode "3.4" has two parts and is expected
// back as {3, 4, 0}.
const std::string kRowTexts =
    "venid=\"1F2B\" subvenid=\"1E5A\" bootcode=\"3.4\" bcFile=\"bc.bin\" pxe=\"7.4.2\" "
    "pxeFile=\"pxe.rom\" clp=\"5.1.0\" clpFile=\"clp.rom\" ipmi=\"6.14.3\" ipmiFile=\"ipmi.bin\" "
    "iscsi=\"3.4.1\" iscsiFile=\"iscsi.rom\" ncsi=\"1.2.4\" ncsiFile=\"ncsi.bin\" ump=\"1.5.0\" "
    "umpFile=\"ump.bin\"";

// Four rows that differ only in device and subsystem device id. 0x7A04 is not among them, so a
// lookup of it fails.
std::string Catalogue() {
  std::string rows;
  for (const char *ids : {"devid=\"7A03\" subdevid=\"0A31\"", "devid=\"7A24\" subdevid=\"0B21\"",
                          "devid=\"7A51\" subdevid=\"0B51\"", "devid=\"7A40\" subdevid=\"0B41\""}) {
    rows += "<nic name=\"M\" " + std::string(ids) + " " + kRowTexts + "/>";
  }
  return "<nic_fw_package><nic>" + rows + "</nic></nic_fw_package>";
}

// The catalogue is written before each test, so SetUpgradeFlags finds its rows through the run.
class SetUpgradeFlagsTest : public WorkdirTest {
protected:
  void SetUp() override {
    WorkdirTest::SetUp();
    WriteCatalogue(Catalogue());
  }
};

// The action word decides the bits. "upgrade" sets the select and upgrade bits, "rewrite" and
// "downgrade" also set the force bit, and entry.flags gains the component's NIC_HAS bit. The
// path's folder depends on the device: 0x7A24 takes its boot code from nic_fw/mfw, not
// nic_fw/bootcode. The action "upgrade, then rewrite" also expects the force bit, and IPMI
// "6.14.3" is kept as {6, 14, 0}.
TEST_F(SetUpgradeFlagsTest, SelectionForceAndComponentBitsByAction) {
  const struct {
    uint16_t device, subsys_device;
    const char *component, *action;
    uint32_t sel_flags, nic_flags;
    FwComponent path_of;
    const char *path;
    uint32_t version[3];
  } cases[] = {
      {0x7A03,
       0x0A31,
       "Bootcode",
       "upgrade",
       SEL_BOOTCODE | UPG_BOOTCODE,
       NIC_HAS_BOOTCODE,
       FW_BOOTCODE,
       "nic_fw/bootcode/bc.bin",
       {3, 4, 0}},
      {0x7A03,
       0x0A31,
       "Bootcode",
       "rewrite",
       SEL_BOOTCODE | UPG_BOOTCODE | FORCE_BOOTCODE,
       NIC_HAS_BOOTCODE,
       FW_BOOTCODE,
       "nic_fw/bootcode/bc.bin",
       {3, 4, 0}},
      {0x7A24,
       0x0B21,
       "Bootcode",
       "downgrade",
       SEL_BOOTCODE | UPG_BOOTCODE | FORCE_BOOTCODE,
       NIC_HAS_BOOTCODE,
       FW_BOOTCODE,
       "nic_fw/mfw/bc.bin",
       {3, 4, 0}},
      {0x7A03,
       0x0A31,
       "PXE",
       "upgrade",
       SEL_PXE | UPG_PXE,
       NIC_HAS_PXE,
       FW_PXE,
       "nic_fw/pxe/pxe.rom",
       {7, 4, 2}},
      {0x7A03,
       0x0A31,
       "CLP",
       "rewrite",
       SEL_CLP | UPG_CLP | FORCE_CLP,
       NIC_HAS_CLP,
       FW_CLP,
       "nic_fw/clp/clp.rom",
       {5, 1, 0}},
      {0x7A51,
       0x0B51,
       "iSCSI",
       "upgrade",
       SEL_ISCSI | UPG_ISCSI,
       NIC_HAS_ISCSI,
       FW_ISCSI,
       "nic_fw/iscsi/iscsi.rom",
       {3, 4, 1}},
      {0x7A51,
       0x0B51,
       "KRVN_ISCSI",
       "downgrade",
       SEL_ISCSI | UPG_ISCSI | FORCE_ISCSI,
       NIC_HAS_ISCSI,
       FW_ISCSI,
       "nic_fw/iscsi/iscsi.rom",
       {3, 4, 1}},
      {0x7A40,
       0x0B41,
       "iSCSI",
       "upgrade",
       SEL_ISCSI_BOOT | UPG_ISCSI_BOOT,
       NIC_HAS_ISCSI_BOOT,
       FW_ISCSI_BOOT,
       "nic_fw/iscsi/iscsi.rom",
       {3, 4, 1}},
      {0x7A40,
       0x0B41,
       "iSCSI",
       "rewrite",
       SEL_ISCSI_BOOT | UPG_ISCSI_BOOT | FORCE_ISCSI_BOOT,
       NIC_HAS_ISCSI_BOOT,
       FW_ISCSI_BOOT,
       "nic_fw/iscsi/iscsi.rom",
       {3, 4, 1}},
      {0x7A03,
       0x0A31,
       "IPMI",
       "upgrade",
       SEL_IPMI | UPG_IPMI,
       NIC_HAS_IPMI,
       FW_IPMI,
       "nic_fw/ipmi/ipmi.bin",
       {6, 14, 0}},
      {0x7A03,
       0x0A31,
       "NCSI",
       "upgrade, then rewrite",
       SEL_NCSI | UPG_NCSI | FORCE_NCSI,
       NIC_HAS_NCSI,
       FW_NCSI,
       "nic_fw/ncsi/ncsi.bin",
       {1, 2, 4}},
      // UMP: never forced; not written older, yet its path and version are kept
      {0x7A03,
       0x0A31,
       "UMP",
       "upgrade",
       SEL_UMP | UPG_UMP,
       NIC_HAS_UMP,
       FW_UMP,
       "nic_fw/ump/ump.bin",
       {1, 5, 0}},
      {0x7A03,
       0x0A31,
       "UMP",
       "rewrite",
       SEL_UMP | UPG_UMP,
       NIC_HAS_UMP,
       FW_UMP,
       "nic_fw/ump/ump.bin",
       {1, 5, 0}},
      {0x7A03, 0x0A31, "UMP", "downgrade", 0, 0, FW_UMP, "nic_fw/ump/ump.bin", {1, 5, 0}},
      // nothing for an identity the package does not list, or a component it has no word for
      {0x7A04, 0x0A31, "PXE", "upgrade", 0, 0, FW_PXE, "", {0, 0, 0}},
      {0x7A03, 0x0A31, "FOO", "upgrade", 0, 0, FW_PXE, "", {0, 0, 0}},
  };
  for (const auto &c : cases) {
    NicEntry entry{};
    // The vendor pair always matches kRowTexts, so only the device and subsystem device ids choose
    // the row, or find none.
    entry.vendor_id = 0x1F2B, entry.subsys_vendor_id = 0x1E5A;
    entry.device_id = c.device, entry.subsys_device_id = c.subsys_device;
    UpgradeSelection selection{};
    // Console runs the call with its printed output captured, keeping it out of the test output.
    Console([&] { SetUpgradeFlags(run(), entry, selection, c.component, c.action); });
    // path_of names the slot whose path and version are checked even when no bits are expected.
    // That is how the UMP downgrade case shows its path and version are still stored.
    const Component &component = *ComponentFor(c.path_of);
    EXPECT_EQ(selection.sel_flags, c.sel_flags) << c.component << " " << c.action;
    EXPECT_EQ(entry.flags, c.nic_flags) << c.component << " " << c.action;
    EXPECT_STREQ(ImagePath(component, selection), c.path) << c.component << " " << c.action;
    const uint32_t *version = SelectedVersion(component, selection);
    // Only selected_parts numbers are compared, so parts the component does not keep are not
    // checked.
    for (uint32_t i = 0; i < component.selected_parts; ++i) {
      EXPECT_EQ(version[i], c.version[i]) << c.component << " " << c.action << " part " << i;
    }
  }
  // Two lines come from the 0x7A04 lookup and one from "FOO". The UMP downgrade and every other
  // case log nothing.
  EXPECT_EQ(LogText(), "PCI Id 1F2B-7A04-1E5A-0A31 details could not find with "
                       "./nic_fw/NICFWData.xml\n"
                       "SetUpgradeFlags: Error at ReadNICFwXmlFile\n"
                       "SetUpgradeFlags: Could not identify the Image type - FOO\n");
}

// Everything the reader fills, as one text.
std::string Tables(const AdapterList &adapters) {
  // Flags, type, ids and selection flags print in hex. std::dec is put back each time, so Versions
  // and the version numbers that follow stay decimal.
  std::ostringstream out;
  for (const ::Adapter &adapter : adapters) {
    const NicEntry &e = adapter.entry;
    const UpgradeSelection &s = adapter.selection;
    out << "flags=" << std::hex << e.flags << " type=" << int(e.nic_type) << " ids=" << e.vendor_id
        << ":" << e.device_id << ":" << e.subsys_vendor_id << ":" << e.subsys_device_id << std::dec
        << " mac=" << e.mac_address << " model=" << e.model_name << " if=" << e.interface_name
        << " product=" << e.product_name << " " << Versions(e) << " sel=" << std::hex << s.sel_flags
        << std::dec;
    // Every component's path and selected version is included, so comparing two Tables texts also
    // catches a stray path or version in a component that was not selected.
    for (const Component &component : Components()) {
      const uint32_t *version = SelectedVersion(component, s);
      out << " " << component.name << "=" << ImagePath(component, s) << " v=" << version[0] << "."
          << version[1] << "." << version[2];
    }
    out << "\n";
  }
  return out.str();
}

// A relative name, resolved inside the test's work folder.
constexpr const char *kReportPath = "report.xml";

class ReportReaderTest : public WorkdirTest {
protected:
  // The catalogue is written before the report-update run is started on kReportPath, which Read
  // then parses.
  void SetUp() override {
    WorkdirTest::SetUp();
    WriteCatalogue(Catalogue());
    NewRun(RUN_REPORT_UPDATE, kReportPath);
  }
  // Binary and truncating, so the given bytes are the whole file: NULs, byte order marks and line
  // ends are written exactly as given.
  static void WriteReport(const std::string &text) {
    std::ofstream(kReportPath, std::ios::binary | std::ios::trunc) << text;
  }
  // Reads the report as /u does before writing; the tables start empty.
  int Read(std::string *console = nullptr) {
    // Both tables are cleared, so whatever they hold afterwards came from this read alone.
    adapters_.clear();
    macs_.clear();
    int result = 0;
    // Across these tests the result is -1 for a report read, 0 for one that cannot be used, and 3
    // for one that lists no devices.
    const std::string shown = Console([&] { result = ReadReportTables(run(), adapters_, macs_); });
    if (console != nullptr) {
      *console = shown;
    }
    return result;
  }
  AdapterList adapters_;
  // Builds one element whose data sits in a value attribute, the form every report field takes.
  static std::string Value(const char *name, const std::string &value) {
    return "<" + std::string(name) + " value=\"" + value + "\"/>";
  }
  // The active_version and version are fixed, so only the item's type and action vary between
  // tests.
  static std::string Item(const char *type, const char *action) {
    return "<fw_item>" + Value("type", type) + Value("active_version", "1.0.0") +
           Value("version", "9.9.9") + Value("action", action) + "</fw_item>";
  }
  // The identity matches the catalogue row 7A03/0A31, so items that ask for a write can be
  // resolved to an image.
  static std::string Device(const std::string &inside) {
    return "<device>" + Value("macaddress", "001F2B2D0E44") + Value("venid", "1F2B") +
           Value("devid", "7A03") + Value("subvenid", "1E5A") + Value("subdevid", "0A31") +
           Value("nictype", "KRVN100") + inside + "</device>";
  }
  // Wraps the devices in the declaration and the root element the reader looks for.
  static std::string Report(const std::string &devices) {
    return "<?xml version=\"1.0\"?><valtro_rom_discovery version=\"2.0.0.0\"><devices>" + devices +
           "</devices></valtro_rom_discovery>";
  }
  std::vector<ReportMac> macs_;
};

// Only exactly "upgrade" here asks for a write. "Skip", an empty action, "UPGRADE", "none",
// "Upgrade" and an item with no action element all select nothing, so only the Bootcode bits
// appear.
TEST_F(ReportReaderTest, OnlyTheThreeWordsAsWrittenAskForAWrite) {
  WriteReport(Report(Device(Item("Bootcode", "upgrade") + Item("PXE", "Skip") + Item("IPMI", "") +
                            Item("CLP", "UPGRADE") + Item("NCSI", "none") + Item("UMP", "Upgrade") +
                            "<fw_item>" + Value("type", "iSCSI") + "</fw_item>")));
  ASSERT_EQ(Read(), -1);
  ASSERT_EQ(adapters_.size(), 1u);
  EXPECT_EQ(adapters_[0].selection.sel_flags, SEL_BOOTCODE | UPG_BOOTCODE);
  EXPECT_EQ(adapters_[0].entry.flags, NIC_HAS_BOOTCODE);
}

// Names match in any letter case and children are read in any order. Any element in the first
// devices list counts as a device, here adapter, and for a repeated name the first one counts.
// Comments and stray text are passed over. The second devices list is not read: two adapters come
// from the first list, not three. product_id fills model_name, device_id fills interface_name and
// the hex ids are accepted in lower case.
TEST_F(ReportReaderTest, NamesInAnyLetterCaseValuesInAnyOrderDevicesOfAnyName) {
  const std::string mixed =
      "<!-- edited --><VALTRO_ROM_DISCOVERY><Type value=\"NIC\"/>text<DEVICES>"
      "<adapter><FW_ITEM><Action VALUE=\"rewrite\"/><Version value=\"7.4.2\"/>"
      "<TYPE value=\"PXE\"/><Active_Version value=\"7.1.3\"/></FW_ITEM>"
      "<Product_ID Value=\"Edited\"/><SUBDEVID value=\"0a31\"/><SubVenId value=\"1e5a\"/>"
      "<DevId value=\"7a03\"/><VenId value=\"1f2b\"/><NicType value=\"KRVN300\"/>"
      "<MacAddress value=\"001f2b2d0e44\"/><Device_Id value=\"eth0\"/>"
      "<macaddress value=\"FFFFFFFFFFFF\"/></adapter>"
      "<!-- between --><device/></DEVICES><devices><device/></devices></VALTRO_ROM_DISCOVERY>";
  WriteReport(mixed);
  ASSERT_EQ(Read(), -1);
  ASSERT_EQ(adapters_.size(), 2u);
  const NicEntry &entry = adapters_[0].entry;
  EXPECT_STREQ(entry.mac_address, "001f2b2d0e44"); // the first of that name
  EXPECT_TRUE(macs_[0].valid);
  EXPECT_EQ(entry.vendor_id, 0x1F2B);
  EXPECT_EQ(entry.device_id, 0x7A03);
  EXPECT_EQ(entry.subsys_vendor_id, 0x1E5A);
  EXPECT_EQ(entry.subsys_device_id, 0x0A31);
  EXPECT_EQ(entry.nic_type, NIC_TYPE_MF5);
  EXPECT_STREQ(entry.model_name, "Edited");
  EXPECT_STREQ(entry.interface_name, "eth0");
  EXPECT_EQ(entry.product_name[0], '\0');
  EXPECT_EQ(adapters_[0].selection.sel_flags, SEL_PXE | UPG_PXE | FORCE_PXE);
  // The three parts are folded into one number, so 7.1.3 from active_version is checked in one
  // comparison.
  EXPECT_EQ(entry.installed[kOptionRomSlot][0] * 100 + entry.installed[kOptionRomSlot][1] * 10 +
                entry.installed[kOptionRomSlot][2],
            713u);
  // the second device: no values at all
  EXPECT_FALSE(macs_[1].valid);
  EXPECT_EQ(adapters_[1].selection.sel_flags, 0u);
  // A device with no children still yields an entry: legacy type and no selection.
  EXPECT_EQ(adapters_[1].entry.nic_type, NIC_TYPE_LEGACY);
}

// An action element without a value reads as empty and asks for nothing. A report without ids
// gives all-zero ids, and only the PXE item, which asks for a write, looks them up, so the lookup
// failure is logged once.
TEST_F(ReportReaderTest, MissingElementsAndValuesReadAsEmptyTexts) {
  WriteReport(
      Report("<device><fw_item><type value=\"Bootcode\"/><action/></fw_item>"
             "<fw_item><type value=\"PXE\"/><action value=\"upgrade\"/></fw_item></device>"));
  ASSERT_EQ(Read(), -1);
  EXPECT_FALSE(macs_[0].valid);
  // A missing MAC is shown as an empty text and marked invalid.
  EXPECT_EQ(macs_[0].shown, "");
  // No identity: the package lists none, so the PXE item selects nothing.
  EXPECT_EQ(adapters_[0].selection.sel_flags, 0u);
  EXPECT_EQ(LogText(), "PCI Id 0000-0000-0000-0000 details could not find with "
                       "./nic_fw/NICFWData.xml\n"
                       "SetUpgradeFlags: Error at ReadNICFwXmlFile\n");
}

// A 1 MiB tail on several values shows each one is cut to its field. A type or action cut to
// kReportTypeChars or kReportActionChars keeps a word at its start, so Bootcode is selected. A
// word pushed past the limit by spaces is lost, so PXE and IPMI select nothing. The "&#10;" entity
// is read as a line feed and stored escaped as backslash n.
TEST_F(ReportReaderTest, ValuesAreCutToTheirFieldsAndControlCharactersEscaped) {
  const std::string mega(1 << 20, 'x');
  WriteReport(Report(
      "<device>" + Value("macaddress", "001F2B2D0E44" + mega) + Value("venid", "1F2B") +
      Value("devid", "7A03") + Value("subvenid", "1E5A") + Value("subdevid", "0A31") +
      Value("nictype", "xxxxxxxxxKRVN200") + Value("product_id", "Line&#10;Forged" + mega) +
      Value("device_id", mega) + "<fw_item>" + Value("type", "Bootcode" + mega) +
      Value("version", "3.4") + Value("action", "upgrade" + mega) + "</fw_item>" + "<fw_item>" +
      Value("type", "PXE") + Value("action", std::string(kReportActionChars, ' ') + "upgrade") +
      "</fw_item>" + "<fw_item>" + Value("type", std::string(kReportTypeChars, ' ') + "IPMI") +
      Value("action", "upgrade") + "</fw_item></device>"));
  ASSERT_EQ(Read(), -1);
  const NicEntry &entry = adapters_[0].entry;
  EXPECT_FALSE(macs_[0].valid);
  // The text kept for display is the first kShownChars characters of the raw value.
  EXPECT_EQ(macs_[0].shown, "001F2B2D0E44" + std::string(kShownChars - 12, 'x'));
  // cut to the field it fills: cut, it would pass as a MAC
  EXPECT_STREQ(entry.mac_address, "001F2B2D0E44");
  EXPECT_EQ(entry.nic_type, NIC_TYPE_LEGACY); // "KRVN200" lies past 15 characters
  // 79 characters: the 12 of "Line\\nForged", where the escape counts as two, and then 67 x.
  EXPECT_EQ(std::string(entry.model_name), "Line\\nForged" + std::string(79 - 12, 'x'));
  // Cut to 79 characters like model_name.
  EXPECT_EQ(std::strlen(entry.interface_name), 79u);
  EXPECT_EQ(adapters_[0].selection.sel_flags, SEL_BOOTCODE | UPG_BOOTCODE);
  // The Bootcode item's version "3.4" becomes the selected version 3 and 4.
  EXPECT_EQ(adapters_[0].selection.image_version[FW_BOOTCODE][0], 3u);
  EXPECT_EQ(adapters_[0].selection.image_version[FW_BOOTCODE][1], 4u);
}

// An absent, unfinished, empty or wrongly rooted report gives 0 and one console line. A known root
// with no devices, or no devices list at all, gives 3 and a different line.
TEST_F(ReportReaderTest, ReportsThatCannotBeUsed) {
  const struct {
    const char *text; // nullptr: no file
    int result;
    const char *console, *log;
  } cases[] = {
      {nullptr, 0, "Failed to read discovery result file report.xml.\n",
       "Error: ReadNumDeviceElements: File report.xml not found!.\n"},
      {"<valtro_rom_discovery><devices><device>", 0,
       "Failed to read discovery result file report.xml.\n",
       "Error: ReadNumDeviceElements: Failed to process report.xml file. error code: 39\n"},
      {"", 0, "Failed to read discovery result file report.xml.\n",
       "Error: ReadNumDeviceElements: Failed to process report.xml file. error code: 11\n"},
      {"<valtro_rom_discovery_2><devices><device/></devices></valtro_rom_discovery_2>", 0,
       "Failed to read discovery result file report.xml.\n",
       "Error: ReadNumDeviceElements: Failed to process report.xml file. error code: 11\n"},
      {"<valtro_rom_discovery/>", 3, "No supported network adapters for firmware upgrade.\n", ""},
      {"<valtro_rom_discovery><devices>  </devices></valtro_rom_discovery>", 3,
       "No supported network adapters for firmware upgrade.\n", ""},
  };
  for (const auto &c : cases) {
    // The log is closed before its file is removed, so each case's log text starts empty.
    CloseLog();
    std::filesystem::remove(kReportPath);
    std::filesystem::remove(paths_.log_path);
    if (c.text != nullptr) {
      WriteReport(c.text);
    }
    std::string console;
    EXPECT_EQ(Read(&console), c.result) << (c.text ? c.text : "(none)");
    EXPECT_EQ(console, c.console);
    CloseLog();
    // The log holds the reader's error line followed by the same text that was shown on the
    // console.
    EXPECT_EQ(LogText(), std::string(c.log) + c.console);
  }
}

// No XML text holds a NUL byte: a report with one is refused wherever the
// byte is, with a number of its own, and nothing of it is read.
TEST_F(ReportReaderTest, AReportHoldingANulByteIsRefused) {
  // Without a NUL this report reads as one adapter, as the end of the test confirms, so the added
  // byte alone causes each refusal.
  const std::string report = "<valtro_rom_discovery><devices><device><macaddress "
                             "value=\"00105A00C0DE\"/></device></devices></valtro_rom_discovery>";
  // The NUL is placed right after the end, as the last byte, before the start, and in the middle
  // at offset 40.
  const std::string cases[] = {
      report + std::string("\0<", 2),
      report + std::string("\0", 1),
      std::string("\0\n", 2) + report,
      report.substr(0, 40) + std::string("\0", 1) + report.substr(40),
  };
  for (const std::string &text : cases) {
    CloseLog();
    std::filesystem::remove(paths_.log_path);
    WriteReport(text);
    std::string console;
    EXPECT_EQ(Read(&console), 0) << text.size();
    EXPECT_EQ(console, "Failed to read discovery result file report.xml.\n");
    // Nothing is kept from a refused report, not even the device before the NUL.
    EXPECT_EQ(adapters_.size(), 0u);
    CloseLog();
    EXPECT_EQ(LogText(),
              "Error: ReadNumDeviceElements: Failed to process report.xml file. error code: 41\n" +
                  console);
  }
  // the same report without the byte is read
  WriteReport(report);
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(adapters_.size(), 1u);
}

// A report saved again in UTF-16 (a byte order mark, the declaration still
// saying UTF-8) is the same report; a zero unit in it is a NUL character and
// refuses it, the zero bytes of its other characters do not.
TEST_F(ReportReaderTest, AReportInUtf16IsReadAndItsNulCharacterRefused) {
  // The byte \xE8 in product_id is read back into model_name as the two bytes \xC3\xA8.
  const std::string report = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<valtro_rom_discovery><devices><device>"
                             "<macaddress value=\"00105A00C0DE\"/>"
                             "<product_id value=\"Mod\xE8le\"/></device></devices>"
                             "</valtro_rom_discovery>\n";
  // Both byte orders are written with a byte order mark and must read the same.
  for (const bool big_endian : {false, true}) {
    CloseLog();
    std::filesystem::remove(paths_.log_path);
    WriteReport(Widened(report, 2, big_endian, true));
    ASSERT_EQ(Read(), -1) << big_endian;
    ASSERT_EQ(adapters_.size(), 1u);
    EXPECT_STREQ(adapters_[0].entry.mac_address, "00105A00C0DE");
    EXPECT_STREQ(adapters_[0].entry.model_name, "Mod\xC3\xA8le");

    // The extra zero goes just before the MAC value, inside an attribute, so it becomes a NUL
    // character once widened.
    const std::size_t value = report.find("00105A");
    WriteReport(Widened(report.substr(0, value) + std::string("\0", 1) + report.substr(value), 2,
                        big_endian, true));
    std::string console;
    EXPECT_EQ(Read(&console), 0) << big_endian;
    EXPECT_EQ(adapters_.size(), 0u);
    CloseLog();
    EXPECT_EQ(LogText(),
              "Error: ReadNumDeviceElements: Failed to process report.xml file. error code: 41\n" +
                  console);
  }
}

// Only a regular file is opened: a FIFO or a device would block the read or
// never end it, and a folder has no size.
TEST_F(ReportReaderTest, AReportPathThatIsNoRegularFileIsUnreadable) {
  // Each case puts something other than a regular file at kReportPath. The read must fail with the
  // same console line and code instead of hanging.
  const struct {
    const char *what;
    bool (*make)();
  } cases[] = {
      {"folder", [] { return std::filesystem::create_directory(kReportPath); }},
#ifndef _WIN32
      {"fifo", [] { return ::mkfifo(kReportPath, 0600) == 0; }},
      {"device",
       [] {
         // create_symlink throws on failure rather than returning, so reaching the return means
         // the link exists.
         std::filesystem::create_symlink("/dev/zero", kReportPath);
         return true;
       }},
#endif
  };
  for (const auto &c : cases) {
    CloseLog();
    // remove_all, because the previous case may have left a folder at the path.
    std::filesystem::remove_all(kReportPath);
    std::filesystem::remove(paths_.log_path);
    ASSERT_TRUE(c.make()) << c.what;
    std::string console;
    EXPECT_EQ(Read(&console), 0) << c.what;
    EXPECT_EQ(console, "Failed to read discovery result file report.xml.\n") << c.what;
    CloseLog();
    EXPECT_EQ(LogText(),
              "Error: ReadNumDeviceElements: Failed to process report.xml file. error code: 20\n" +
                  console)
        << c.what;
  }
}

TEST_F(ReportReaderTest, AReportOfMoreDevicesThanAMachineHoldsIsRefused) {
  std::string devices;
  // One device more than kMaxReportDevices. Each <d/> counts, since any element in the devices
  // list is a device.
  for (std::size_t i = 0; i <= kMaxReportDevices; ++i) {
    devices += "<d/>";
  }
  WriteReport(Report(devices));
  EXPECT_EQ(Read(), 0);
  EXPECT_TRUE(adapters_.empty());
  CloseLog();
  // Only the code is checked; the surrounding log text is not compared.
  EXPECT_NE(LogText().find("error code: 12\n"), std::string::npos);
}

// The report comes from DiscoveryReportText and reads back whole. It is then cut at each tag,
// attribute and line boundary, and every cut must be refused with 0 or read into exactly the same
// tables.
TEST_F(ReportReaderTest, AReportCutShortAtAnyBoundaryIsRefusedOrReadWhole) {
  // A report as /d writes it, of two adapters asking for writes.
  paths_.program_version = "1.0.0.1";
  NewRun(RUN_REPORT_UPDATE, kReportPath);
  NicEntry legacy{};
  legacy.nic_type = NIC_TYPE_LEGACY;
  legacy.flags = NIC_HAS_PXE | NIC_HAS_IPMI | NIC_HAS_UMP;
  legacy.vendor_id = 0x1F2B, legacy.device_id = 0x7A03;
  legacy.subsys_vendor_id = 0x1E5A, legacy.subsys_device_id = 0x0A31;
  SetInstalled(legacy, FW_BOOTCODE, {3, 1});
  CopyToField(legacy.mac_address, "001F2B2D0E44");
  CopyToField(legacy.product_name, "Legacy");
  NicEntry mf = legacy;
  mf.nic_type = NIC_TYPE_MF4;
  mf.flags = NIC_HAS_ISCSI | NIC_HAS_ISCSI_BOOT | NIC_HAS_UMP;
  mf.device_id = 0x7A51, mf.subsys_device_id = 0x0B51;
  CopyToField(mf.mac_address, "001F2B7E3058");
  AdapterList written(2);
  written[0].entry = legacy;
  written[1].entry = mf;
  std::string report;
  Console([&] { report = DiscoveryReportText(run(), written); });
  WriteReport(report);
  // Both adapters must carry a selection, so a cut that loses an item would show up as a
  // difference in Tables.
  ASSERT_EQ(Read(), -1);
  ASSERT_NE(adapters_[0].selection.sel_flags, 0u);
  ASSERT_NE(adapters_[1].selection.sel_flags, 0u);
  const std::string whole = Tables(adapters_);

  // Cut at every boundary of a tag, an attribute and a line.
  int accepted = 0;
  // Every length shorter than the full report is a candidate, from an empty file upward.
  for (std::size_t length = 0; length < report.size(); ++length) {
    const auto boundary = [](char c) {
      return c == '<' || c == '>' || c == '"' || c == '=' || c == '\n';
    };
    // A cut is tried only where the character at or just before it is a boundary character; the
    // empty file is always tried.
    if (length > 0 && !boundary(report[length]) && !boundary(report[length - 1])) {
      continue;
    }
    WriteReport(report.substr(0, length));
    const int result = Read();
    // A cut that reads must give the same tables. Any other cut must give 0, not 3, since a report
    // lacking its end is not an empty one.
    if (result == -1) {
      EXPECT_EQ(Tables(adapters_), whole) << "cut at " << length;
      ++accepted;
    } else {
      EXPECT_EQ(result, 0) << "cut at " << length;
    }
  }
  // Only the final line end may go.
  EXPECT_EQ(accepted, 1);
}

} // namespace
