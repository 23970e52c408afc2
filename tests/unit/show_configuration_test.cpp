/*
 * Tests the adapter block printer and the whole show-configuration mode. ShowBlockTest passes
 * hand-built NicEntry records to ShowAdapterBlock against kShowCatalogue and requires the console
 * and the log to match byte for byte. When the entry's PCI ids match a catalogue row, the block
 * takes a long form with Installed and Available columns. Otherwise a miss line is printed,
 * followed by a short form listing installed versions only. ShowConfigurationTest runs
 * ShowConfiguration over fake ZORVI adapters with varying library builds and init status, and
 * checks the exit code, console, log and uninitialize count.
 */
#include "inventory/show_configuration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_zorvi.h"
#include "test_entries.h"
#include "test_workdir.h"

namespace {

// Package rows: the ids are those of the entries below.
const std::string kShowCatalogue =
    "<nic_fw_package><nic>"
    "<nic name=\"Model Four\" venid=\"1F2B\" devid=\"7A40\" subvenid=\"1E5A\" subdevid=\"0A21\" "
    "bootcode=\"1.2.4\" pxe=\"21.6.2\" clp=\"n/a\" iscsi=\"4.1.3\" ump=\"1.4.8\" ncsi=\"2.1.6\" "
    "ipmi=\"n/a\"/>"
    "<nic name=\"Model Four All\" venid=\"1F2B\" devid=\"7A41\" subvenid=\"1E5A\" "
    "subdevid=\"0A21\" bootcode=\"1.2.4\" pxe=\"21.6.2\" clp=\"5.5.6\" iscsi=\"4.1.3\"/>"
    "<nic name=\"Model Four None\" venid=\"1F2B\" devid=\"7A42\" subvenid=\"1E5A\" "
    "subdevid=\"0A21\" bootcode=\"n/a\" pxe=\"n/a\" clp=\"n/a\" iscsi=\"n/a\"/>"
    "<nic name=\"Legacy Model\" venid=\"1F2B\" devid=\"7A01\" subvenid=\"1E5A\" "
    "subdevid=\"0A11\" bootcode=\"7.10\" pxe=\"n/a\" ipmi=\"1.5\" ump=\"2.3\" ncsi=\"1.0.2\"/>"
    "</nic></nic_fw_package>";

// Vendor 1F2B and subsystem vendor 1E5A match every catalogue row. The device pair then picks the
// row: 7A40 Model Four, 7A41 All, 7A42 None, 7A01 with 0A11 Legacy, and any other device misses.
// Every installed version is set whatever the flags are, so the flags alone decide which lines
// appear.
NicEntry Entry(uint8_t type, uint16_t device, uint16_t subdevice, uint32_t flags) {
  NicEntry e{};
  e.nic_type = type;
  e.vendor_id = 0x1F2B;
  e.device_id = device;
  e.subsys_vendor_id = 0x1E5A;
  e.subsys_device_id = subdevice;
  e.flags = flags;
  std::strcpy(e.mac_address, "00105A000001");
  std::strcpy(e.product_name, "Product Name");
  std::strcpy(e.interface_name, "Ethernet 2");
  SetInstalled(e, FW_BOOTCODE, {1, 2, 3});
  // The one option ROM version is shown under PXE, CLP or iSCSI, whichever kind bit the entry
  // carries.
  SetInstalled(e, kOptionRomSlot, {21, 6, 1});
  SetInstalled(e, FW_ISCSI, {4, 1, 2});
  SetInstalled(e, FW_UMP, {1, 4, 7});
  SetInstalled(e, FW_NCSI, {2, 1, 5});
  // IPMI has two parts, and the legacy form appends ipmi_state, giving "1.4 (Enabled)".
  SetInstalled(e, FW_IPMI, {1, 4});
  std::strcpy(e.ipmi_state, "(Enabled)");
  return e;
}

// This 81-dash rule closes the long-form header, and the 70-dash rule below closes the short-form
// one.
const std::string kRule81 =
    "---------------------------------------------------------------------------------\n";
const std::string kRule70 =
    "----------------------------------------------------------------------\n";

// LongHead builds the title row, then the MAC, the ids and the catalogue name with a trailing
// space and a blank line, then two heading rows ending in the interface name, then the rule.
// kFamily5Block passes an empty interface name because no interface of this machine has the fake
// adapter's address.
std::string LongHead(const std::string &ids_and_name, const std::string &interface = "Ethernet 2") {
  return "MAC          PCI-ID              NIC\n"
         "00105A000001 " +
         ids_and_name +
         " \n\n"
         "     (Installed)                (Available)              Interface\n"
         "     Image      Version         Image      Version       " +
         interface + "\n" + kRule81;
}

struct BlockCase {
  const char *what;
  NicEntry entry;
  std::string text;
};

class ShowBlockTest : public WorkdirTest, public testing::WithParamInterface<BlockCase> {};

// Requiring both the console and LogText to equal the block means the block goes to both
// unchanged.
TEST_P(ShowBlockTest, PrintsTheBlockByteForByte) {
  WriteCatalogue(kShowCatalogue);
  const BlockCase &c = GetParam();
  std::string text = Console([&] { ShowAdapterBlock(run(), run().catalogue, c.entry); });
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(LogText(), c.text);
}

// Whitespace in these cases is exact and differs from line to line, including the tab-indented PXE
// line in the CLP case, so the texts must be kept byte for byte. Every case prints a boot code
// line, even the ones without NIC_HAS_BOOTCODE. Legacy and short forms cut most versions to two
// parts, such as 1.2.3 becoming 1.2.
INSTANTIATE_TEST_SUITE_P(
    Forms, ShowBlockTest,
    testing::Values(
        // The package's CLP is "n/a": no CLP line under PXE.
        BlockCase{"family4_pxe_ump_ncsi",
                  Entry(NIC_TYPE_MF4, 0x7A40, 0x0A21,
                        NIC_HAS_BOOTCODE | NIC_HAS_PXE | NIC_HAS_UMP | NIC_HAS_NCSI),
                  LongHead("1F2B-7A40-1E5A-0A21 Model Four") +
                      "      BootCode   1.2.3         BootCode    1.2.4\n"
                      "      PXE       21.6.1          PXE        21.6.2\n"
                      "      UMP       1.4.7           UMP        1.4.8\n"
                      "      NCSI      2.1.5           NCSI       2.1.6\n"
                      "\n"},
        BlockCase{"pxe_with_clp_and_iscsi_available",
                  Entry(NIC_TYPE_MF5, 0x7A41, 0x0A21, NIC_HAS_PXE | NIC_HAS_ISCSI_BOOT),
                  LongHead("1F2B-7A41-1E5A-0A21 Model Four All") +
                      "      BootCode   1.2.3         BootCode    1.2.4\n"
                      "      PXE       21.6.1          PXE        21.6.2\n"
                      "                                  CLP        5.5.6\n"
                      "                                  iSCSI      4.1.3\n"
                      "      iSCSI     21.6.1           iSCSI      4.1.3\n"
                      "                                PXE        21.6.2\n"
                      "                                CLP        5.5.6\n"
                      "\n"},
        BlockCase{"clp_with_pxe_and_iscsi_available",
                  Entry(NIC_TYPE_MF4, 0x7A41, 0x0A21, NIC_HAS_BOOTCODE | NIC_HAS_CLP),
                  LongHead("1F2B-7A41-1E5A-0A21 Model Four All") +
                      "      BootCode   1.2.3         BootCode    1.2.4\n"
                      "      CLP       21.6.1           CLP        5.5.6\n"
                      "\t\t\t\t\t\t\t\t  PXE        21.6.2\n"
                      "                                  iSCSI      4.1.3\n"
                      "\n"},
        BlockCase{"iscsi_boot_and_separate_iscsi",
                  Entry(NIC_TYPE_MF4, 0x7A40, 0x0A21, NIC_HAS_ISCSI_BOOT | NIC_HAS_ISCSI),
                  LongHead("1F2B-7A40-1E5A-0A21 Model Four") +
                      "      BootCode   1.2.3         BootCode    1.2.4\n"
                      "      iSCSI     21.6.1           iSCSI      4.1.3\n"
                      "                                PXE        21.6.2\n"
                      "      iSCSI     4.1.2           iSCSI      4.1.3\n"
                      "\n"},
        // Installed components with nothing in the package still show "n/a".
        BlockCase{
            "package_without_images",
            Entry(NIC_TYPE_MF4, 0x7A42, 0x0A21, NIC_HAS_PXE | NIC_HAS_CLP | NIC_HAS_ISCSI_BOOT),
            LongHead("1F2B-7A42-1E5A-0A21 Model Four None") +
                "      BootCode   1.2.3         BootCode    n/a\n"
                "      PXE       21.6.1          PXE        n/a\n"
                "      CLP       21.6.1           CLP        n/a\n"
                "      iSCSI     21.6.1           iSCSI      n/a\n"
                "\n"},
        // Option ROM numbers without a kind bit are not shown.
        BlockCase{"no_option_rom_bit", Entry(NIC_TYPE_MF4, 0x7A40, 0x0A21, NIC_HAS_BOOTCODE),
                  LongHead("1F2B-7A40-1E5A-0A21 Model Four") +
                      "      BootCode   1.2.3         BootCode    1.2.4\n"
                      "\n"},
        // Legacy: two-part boot code, IPMI with its state, UMP after NCSI;
        // missing package attributes show as one space.
        BlockCase{"legacy_ipmi_ncsi_ump",
                  Entry(NIC_TYPE_LEGACY, 0x7A01, 0x0A11,
                        NIC_HAS_BOOTCODE | NIC_HAS_PXE | NIC_HAS_IPMI | NIC_HAS_UMP | NIC_HAS_NCSI),
                  LongHead("1F2B-7A01-1E5A-0A11 Legacy Model") +
                      "      BootCode    1.2           BootCode    7.10\n"
                      "      PXE       21.6.1          PXE        n/a\n"
                      "                                  CLP         \n"
                      "      IPMI      1.4 (Enabled)  IPMI       1.5\n"
                      "      NCSI      2.1.5           NCSI       1.0.2\n"
                      "      UMP       1.4              UMP        2.3\n"
                      "\n"},
        // Not in the package: installed versions only, two parts for most.
        BlockCase{"short_form_every_line",
                  Entry(NIC_TYPE_MF4, 0x7A99, 0x0A21,
                        NIC_HAS_BOOTCODE | NIC_HAS_PXE | NIC_HAS_CLP | NIC_HAS_ISCSI_BOOT |
                            NIC_HAS_ISCSI | NIC_HAS_IPMI | NIC_HAS_UMP | NIC_HAS_NCSI),
                  "PCI Id 1F2B-7A99-1E5A-0A21 details could not find with "
                  "./nic_fw/NICFWData.xml\n"
                  "MAC          PCI-ID              NIC\n"
                  "00105A000001 1F2B-7A99-1E5A-0A21 Product Name \n\n"
                  "     Image      Version\n" +
                      kRule70 +
                      "        Bootcode   1.2\n"
                      "       PXE      21.6.1\n"
                      "       CLP      21.6.1\n"
                      "     iSCSI      21.6.1\n"
                      "      iSCSI     4.1.2\n"
                      "      IPMI      1.4\n"
                      "       UMP      1.4\n"
                      "      NCSI      2.1\n"
                      "\n"},
        // An entry whose firmware could not be read: all zero.
        BlockCase{"short_form_unread_entry", NicEntry{},
                  "PCI Id 0000-0000-0000-0000 details could not find with "
                  "./nic_fw/NICFWData.xml\n"
                  "MAC          PCI-ID              NIC\n"
                  "             0000-0000-0000-0000  \n\n"
                  "     Image      Version\n" +
                      kRule70 +
                      "        Bootcode   0.0\n"
                      "\n"}),
    [](const testing::TestParamInfo<BlockCase> &p) { return p.param.what; });

// ---- The mode ------------------------------------------------------------------

struct ShowModeCase {
  // This name is also the test's name.
  const char *what;
  std::vector<fake::Adapter> adapters;
  bool catalogue;
  // Only this third part of the library version varies: 5 gives 7.5.5, which is rejected, and 6 is
  // accepted.
  uint32_t version_build;
  // A nonzero value makes ZorviInitializeEx fail with that status.
  uint32_t init_status;
  int exit_code;
  std::string console;
  std::string log;
  int uninitialize_calls;
};

class ShowConfigurationTest : public WorkdirTest, public testing::WithParamInterface<ShowModeCase> {
protected:
  // The fake library is uninstalled before the work directory is torn down.
  void TearDown() override {
    fake::Uninstall();
    WorkdirTest::TearDown();
  }
};

TEST_P(ShowConfigurationTest, ExitCodeAndScreen) {
  const ShowModeCase &c = GetParam();
  if (c.catalogue) {
    WriteCatalogue(kShowCatalogue);
  }
  fake::Install(c.adapters);
  run().library = fake::Binding();
  fake::library.version[2] = c.version_build;
  fake::library.init_status = c.init_status;
  int exit_code = -1;
  EXPECT_EQ(Console([&] { exit_code = ShowConfiguration(run()); }), c.console);
  EXPECT_EQ(exit_code, c.exit_code);
  EXPECT_EQ(LogText(), c.log);
  // The expected count is 1 where the run went on to list, find nothing or miss the catalogue. It
  // is 0 where the version check or the initialisation failed, and also for the missing-model
  // case.
  EXPECT_EQ(fake::library.uninitialize_calls, c.uninitialize_calls);
}

// No interface of this machine has the adapter's address.
const std::string kFamily5Block = LongHead("1F2B-7A40-1E5A-0A21 Model Four", "") +
                                  "      BootCode   1.2.3         BootCode    1.2.4\n"
                                  "      PXE       21.6.1          PXE        21.6.2\n"
                                  "\n";
// No newline ends this text, so the next console line follows "available." directly.
const std::string kLoadFailure =
    "\n\nLoading configuration file ./nic_fw/NICFWData.xml failed.Error code: 10\n"
    "File Not found!- Please make sure ./nic_fw/NICFWData.xml is available.";
// The key has the form VEN-DEV-SUBVEN-SUBDEV in upper-case hex.
std::string Miss(const std::string &key) {
  return "PCI Id " + key + " details could not find with ./nic_fw/NICFWData.xml\n";
}
// Device 7A99 is the one fake::Family5(1, 0x7A99) reports, and no catalogue row has it.
const std::string kMiss = Miss("1F2B-7A99-1E5A-0A21");
const std::string kNoAdapters = "No supported network adapters for firmware upgrade.\n";
const std::string kCompletedWithErrors = "\nNIC firmware discovery completed with errors. \n";

// Exit codes seen here are 1 for a listed adapter and 3 for a too-old library, no adapters or a
// missing catalogue. They are 0 for a failed initialisation, which prints nothing to the console,
// and for a missing model. In that last case the console shows only the miss and completion lines,
// and the name failure goes to the log only.
INSTANTIATE_TEST_SUITE_P(
    Runs, ShowConfigurationTest,
    testing::Values(
        ShowModeCase{"listed", {fake::Family5(1)}, true, 6, 0, 1, kFamily5Block, kFamily5Block, 1},
        ShowModeCase{"library_too_old",
                     {fake::Family5(1)},
                     true,
                     5,
                     0,
                     3,
                     "Unsupported ZORVI version 7.5.5.\r\nExpect ZORVI version 7.5.6 or later.\r\n",
                     "Unsupported ZORVI version 7.5.5.\r\nExpect ZORVI version 7.5.6 or later.\r\n",
                     0},
        ShowModeCase{"initialisation_fails",
                     {fake::Family5(1)},
                     true,
                     6,
                     21,
                     0,
                     "",
                     "ZorviInitializeEx() failed 21\n",
                     0},
        ShowModeCase{"no_adapters", {}, true, 6, 0, 3, kNoAdapters, kNoAdapters, 1},
        ShowModeCase{"catalogue_missing",
                     {fake::Family5(1)},
                     false,
                     6,
                     0,
                     3,
                     kLoadFailure + Miss("1F2B-7A40-1E5A-0A21") + kNoAdapters,
                     kLoadFailure + Miss("1F2B-7A40-1E5A-0A21") +
                         "Failed to get NIC name from file (./nic_fw/NICFWData.xml)!\n" +
                         kNoAdapters,
                     1},
        ShowModeCase{"model_missing_from_catalogue",
                     {fake::Family5(1, 0x7A99), fake::Family5(2)},
                     true,
                     6,
                     0,
                     0,
                     kMiss + kCompletedWithErrors,
                     kMiss + "Failed to get NIC name from file (./nic_fw/NICFWData.xml)!\n" +
                         kCompletedWithErrors,
                     0}),
    [](const testing::TestParamInfo<ShowModeCase> &p) { return p.param.what; });

} // namespace
