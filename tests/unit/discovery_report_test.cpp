/*
 * Tests the writing side of discovery. DecideFwAction turns an installed version and the package's
 * version text into an action word. DiscoveryReportText lays out the XML report for a list of
 * adapters, and WriteDiscoveryReport puts it on disk through a temporary ".part" name.
 * ReportTextTest writes a two-row catalogue in SetUp and builds adapters from plain entries with
 * Use. Reports are parsed back with pugixml and each item is flattened by Items for comparison.
 */
#include "discovery/report.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run/run_flags.h"
#include "test_entries.h"
#include "test_workdir.h"

namespace {

// One DecideFwAction case: the adapter family, its flags, the installed numbers copied into every
// component, the package's version text and the expected action word.
struct ActionCase {
  uint8_t nic_type;
  uint32_t flags;
  const char *component;
  uint32_t installed[3];
  const char *package;
  const char *available; // nullptr: the package text itself
  const char *action;
};

// Installs `c.installed` into every version field, so each component reads it.
NicEntry EntryWith(const ActionCase &c) {
  NicEntry entry{};
  entry.nic_type = c.nic_type;
  entry.flags = c.flags;
  for (const Component &component : Components()) {
    uint32_t *installed = InstalledNumbers(component, entry);
    // Only InstalledParts numbers are written, so the third number is ignored for a component kept
    // in two parts.
    for (uint32_t i = 0; i < InstalledParts(component); ++i) {
      installed[i] = c.installed[i];
    }
  }
  return entry;
}

// Mostly an older installed version gives upgrade, an equal one rewrite, a newer one downgrade,
// and "n/a" skip. UMP gives skip where others would downgrade, and legacy UMP 1.2 against "1.2"
// also gives skip, while on MF4 an equal 1.2.0 gives rewrite. On legacy, boot code, IPMI and UMP
// compare two parts, so 3.29.7 against "3.29.1" is rewrite. "1.03" reads as minor 3, below 10.
TEST(DecideFwActionTest, ComponentTestsAndTheTwoAndThreePartRules) {
  const ActionCase cases[] = {
      // the worked outcomes
      {NIC_TYPE_LEGACY, 0, "Bootcode", {3, 21, 0}, "3.29", nullptr, "upgrade"},
      {NIC_TYPE_LEGACY, 0, "UMP", {1, 2, 0}, "1.2", nullptr, "skip"},
      {NIC_TYPE_LEGACY, 0, "Bootcode", {3, 29, 0}, "3.29", nullptr, "rewrite"},
      {NIC_TYPE_MF4, 0, "UMP", {1, 2, 0}, "1.2.0", nullptr, "rewrite"},
      {NIC_TYPE_MF5, 0, "NCSI", {2, 0, 5}, "2.0.3", nullptr, "downgrade"},
      {NIC_TYPE_MF4, 0, "PXE", {8, 0, 1}, "n/a", nullptr, "skip"},
      {NIC_TYPE_LEGACY, 0, "PXE", {8, 0, 1}, "n/a", nullptr, "skip"},
      // two parts on legacy boot code, IPMI and UMP: the build never counts
      {NIC_TYPE_LEGACY, 0, "Bootcode", {3, 29, 7}, "3.29.1", nullptr, "rewrite"},
      {NIC_TYPE_LEGACY, 0, "Bootcode", {3, 30, 0}, "3.29", nullptr, "downgrade"},
      {NIC_TYPE_LEGACY, 0, "UMP", {1, 10, 0}, "1.03", nullptr, "skip"},
      {NIC_TYPE_LEGACY, 0, "UMP", {1, 2, 0}, "1.3", nullptr, "upgrade"},
      {NIC_TYPE_LEGACY, 0, "IPMI", {6, 12, 0}, "6.14", nullptr, "upgrade"},
      {NIC_TYPE_LEGACY, 0, "IPMI", {6, 12, 0}, "6.12.9", nullptr, "rewrite"},
      // IPMI has no build on any adapter
      {NIC_TYPE_MF4, 0, "IPMI", {6, 12, 0}, "6.12.9", nullptr, "rewrite"},
      // three parts everywhere else
      {NIC_TYPE_LEGACY, 0, "PXE", {7, 1, 3}, "7.1.4", nullptr, "upgrade"},
      {NIC_TYPE_MF4, 0, "Bootcode", {7, 10, 2}, "7.10.1", nullptr, "downgrade"},
      {NIC_TYPE_MF5, 0, "Bootcode", {20, 8, 4}, "20.8.4", nullptr, "rewrite"},
      {NIC_TYPE_MF5, 0, "UMP", {1, 6, 2}, "1.6.0", nullptr, "skip"},
      {NIC_TYPE_MF5, 0, "UMP", {1, 6, 2}, "1.6.3", nullptr, "upgrade"},
      {NIC_TYPE_MF4, 0, "CLP", {5, 1, 0}, "5.1.0", nullptr, "rewrite"},
      // a word before the numbers is skipped by the version parse
      {NIC_TYPE_MF5, 0, "NCSI", {1, 5, 9}, "NCSI 1.5.12", nullptr, "upgrade"},
      // unsigned: a major past 2^31 is newer, not negative
      {NIC_TYPE_MF4, 0, "PXE", {0x80000000u, 0, 0}, "1.0.0", nullptr, "downgrade"},
      // the boot agent's item passes "n/a" whatever the package offers
      {NIC_TYPE_MF4, NIC_HAS_ISCSI_BOOT, "iSCSI", {1, 0, 0}, "3.4.1", "n/a", "skip"},
      // a component the writer never names proposes nothing
      {NIC_TYPE_MF4, 0, "FOO", {1, 0, 0}, "3.4.1", nullptr, "skip"},
  };
  // An empty catalogue is enough, because each call is handed its package row directly.
  CatalogueTable catalogue;
  ::Run run(RunOptions{}, RunPaths{}, catalogue);
  for (const ActionCase &c : cases) {
    FwPackageRecord row;
    // Every component version in the row gets the same text, so the case's component picks it up
    // whichever slot it reads.
    row.versions.fill(c.package);
    // The available text is normally the package text; the boot agent case passes "n/a" to show
    // that it wins.
    const std::string available = c.available != nullptr ? c.available : c.package;
    EXPECT_STREQ(DecideFwAction(run, c.component, row, available, EntryWith(c)), c.action)
        << c.component << " type " << int(c.nic_type) << " package " << c.package;
  }
}

// With NIC_HAS_ISCSI set, the separate image's 3.2.8 is compared with 3.4.1 and gives upgrade.
// With only NIC_HAS_ISCSI_BOOT, the option ROM slot's 3.4.1 is compared and gives rewrite.
TEST(DecideFwActionTest, TheIscsiImageIsComparedWithTheVersionItsItemShows) {
  FwPackageRecord row;
  row.versions.fill("3.4.1");
  NicEntry entry{};
  entry.nic_type = NIC_TYPE_MF4;
  SetInstalled(entry, kOptionRomSlot, {3, 4, 1});
  SetInstalled(entry, FW_ISCSI, {3, 2, 8});
  entry.flags = NIC_HAS_ISCSI;
  CatalogueTable catalogue;
  ::Run run(RunOptions{}, RunPaths{}, catalogue);
  EXPECT_STREQ(DecideFwAction(run, "iSCSI", row, row.Version(FW_ISCSI), entry), "upgrade");
  // the boot agent beside the separate image does not stand in for it
  entry.flags = NIC_HAS_ISCSI | NIC_HAS_ISCSI_BOOT;
  EXPECT_STREQ(DecideFwAction(run, "iSCSI", row, row.Version(FW_ISCSI), entry), "upgrade");
  entry.flags = NIC_HAS_ISCSI_BOOT;
  EXPECT_STREQ(DecideFwAction(run, "iSCSI", row, row.Version(FW_ISCSI), entry), "rewrite");
}

// The vendor pair shared by both catalogue rows and by every entry the tests build.
constexpr const char *kReportIds = "venid=\"1F2B\" subvenid=\"1E5A\" ";

class ReportTextTest : public WorkdirTest {
protected:
  // The mode's adapters: one record per entry, no library records.
  void Use(const std::vector<NicEntry> &entries) {
    // assign resets every record, so nothing from an earlier Use, such as a selection, carries
    // over.
    adapters_.assign(entries.size(), ::Adapter{});
    for (std::size_t i = 0; i < entries.size(); ++i) {
      adapters_[i].entry = entries[i];
    }
  }
  // Builds the report text only; no file is written.
  std::string ReportText() { return DiscoveryReportText(run(), adapters_); }
  AdapterList adapters_;

  // The program version is set before NewRun so the report header carries it. Row A serves
  // 7A03/0A31 and row B serves 7A51/0B51, and "n/a" marks an image that a row lacks.
  void SetUp() override {
    WorkdirTest::SetUp();
    paths_.program_version = "9.8.7.6";
    NewRun();
    WriteCatalogue(std::string("<nic_fw_package><nic>") + "<nic name=\"A\" " + kReportIds +
                   "devid=\"7A03\" subdevid=\"0A31\" bootcode=\"2.5\" pxe=\"7.0.9\" ncsi=\"1.2.4\" "
                   "ump=\"1.03\" clp=\"n/a\" iscsi=\"n/a\" ipmi=\"6.14\"/>" +
                   "<nic name=\"B\" " + kReportIds +
                   "devid=\"7A51\" subdevid=\"0B51\" bootcode=\"7.12.5\" pxe=\"n/a\" "
                   "iscsi=\"3.4.1\" ump=\"1.5.0\" clp=\"5.1.0\"/>" +
                   "</nic></nic_fw_package>");
  }
  void TearDown() override {
    // The adapters are cleared before the base teardown runs.
    adapters_.clear();
    WorkdirTest::TearDown();
  }
  // Matches catalogue row A.
  static NicEntry Legacy() {
    NicEntry entry{};
    entry.nic_type = NIC_TYPE_LEGACY;
    entry.vendor_id = 0x1F2B, entry.device_id = 0x7A03;
    entry.subsys_vendor_id = 0x1E5A, entry.subsys_device_id = 0x0A31;
    CopyToField(entry.mac_address, "001F2B2D0E44");
    return entry;
  }
  // Matches catalogue row B and keeps Legacy's MAC.
  static NicEntry Family4() {
    NicEntry entry = Legacy();
    entry.nic_type = NIC_TYPE_MF4;
    entry.device_id = 0x7A51, entry.subsys_device_id = 0x0B51;
    return entry;
  }
  pugi::xml_node Devices(pugi::xml_document &document, const std::string &text) {
    // EXPECT rather than ASSERT: a failed parse still returns an empty node, and the checks that
    // follow fail on their own.
    EXPECT_TRUE(document.load_buffer(text.data(), text.size()));
    return document.child("valtro_rom_discovery").child("devices");
  }
  // "type=active_version=version=action" of each item; "-" for a missing
  // active_version.
  static std::vector<std::string> Items(pugi::xml_node device) {
    std::vector<std::string> items;
    for (pugi::xml_node item : device.children("fw_item")) {
      // A missing active_version is an empty node, which tests false and is shown as "-".
      pugi::xml_node active = item.child("active_version");
      items.push_back(std::string(item.child("type").attribute("value").value()) + "=" +
                      (active ? active.attribute("value").value() : "-") + "=" +
                      item.child("version").attribute("value").value() + "=" +
                      item.child("action").attribute("value").value());
    }
    return items;
  }
};

// Exact head bytes: a UTF-8 byte order mark, the declaration, one tab per depth and line feeds
// with no carriage return. device_id is empty when the entry has no interface name.
TEST_F(ReportTextTest, BytesOfTheFileOneElementALineTabsAndLineFeedsOnly) {
  Use({Legacy()});
  const std::string text = ReportText();
  const std::string head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<valtro_rom_discovery version=\"2.0.0.0\">\n"
                           "\t<type value=\"NIC\" />\n"
                           "\t<alt_name value=\"Valtro Merro Korvane Online Firmware Upgrade "
                           "Utility for Windows\" />\n"
                           "\t<version value=\"9.8.7.6\" />\n"
                           "\t<takes_effect value=\"reboot\" />\n"
                           "\t<devices>\n"
                           "\t\t<device>\n"
                           "\t\t\t<device_id value=\"\" />\n"
                           "\t\t\t<macaddress value=\"001F2B2D0E44\" />\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const std::string tail = "\t\t</device>\n\t</devices>\n</valtro_rom_discovery>\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// The twelve values come in a fixed order. Device and function numbers are 0 when not set.
// Bootcode 2.5.9 is shown as 2.5 on legacy and equals "2.5", so it is rewrite, and NCSI {1, 2} is
// shown as 1.2.0. A Bootcode item appears without its flag; other items only with theirs.
TEST_F(ReportTextTest, TwelveValuesThenTheItemsInTheirOrder) {
  NicEntry legacy = Legacy();
  legacy.flags = NIC_HAS_PXE | NIC_HAS_NCSI;
  SetInstalled(legacy, FW_BOOTCODE, {2, 5, 9});
  SetInstalled(legacy, kOptionRomSlot, {7, 0, 8});
  SetInstalled(legacy, FW_NCSI, {1, 2});
  legacy.bus_number = 1, legacy.slot_number = 4;
  CopyToField(legacy.product_name, "Embedded");
  CopyToField(legacy.interface_name, "eth0");
  Use({legacy});
  pugi::xml_document document;
  pugi::xml_node device = Devices(document, ReportText()).child("device");
  const char *names[] = {"device_id", "macaddress",   "nictype",    "venid",
                         "devid",     "subvenid",     "subdevid",   "product_id",
                         "busnumber", "devicenumber", "funcnumber", "slotnumber"};
  const char *values[] = {"eth0", "001F2B2D0E44", "KRVN100", "1F2B", "7A03", "1E5A",
                          "0A31", "Embedded",     "1",       "0",    "0",    "4"};
  pugi::xml_node child = device.first_child();
  for (std::size_t i = 0; i < std::size(names); ++i, child = child.next_sibling()) {
    EXPECT_STREQ(child.name(), names[i]);
    EXPECT_STREQ(child.attribute("value").value(), values[i]) << names[i];
  }
  EXPECT_EQ(Items(device),
            (std::vector<std::string>{"Bootcode=2.5=2.5=rewrite", "PXE=7.0.8=7.0.9=upgrade",
                                      "NCSI=1.2.0=1.2.4=upgrade"}));
  const char *children[] = {"type",   "firmware_id", "active_version", "version",
                            "action", "duration",    "message",        "shared"};
  // Each item has these eight children, in this order.
  pugi::xml_node item = device.child("fw_item").first_child();
  for (const char *name : children) {
    EXPECT_STREQ(item.name(), name);
    item = item.next_sibling();
  }
}

// CLP shares the option ROM's 7.1.2 and is skipped because its package text is "n/a". IPMI and UMP
// show two parts on legacy, and UMP comes last.
TEST_F(ReportTextTest, LegacyTwoPartVersionsAndTheUmpLast) {
  NicEntry legacy = Legacy();
  legacy.flags = NIC_HAS_PXE | NIC_HAS_CLP | NIC_HAS_IPMI | NIC_HAS_UMP;
  SetInstalled(legacy, FW_BOOTCODE, {2, 4});
  SetInstalled(legacy, kOptionRomSlot, {7, 1, 2});
  SetInstalled(legacy, FW_IPMI, {6, 12});
  SetInstalled(legacy, FW_UMP, {1, 10, 7});
  Use({legacy});
  pugi::xml_document document;
  EXPECT_EQ(Items(Devices(document, ReportText()).child("device")),
            (std::vector<std::string>{"Bootcode=2.4=2.5=upgrade", "PXE=7.1.2=7.0.9=downgrade",
                                      "CLP=7.1.2=n/a=skip", "IPMI=6.12=6.14=upgrade",
                                      "UMP=1.10=1.03=skip"}));
}

// With row B's pxe "n/a" there is no boot agent item at all. Once the package offers PXE, the
// agent item appears: it shows the slot's text "iSCSI 3.4.1" and is skipped.
TEST_F(ReportTextTest, TheBootAgentItemAndTheSeparateImage) {
  NicEntry mf = Family4();
  mf.flags = NIC_HAS_ISCSI_BOOT | NIC_HAS_ISCSI | NIC_HAS_UMP;
  SetInstalled(mf, FW_BOOTCODE, {7, 10, 2});
  SetInstalled(mf, kOptionRomSlot, {3, 4, 1});
  SetInstalled(mf, FW_ISCSI, {3, 2, 8});
  SetInstalled(mf, FW_UMP, {1, 5});
  Use({mf});
  // The package has no PXE image: no item for the boot agent.
  pugi::xml_document document;
  EXPECT_EQ(Items(Devices(document, ReportText()).child("device")),
            (std::vector<std::string>{"Bootcode=7.10.2=7.12.5=upgrade", "iSCSI=3.2.8=3.4.1=upgrade",
                                      "UMP=1.5.0=1.5.0=rewrite"}));

  // The loaded catalogue is cleared, so the next report reads the file written just after.
  run().catalogue.clear();
  WriteCatalogue(std::string("<nic_fw_package><nic><nic name=\"B\" ") + kReportIds +
                 "devid=\"7A51\" subdevid=\"0B51\" bootcode=\"7.12.5\" pxe=\"21.8.3\" "
                 "iscsi=\"3.4.1\" ump=\"1.5.0\"/></nic></nic_fw_package>");
  pugi::xml_document again;
  pugi::xml_node device = Devices(again, ReportText()).child("device");
  EXPECT_EQ(Items(device), (std::vector<std::string>{
                               "Bootcode=7.10.2=7.12.5=upgrade", "PXE=iSCSI 3.4.1=21.8.3=skip",
                               "iSCSI=3.2.8=3.4.1=upgrade", "UMP=1.5.0=1.5.0=rewrite"}));
  pugi::xml_node agent = device.child("fw_item").next_sibling("fw_item");
  // The boot agent item's duration is one space, and its message and shared are two spaces each.
  EXPECT_STREQ(agent.child("duration").attribute("value").value(), " ");
  EXPECT_STREQ(agent.child("message").attribute("value").value(), "  ");
  EXPECT_STREQ(agent.child("shared").attribute("value").value(), "  ");
}

TEST_F(ReportTextTest, AnAdapterWhoseFirmwareWasNotReadProposesNothing) {
  // As the table keeps it: no family, no ids, no names.
  NicEntry unread{};
  NicEntry legacy = Legacy();
  SetInstalled(legacy, FW_BOOTCODE, {2, 1});
  Use({legacy, unread});
  std::string text;
  const std::string console = Console([&] { text = ReportText(); });
  EXPECT_EQ(console,
            "PCI Id 0000-0000-0000-0000 details could not find with ./nic_fw/NICFWData.xml\n");
  pugi::xml_document document;
  pugi::xml_node devices = Devices(document, text);
  pugi::xml_node second = devices.first_child().next_sibling();
  // The family part is empty for an unread entry, so only "KRVN" remains.
  EXPECT_STREQ(second.child("nictype").attribute("value").value(), "KRVN");
  // Not the previous adapter's row: no image, nothing proposed.
  EXPECT_EQ(Items(second), (std::vector<std::string>{"Bootcode=-=n/a=skip"}));
}

// &, < and " are escaped and the tab becomes &#09;, while > and ' stay as they are. Parsing the
// text back gives the original.
TEST_F(ReportTextTest, TextsTheXmlReservesAreEscapedAndReadBack) {
  NicEntry legacy = Legacy();
  CopyToField(legacy.product_name, "A&B <\"10G\"> 'x'\t1");
  Use({legacy});
  const std::string text = ReportText();
  EXPECT_NE(text.find("value=\"A&amp;B &lt;&quot;10G&quot;> 'x'&#09;1\""), std::string::npos);
  pugi::xml_document document;
  EXPECT_STREQ(
      Devices(document, text).child("device").child("product_id").attribute("value").value(),
      "A&B <\"10G\"> 'x'\t1");
}

// The second write over rep.xml replaces it, and a missing folder makes the write fail. No case
// leaves a ".part" file behind.
TEST_F(ReportTextTest, TheReportIsWrittenWholeOrNotAtAll) {
  Use({Legacy()});
  const std::string text = ReportText();
  std::filesystem::create_directory("folder");
  const struct {
    const char *path;
    bool written;
  } cases[] = {
      {"rep.xml", true},
      // replaced, not merged
      {"rep.xml", true},
      {"missing/rep.xml", false},
      // a folder of that name is neither removed nor written into
      {"folder", false},
  };
  for (const auto &c : cases) {
    // A new run per case, so each write goes to that case's path.
    NewRun(RUN_DISCOVER, c.path);
    EXPECT_EQ(WriteDiscoveryReport(run(), adapters_), c.written) << c.path;
    EXPECT_FALSE(std::filesystem::exists(c.path + std::string(".part"))) << c.path;
  }
  // rep.xml holds exactly the text, which shows the second write replaced the file rather than
  // adding to it.
  std::ifstream in("rep.xml", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            text);
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
  EXPECT_TRUE(std::filesystem::is_empty("folder"));
}

// Whatever is left at the temporary name is taken away as a name, never
// opened: a link there (a folder others may write in) must not have the
// report written through it.
TEST_F(ReportTextTest, TheTemporaryNameIsAlwaysANewFileOfItsOwn) {
  Use({Legacy()});
  const std::string text = ReportText();
  const auto read = [](const char *path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto write = [](const char *path, const char *bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  write("outside.txt", "not the report");
  // Each case leaves something at "<path>.part" before writing; when the write succeeds, that name
  // must be gone afterwards.
  const struct {
    const char *path;
    const char *left; // what is left at "<path>.part"
    bool written;
  } cases[] = {
      {"file.xml", "file", true},
      // a folder cannot be taken away as a name: nothing is written
      {"folder.xml", "folder", false},
#ifndef _WIN32
      {"link.xml", "link", true},
      {"dangling.xml", "dangling link", true},
#endif
  };
  for (const auto &c : cases) {
    const std::string part = c.path + std::string(".part");
    const std::string left = c.left;
    // A plain file, a folder, a link to outside.txt, or a link to a file that does not exist.
    if (left == "file") {
      write(part.c_str(), "an earlier run's");
    } else if (left == "folder") {
      std::filesystem::create_directory(part);
    } else if (left == "link") {
      std::filesystem::create_symlink("outside.txt", part);
    } else {
      std::filesystem::create_symlink("nowhere.txt", part);
    }
    NewRun(RUN_DISCOVER, c.path);
    EXPECT_EQ(WriteDiscoveryReport(run(), adapters_), c.written) << c.left;
    // After a write the target is a regular file, not a link, and holds the text. Otherwise there
    // is no target and the folder at ".part" remains.
    if (c.written) {
      EXPECT_EQ(std::filesystem::symlink_status(c.path).type(), std::filesystem::file_type::regular)
          << c.left;
      EXPECT_EQ(read(c.path), text) << c.left;
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(part))) << c.left;
    } else {
      EXPECT_FALSE(std::filesystem::exists(c.path)) << c.left;
      EXPECT_TRUE(std::filesystem::is_directory(part)) << c.left;
    }
  }
  // outside.txt is unchanged and nowhere.txt was never created, so neither link was written
  // through.
  EXPECT_EQ(read("outside.txt"), "not the report");
  EXPECT_FALSE(std::filesystem::exists("nowhere.txt"));
}

} // namespace
