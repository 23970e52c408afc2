/*
 * Tests adapter enumeration, the adapter table build, version text parsing, the option ROM scan
 * and interface naming, all against a fake library. Each test installs fake adapters with
 * fake::Install, optionally restarts the run with other options, then calls Enumerate or Build.
 * Those helpers capture the console and turn any incomplete step into RUN_ERRORS, as the modes do.
 * Assertions then compare the console text, the log text, the listed handles, the entry fields and
 * the memory offsets the fake saw read. SetUp writes the catalogue and binds the run to the fake;
 * TearDown uninstalls the fake and clears the list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "adapters/adapter_table.h"
#include "fake_zorvi.h"
#include "inventory/enumeration.h"
#include "inventory/interface_name.h"
#include "test_workdir.h"

namespace {

// Identities: three listed in the catalogue below, one not.
fake::Adapter Mf4(uint32_t handle) {
  // The base identity: device 0x7A40 and subdevice 0x0A21 match the first catalogue row. Both
  // addresses are "00105A00000" plus the handle, so handle 1 gives "00105A000001" (twelve
  // characters for a one-digit handle).
  fake::Adapter a;
  a.handle = handle;
  a.type = NIC_TYPE_MF4;
  a.device = 0x7A40;
  a.subdevice = 0x0A21;
  a.mac = a.os_mac = "00105A00000" + std::to_string(handle);
  return a;
}
// Matches the catalogue's second row (7A51/0A11), the family 4 device whose iSCSI version is read
// separately.
fake::Adapter Mf4Iscsi(uint32_t handle) {
  fake::Adapter a = Mf4(handle);
  a.device = 0x7A51;
  a.subdevice = 0x0A11;
  return a;
}
// Matches the third row, whose name is kLongName.
fake::Adapter Mf5(uint32_t handle) {
  fake::Adapter a = Mf4(handle);
  a.type = NIC_TYPE_MF5;
  a.device = 0x7A60;
  a.subdevice = 0x0A31;
  return a;
}
// No catalogue row has 7A99/0A99. With the fake's vendor IDs this gives the key
// "1F2B-7A99-1E5A-0A99" seen in the expected messages.
fake::Adapter Unlisted(uint32_t handle) {
  fake::Adapter a = Mf4(handle);
  a.device = 0x7A99;
  a.subdevice = 0x0A99;
  return a;
}
// The adapter arrives by value, so the base builders stay untouched and each case changes only its
// own copy.
fake::Adapter With(fake::Adapter a, const std::function<void(fake::Adapter &)> &change) {
  change(a);
  return a;
}

// Longer than an entry's model name can hold: the build keeps 79 characters, while display_name
// receives all 100.
const std::string kLongName(100, 'N');

// One catalogue element for a model, with venid 1F2B and subvenid 1E5A, the IDs the fake reports.
// Its version and file attributes are the same for every row.
std::string CatalogueRow(const char *device, const char *subdevice, const std::string &name) {
  return "<nic name=\"" + name + "\" venid=\"1F2B\" devid=\"" + device +
         "\" subvenid=\"1E5A\" subdevid=\"" + subdevice +
         "\" bootcode=\"1.2.4\" bcFile=\"bc.bin\" pxe=\"21.6.2\" pxeFile=\"pxe.bin\" clp=\"n/a\" "
         "clpFile=\"n/a\" ipmi=\"n/a\" ipmiFile=\"n/a\" iscsi=\"4.1.3\" iscsiFile=\"is.bin\" "
         "ncsi=\"2.1.6\" ncsiFile=\"nc.bin\" ump=\"1.4.8\" umpFile=\"ump.bin\"/>";
}

// All three rows sit inside a single nic element.
const std::string kCatalogue = "<nic_fw_package><nic>" +
                               CatalogueRow("7A40", "0A21", "Model Four") +
                               CatalogueRow("7A51", "0A11", "Model Four iSCSI") +
                               CatalogueRow("7A60", "0A31", kLongName) + "</nic></nic_fw_package>";

// The exact console line for a model the catalogue lacks, compared verbatim, wording included.
std::string KeyNotFound(const std::string &key) {
  return "PCI Id " + key + " details could not find with ./nic_fw/NICFWData.xml\n";
}
// Logged after the key message when a catalogue miss drops an adapter; it never appears on the
// console.
const std::string kNameFailure = "Failed to get NIC name from file (./nic_fw/NICFWData.xml)!\n";

class AdapterTableTest : public WorkdirTest {
protected:
  // The catalogue is written before the run is bound, so enumeration in any test finds it on disk.
  void SetUp() override {
    WorkdirTest::SetUp();
    WriteCatalogue(kCatalogue);
    run().library = fake::Binding();
  }
  // A run of its own with these options, bound to the fake.
  void Restart(uint32_t option_bits) {
    // NewRun replaces the run, and with it the binding to the fake, so the binding is set again.
    NewRun(option_bits);
    run().library = fake::Binding();
  }
  // The fake is uninstalled before the base teardown removes the work folder, and the list is
  // emptied so no adapter outlives the test.
  void TearDown() override {
    fake::Uninstall();
    adapters_.clear();
    WorkdirTest::TearDown();
  }
  // A step that did not complete is an error of the run, as the modes take it.
  void Note(bool complete) {
    // A false result only sets RUN_ERRORS; it never stops the helper, so Build still runs the
    // table step after a failed enumeration.
    if (!complete) {
      run().outcome.Add(RUN_ERRORS);
    }
  }
  // Shared by Enumerate and Build. It keeps the enumerated adapters for the assertions and is
  // emptied only in TearDown.
  AdapterList adapters_;
  std::string Enumerate() {
    // Returns only what reached the console during the call; the log is checked separately through
    // LogText.
    return Console([this] { Note(EnumerateAdapters(run(), adapters_)); });
  }
  std::string Build() {
    // Enumeration and the table build in one capture, each result recorded on its own.
    return Console([this] {
      Note(EnumerateAdapters(run(), adapters_));
      Note(BuildAdapterTable(run(), adapters_));
    });
  }
  std::vector<uint32_t> ListedHandles() {
    std::vector<uint32_t> handles;
    for (const ::Adapter &adapter : adapters_) {
      // The handle is read from the raw nic_info record as a little-endian 32-bit field, so listed
      // order can be checked against the fake's handles.
      handles.push_back(FieldLe32<NIC_INFO_HANDLE>(adapter.lib.nic_info));
    }
    return handles;
  }
};

// ---- Enumeration -----------------------------------------------------------

struct EnumerationCase {
  // The case name, which becomes the test's name.
  const char *what;
  std::vector<fake::Adapter> adapters;
  // The run's option bits, passed to Restart.
  uint32_t run_flags;
  // Statuses the fake returns from its adapter count and handle list calls; nonzero makes that
  // call fail.
  uint32_t count_status, handles_status;
  // The handles expected in the list, in enumeration order.
  std::vector<uint32_t> listed;
  bool errors;
  std::string console;
  // Adapters skipped silently leave both console and log empty.
  std::string log; // what the console shows is logged too
};

class EnumerationTest : public AdapterTableTest,
                        public testing::WithParamInterface<EnumerationCase> {};

TEST_P(EnumerationTest, ListsSupportedReadyKnownAdapters) {
  const EnumerationCase &c = GetParam();
  // The statuses are set after Install and before Restart, so the new run sees them on its first
  // call.
  fake::Install(c.adapters);
  fake::library.count_status = c.count_status;
  fake::library.handles_status = c.handles_status;
  Restart(c.run_flags);
  EXPECT_EQ(Enumerate(), c.console);
  EXPECT_EQ(ListedHandles(), c.listed);
  // Checks the list's size on its own as well as the handles read back from it.
  EXPECT_EQ(adapters_.size(), c.listed.size());
  EXPECT_EQ((run().outcome.bits & RUN_ERRORS) != 0, c.errors);
  EXPECT_EQ(LogText(), c.log);
}

// Cases in order. Attribute bits 0x3, another type, device 0x7A0F, not ready, or a second function
// are each skipped without a message or a failure. Under RUN_DISCOVER a not-ready adapter is still
// listed. An info call failing, once or on its second call (status 31), drops that adapter, logs
// the call and fails the run. A catalogue miss, wherever it falls, shows the key message, logs it
// with kNameFailure and fails the run. An empty result fails the run even when every adapter was
// skipped silently.
INSTANTIATE_TEST_SUITE_P(
    Filters, EnumerationTest,
    testing::Values(
        // Silent skips: the others are listed and the run is not failed.
        EnumerationCase{"attribute_bit",
                        {With(Mf4(1), [](fake::Adapter &a) { a.attributes = 0x3; }), Mf5(2)},
                        0,
                        0,
                        0,
                        {2},
                        false,
                        "",
                        ""},
        EnumerationCase{"other_family",
                        {With(Mf4(1), [](fake::Adapter &a) { a.type = 3; }), Mf5(2)},
                        0,
                        0,
                        0,
                        {2},
                        false,
                        "",
                        ""},
        EnumerationCase{"excluded_device",
                        {With(Mf4(1), [](fake::Adapter &a) { a.device = 0x7A0F; }), Mf5(2)},
                        0,
                        0,
                        0,
                        {2},
                        false,
                        "",
                        ""},
        EnumerationCase{"not_ready",
                        {With(Mf4(1), [](fake::Adapter &a) { a.ready = 0; }), Mf5(2)},
                        0,
                        0,
                        0,
                        {2},
                        false,
                        "",
                        ""},
        EnumerationCase{"not_ready_in_discovery",
                        {With(Mf4(1), [](fake::Adapter &a) { a.ready = 0; }), Mf5(2)},
                        RUN_DISCOVER,
                        0,
                        0,
                        {1, 2},
                        false,
                        "",
                        ""},
        EnumerationCase{"dual_port_second_function",
                        {Mf4(1), With(Mf4(2), [](fake::Adapter &a) { a.function = 1; }), Mf5(3)},
                        0,
                        0,
                        0,
                        {1, 3},
                        false,
                        "",
                        ""},
        // A record that cannot be read: the others are listed and the run
        // fails, so that it does not end as if every adapter had been seen;
        // the log says which call failed, and how.
        EnumerationCase{"nic_info_fails",
                        {With(Mf4(1), [](fake::Adapter &a) { a.nic_info_status = 2; }), Mf5(2)},
                        0,
                        0,
                        0,
                        {2},
                        true,
                        "",
                        "ZorviGetNicInfo() failed 2\n"},
        EnumerationCase{"pci_info_fails",
                        {With(Mf4(1), [](fake::Adapter &a) { a.pci_info_status = 2; }), Mf5(2)},
                        0,
                        0,
                        0,
                        {2},
                        true,
                        "",
                        "ZorviGetPciInfo() failed 2\n"},
        EnumerationCase{
            "pci_info_fails_second_time",
            {With(Mf4(1), [](fake::Adapter &a) { a.pci_info_fail_from_call = 2; }), Mf5(2)},
            0,
            0,
            0,
            {2},
            true,
            "",
            "ZorviGetPciInfo() failed 31\n"},
        // The catalogue decides: a model it lacks is left out and fails the run.
        EnumerationCase{"catalogue_miss_first_of_two",
                        {Unlisted(1), Mf5(2)},
                        0,
                        0,
                        0,
                        {2},
                        true,
                        KeyNotFound("1F2B-7A99-1E5A-0A99"),
                        KeyNotFound("1F2B-7A99-1E5A-0A99") + kNameFailure},
        EnumerationCase{"catalogue_miss_last",
                        {Mf5(1), Unlisted(2)},
                        0,
                        0,
                        0,
                        {1},
                        true,
                        KeyNotFound("1F2B-7A99-1E5A-0A99"),
                        KeyNotFound("1F2B-7A99-1E5A-0A99") + kNameFailure},
        EnumerationCase{"catalogue_miss_only",
                        {Unlisted(1)},
                        0,
                        0,
                        0,
                        {},
                        true,
                        KeyNotFound("1F2B-7A99-1E5A-0A99"),
                        KeyNotFound("1F2B-7A99-1E5A-0A99") + kNameFailure},
        // Nothing to list: the run fails.
        EnumerationCase{"no_handles", {}, 0, 0, 0, {}, true, "", ""},
        EnumerationCase{
            "count_fails", {Mf4(1)}, 0, 5, 0, {}, true, "", "ZorviGetNumPhyNicEx() failed 5\n"},
        EnumerationCase{"handles_fail",
                        {Mf4(1)},
                        0,
                        0,
                        6,
                        {},
                        true,
                        "",
                        "ZorviGetAllPhyNicHandles() failed 6\n"},
        EnumerationCase{"nothing_supported",
                        {With(Mf4(1), [](fake::Adapter &a) { a.type = 7; })},
                        0,
                        0,
                        0,
                        {},
                        true,
                        "",
                        ""},
        EnumerationCase{"only_adapter_not_ready",
                        {With(Mf4(1), [](fake::Adapter &a) { a.ready = 0; })},
                        0,
                        0,
                        0,
                        {},
                        true,
                        "",
                        ""}),
    [](const testing::TestParamInfo<EnumerationCase> &p) { return p.param.what; });

// Runs with the options SetUp gave. The catalogue's name goes to display_name in full, 100
// characters for the Mf5 row.
TEST_F(AdapterTableTest, CatalogueNameGoesToDisplayName) {
  fake::Install({Mf4(1), Mf5(2)});
  Enumerate();
  ASSERT_EQ(adapters_.size(), 2u);
  EXPECT_STREQ(adapters_[0].lib.display_name, "Model Four");
  EXPECT_EQ(std::string(adapters_[1].lib.display_name), kLongName);
}

// ---- Adapter table -----------------------------------------------------------

TEST_F(AdapterTableTest, EntryTakesTheLibraryFields) {
  // The product text is 80 characters with no terminator in the record, so the entry keeps 79
  // characters and its terminator.
  fake::Install({With(Mf5(1), [](fake::Adapter &a) {
    a.mac = "00105A0000AA";
    a.os_mac = "00105A0000BB";
    a.product = std::string(80, 'P'); // no terminator in the record
    a.bus = 0x81;
    a.devnum = 4;
    a.slot = 7;
    a.bootcode = "1.2.3";
  })});
  // Build rather than Enumerate, since the entry fields are filled by the table step.
  Build();
  ASSERT_EQ(adapters_.size(), 1u);
  const NicEntry &e = adapters_[0].entry;
  EXPECT_STREQ(e.mac_address, "00105A0000AA");
  EXPECT_STREQ(e.os_mac_address, "00105A0000BB");
  EXPECT_EQ(e.vendor_id, 0x1F2B);
  EXPECT_EQ(e.device_id, 0x7A60);
  EXPECT_EQ(e.subsys_vendor_id, 0x1E5A);
  EXPECT_EQ(e.subsys_device_id, 0x0A31);
  EXPECT_EQ(e.bus_number, 0x81u);
  EXPECT_EQ(e.device_number, 4u);
  EXPECT_EQ(e.function_number, 0u);
  EXPECT_EQ(e.slot_number, 7u);
  EXPECT_EQ(std::string(e.product_name), std::string(79, 'P'));
  // The catalogue's 100-character name, cut to 79 in the entry.
  EXPECT_EQ(std::string(e.model_name), std::string(79, 'N'));
  // No interface name is looked up for the fake's address here, so the field stays empty.
  EXPECT_STREQ(e.interface_name, "");
  EXPECT_EQ(e.nic_type, NIC_TYPE_MF5);
  EXPECT_EQ(run().outcome.bits & RUN_ERRORS, 0u);
}

TEST_F(AdapterTableTest, UnreadableFirmwareInfoLeavesAnEmptyEntry) {
  // Firmware info status 9 on the first adapter: its entry stays zeroed, the second is filled, and
  // the run is not failed.
  fake::Install({With(Mf4(1), [](fake::Adapter &a) { a.fw_info_status = 9; }), Mf5(2)});
  Build();
  ASSERT_EQ(adapters_.size(), 2u);
  const NicEntry &failed = adapters_[0].entry;
  EXPECT_EQ(failed.flags, 0u);
  EXPECT_STREQ(failed.mac_address, "");
  EXPECT_EQ(failed.vendor_id, 0);
  EXPECT_EQ(failed.nic_type, 0);
  EXPECT_STREQ(adapters_[1].entry.mac_address, "00105A000002");
  EXPECT_EQ(run().outcome.bits & RUN_ERRORS, 0u);
}

TEST_F(AdapterTableTest, LegacyDiagnosticAccessFailureStopsTheBuild) {
  // The order matters: the legacy adapter at handle 2 fails diagnostic access, and the adapter
  // after it is never reached.
  fake::Install({Mf5(1),
                 With(Mf4(2),
                      [](fake::Adapter &a) {
                        a.type = NIC_TYPE_LEGACY;
                        a.init_diag_status = 4;
                      }),
                 Mf4(3)});
  Build();
  ASSERT_EQ(adapters_.size(), 3u);
  EXPECT_STREQ(adapters_[0].entry.mac_address, "00105A000001");
  // Handle 3 was listed but the build stopped before it, so its entry is empty.
  EXPECT_STREQ(adapters_[2].entry.mac_address, "");
  // Unlike an unreadable firmware record, this failure fails the run.
  EXPECT_NE(run().outcome.bits & RUN_ERRORS, 0u);
  EXPECT_EQ(LogText(), "ZorviInitDiag() failed 4\n");
}

// A legacy adapter whose memory cannot be read keeps an empty entry; the
// build goes on with the next adapter.
TEST_F(AdapterTableTest, UnreadableLegacyAdapterLeavesAnEmptyEntry) {
  // No memory image is given to the fake, so the legacy adapter's memory cannot be read.
  fake::Install({With(Mf4(1), [](fake::Adapter &a) { a.type = NIC_TYPE_LEGACY; }), Mf5(2)});
  Build();
  ASSERT_EQ(adapters_.size(), 2u);
  EXPECT_EQ(adapters_[0].entry.flags, 0u);
  EXPECT_STREQ(adapters_[0].entry.mac_address, "");
  EXPECT_STREQ(adapters_[0].entry.model_name, "");
  EXPECT_EQ(adapters_[0].entry.vendor_id, 0);
  EXPECT_STREQ(adapters_[1].entry.mac_address, "00105A000002");
  EXPECT_EQ(run().outcome.bits & RUN_ERRORS, 0u);
}

// ---- Multi-function versions -----------------------------------------------------

struct VersionsCase {
  const char *what;
  fake::Adapter adapter;
  // The flags the entry must end with exactly.
  uint32_t flags;
  // Each is an expected major, minor, build triple, in this order: bootcode, option ROM, UMP,
  // iSCSI, NCSI.
  uint32_t bootcode[3], rom[3], ump[3], iscsi[3], ncsi[3];
};

class VersionsTest : public AdapterTableTest, public testing::WithParamInterface<VersionsCase> {};

TEST_P(VersionsTest, ReadsTextsIntoNumbersAndBits) {
  const VersionsCase &c = GetParam();
  // One adapter per case, so entry 0 is always the adapter under test.
  fake::Install({c.adapter});
  Build();
  ASSERT_EQ(adapters_.size(), 1u);
  const NicEntry &e = adapters_[0].entry;
  EXPECT_EQ(e.flags, c.flags);
  EXPECT_EQ((std::vector<uint32_t>{e.installed[FW_BOOTCODE][0], e.installed[FW_BOOTCODE][1],
                                   e.installed[FW_BOOTCODE][2]}),
            (std::vector<uint32_t>(c.bootcode, c.bootcode + 3)));
  EXPECT_EQ((std::vector<uint32_t>{e.installed[kOptionRomSlot][0], e.installed[kOptionRomSlot][1],
                                   e.installed[kOptionRomSlot][2]}),
            (std::vector<uint32_t>(c.rom, c.rom + 3)));
  EXPECT_EQ((std::vector<uint32_t>{e.installed[FW_UMP][0], e.installed[FW_UMP][1],
                                   e.installed[FW_UMP][2]}),
            (std::vector<uint32_t>(c.ump, c.ump + 3)));
  EXPECT_EQ((std::vector<uint32_t>{e.installed[FW_ISCSI][0], e.installed[FW_ISCSI][1],
                                   e.installed[FW_ISCSI][2]}),
            (std::vector<uint32_t>(c.iscsi, c.iscsi + 3)));
  EXPECT_EQ((std::vector<uint32_t>{e.installed[FW_NCSI][0], e.installed[FW_NCSI][1],
                                   e.installed[FW_NCSI][2]}),
            (std::vector<uint32_t>(c.ncsi, c.ncsi + 3)));
  // Diagnostic access never stays open after a clean scan.
  EXPECT_EQ(adapters_[0].lib.diag_open, 0u);
  // Indexed by the handle, 1 here: the fake's own record of open access agrees with the entry's.
  EXPECT_FALSE(fake::library.diag_open[1]);
}

// The parameters run bootcode, UMP, ROM, iSCSI, NCSI; this differs from VersionsCase, where ROM
// comes before UMP.
fake::Adapter Texts(fake::Adapter a, const char *bootcode, const char *ump, const char *rom,
                    const char *iscsi, const char *ncsi, std::vector<uint8_t> memory = {}) {
  a.bootcode = bootcode;
  a.ump = ump;
  a.rom = rom;
  a.iscsi = iscsi;
  a.ncsi = ncsi;
  a.memory = std::move(memory);
  return a;
}

// Worked results from these cases. "FFV1.2.3" gives {0,2,3}, while "v21.6.1" and "NCSI 2.1.5" give
// their three numbers. Texts under five characters ("1.4", "21.6", "2.15") set no bit and leave
// zeros. A family 4 iSCSI version counts only on the 7A51 device. On family 4 the ROM bit follows
// the memory image: an unrecognised image keeps the version without a bit, and no ROM text sets no
// bit even with a PXE image.
INSTANTIATE_TEST_SUITE_P(
    Families, VersionsTest,
    testing::Values(
        VersionsCase{"family5_bootcode_and_pxe",
                     Texts(Mf5(1), "1.2.3", "", "21.6.1", "", ""),
                     NIC_HAS_BOOTCODE | NIC_HAS_PXE,
                     {1, 2, 3},
                     {21, 6, 1},
                     {0, 0, 0},
                     {0, 0, 0},
                     {0, 0, 0}},
        VersionsCase{"family5_everything",
                     Texts(Mf5(1), "FFV1.2.3", "1.4.7", "v21.6.1", "4.1.2", "NCSI 2.1.5"),
                     NIC_HAS_BOOTCODE | NIC_HAS_UMP | NIC_HAS_PXE | NIC_HAS_ISCSI | NIC_HAS_NCSI,
                     {0, 2, 3},
                     {21, 6, 1},
                     {1, 4, 7},
                     {4, 1, 2},
                     {2, 1, 5}},
        VersionsCase{"texts_shorter_than_five_skipped",
                     Texts(Mf5(1), "1.2.3", "1.4", "21.6", "4.1.2", "2.15"),
                     NIC_HAS_BOOTCODE | NIC_HAS_ISCSI,
                     {1, 2, 3},
                     {0, 0, 0},
                     {0, 0, 0},
                     {4, 1, 2},
                     {0, 0, 0}},
        VersionsCase{"family4_separate_iscsi_only_for_its_devices",
                     Texts(Mf4(1), "1.2.3", "", "", "4.1.2", ""),
                     NIC_HAS_BOOTCODE,
                     {1, 2, 3},
                     {0, 0, 0},
                     {0, 0, 0},
                     {0, 0, 0},
                     {0, 0, 0}},
        VersionsCase{"family4_separate_iscsi_device",
                     Texts(Mf4Iscsi(1), "1.2.3", "1.4.7", "", "4.1.2", "2.1.5"),
                     NIC_HAS_BOOTCODE | NIC_HAS_UMP | NIC_HAS_ISCSI | NIC_HAS_NCSI,
                     {1, 2, 3},
                     {0, 0, 0},
                     {1, 4, 7},
                     {4, 1, 2},
                     {2, 1, 5}},
        // Family 4: the option ROM's kind comes from the memory directory.
        VersionsCase{"family4_pxe",
                     Texts(Mf4(1), "1.2.3", "", "21.6.1", "", "", fake::Memory(fake::Rom::pxe)),
                     NIC_HAS_BOOTCODE | NIC_HAS_PXE,
                     {1, 2, 3},
                     {21, 6, 1},
                     {0, 0, 0},
                     {0, 0, 0},
                     {0, 0, 0}},
        VersionsCase{
            "family4_iscsi_boot",
            Texts(Mf4(1), "1.2.3", "", "3.0.9", "", "", fake::Memory(fake::Rom::iscsi_boot)),
            NIC_HAS_BOOTCODE | NIC_HAS_ISCSI_BOOT,
            {1, 2, 3},
            {3, 0, 9},
            {0, 0, 0},
            {0, 0, 0},
            {0, 0, 0}},
        VersionsCase{"family4_clp",
                     Texts(Mf4(1), "1.2.3", "", "5.5.5", "", "", fake::Memory(fake::Rom::clp, 4)),
                     NIC_HAS_BOOTCODE | NIC_HAS_CLP,
                     {1, 2, 3},
                     {5, 5, 5},
                     {0, 0, 0},
                     {0, 0, 0},
                     {0, 0, 0}},
        VersionsCase{
            "family4_unknown_image",
            Texts(Mf4(1), "1.2.3", "", "21.6.1", "", "", fake::Memory(fake::Rom::other, 15)),
            NIC_HAS_BOOTCODE,
            {1, 2, 3},
            {21, 6, 1},
            {0, 0, 0},
            {0, 0, 0},
            {0, 0, 0}},
        VersionsCase{"family4_no_option_rom_text",
                     Texts(Mf4(1), "1.2.3", "", "", "", "", fake::Memory(fake::Rom::pxe)),
                     NIC_HAS_BOOTCODE,
                     {1, 2, 3},
                     {0, 0, 0},
                     {0, 0, 0},
                     {0, 0, 0},
                     {0, 0, 0}}),
    [](const testing::TestParamInfo<VersionsCase> &p) { return p.param.what; });

// ---- Option ROM scan -------------------------------------------------------------

struct RomScanCase {
  const char *what;
  // The image kind the fake's memory holds.
  fake::Rom rom;
  // The one ROM kind bit expected: PXE, iSCSI boot, CLP or none.
  uint32_t bit;
  // Every offset passed to the library's read, in order, duplicates included.
  std::vector<uint32_t> reads;
};

class RomScanTest : public AdapterTableTest, public testing::WithParamInterface<RomScanCase> {};

// Word by word: the directory entry, then the image header's signature words.
TEST_P(RomScanTest, ReadsOnlyTheWordsItNeeds) {
  const RomScanCase &c = GetParam();
  // Without "21.6.1" as the ROM text the scan would set no bit (see family4_no_option_rom_text).
  fake::Install({Texts(Mf4(1), "1.2.3", "", "21.6.1", "", "", fake::Memory(c.rom))});
  Build();
  EXPECT_EQ(adapters_[0].entry.flags & (NIC_HAS_PXE | NIC_HAS_ISCSI_BOOT | NIC_HAS_CLP), c.bit);
  EXPECT_EQ(fake::library.reads, c.reads);
  // Diagnostic access is opened and closed exactly once for the whole scan.
  EXPECT_EQ(fake::library.init_diag_calls, 1);
  EXPECT_EQ(fake::library.uninit_diag_calls, 1);
}

// Offsets read when no directory entry matches: each of 16 entries is 12 bytes from 20, with its
// type word at +4. This gives 24 for the first and 20 + 180 + 4 = 204 for the last.
std::vector<uint32_t> AllDirectoryTypes() {
  std::vector<uint32_t> reads;
  for (uint32_t i = 0; i < 16; ++i) {
    reads.push_back(20 + 12 * i + 4);
  }
  return reads;
}

// PXE reads entry 0's type (24), its image start (28), then the signature word 0x420, which is
// start + 32 in the fake's memory. iSCSI boot goes on to 0x424 and 0x428.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RomScanTest,
    testing::Values(
        RomScanCase{"pxe", fake::Rom::pxe, NIC_HAS_PXE, {24, 28, 0x420}},
        RomScanCase{
            "iscsi_boot", fake::Rom::iscsi_boot, NIC_HAS_ISCSI_BOOT, {24, 28, 0x420, 0x424, 0x428}},
        // the signature word is read a second time for CLP
        RomScanCase{"clp", fake::Rom::clp, NIC_HAS_CLP, {24, 28, 0x420, 0x420, 0x424, 0x428}},
        RomScanCase{"none", fake::Rom::none, 0, AllDirectoryTypes()}),
    [](const testing::TestParamInfo<RomScanCase> &p) { return p.param.what; });

// A directory entry whose option ROM image starts 16 bytes below 4 GB: its
// signature word, at start + 32, lies past 4 GB. An offset kept in 32 bits
// would wrap to byte 16, which holds the PXE signature.
std::vector<uint8_t> ImageStartNearFourGigabytes() {
  // Entry 0 gets a stored type word at 24 and an image start of 0xFFFFFFF0 at 28. 0xFFFFFFF0 + 32
  // is 0x1_0000_0010, which in 32 bits wraps to 16, where the raw PXE signature is placed.
  std::vector<uint8_t> memory = fake::Memory(fake::Rom::none);
  fake::PutStored(memory, 20 + 4, 0x10000100);
  fake::PutStored(memory, 20 + 8, 0xFFFFFFF0);
  fake::PutRaw(memory, 16, 0x554E4449);
  return memory;
}

struct RomReadFailureCase {
  const char *what;
  std::vector<uint8_t> memory;
  // The offset whose read the fake fails. UINT32_MAX is given where no failing read is wanted from
  // the fake.
  uint32_t read_fail_offset;
  std::vector<uint32_t> reads; // the offsets that reach the library
};

class RomReadFailureTest : public AdapterTableTest,
                           public testing::WithParamInterface<RomReadFailureCase> {};

// A failed read ends the scan: no option ROM bit, diagnostic access left
// open, the message on the console and in the log, and the run not failed.
TEST_P(RomReadFailureTest, EndsTheScanWithAccessOpen) {
  const RomReadFailureCase &c = GetParam();
  // The memory and the failing offset both come from the case; the ROM text is set so a version is
  // still read.
  fake::Install({With(Texts(Mf4(1), "1.2.3", "", "21.6.1", "", "", c.memory),
                      [&c](fake::Adapter &a) { a.read_fail_offset = c.read_fail_offset; })});
  // The message goes to the console with CR LF, and the same text is expected in the log.
  EXPECT_EQ(Build(), "Failed to read NVRAM!\r\n");
  EXPECT_EQ(adapters_[0].entry.flags, NIC_HAS_BOOTCODE);
  // The version comes from the ROM text, not the scan, so it survives the failed read.
  EXPECT_EQ(adapters_[0].entry.installed[kOptionRomSlot][0], 21u);
  EXPECT_EQ(fake::library.reads, c.reads);
  // The scan returns before closing access, so the entry and the fake both still show it open.
  EXPECT_EQ(adapters_[0].lib.diag_open, 1u);
  EXPECT_TRUE(fake::library.diag_open[1]);
  EXPECT_EQ(run().outcome.bits & RUN_ERRORS, 0u);
  EXPECT_EQ(LogText(), "Failed to read NVRAM!\r\n");
}

// The second case never reaches the library for its signature word. The scan stops after 24 and 28
// with the same message, so an offset past 4 GB is refused, not wrapped to byte 16.
INSTANTIATE_TEST_SUITE_P(Reads, RomReadFailureTest,
                         testing::Values(RomReadFailureCase{"library_fails_the_signature_word",
                                                            fake::Memory(fake::Rom::pxe),
                                                            0x420,
                                                            {24, 28, 0x420}},
                                         RomReadFailureCase{"signature_word_past_four_gigabytes",
                                                            ImageStartNearFourGigabytes(),
                                                            UINT32_MAX,
                                                            {24, 28}}),
                         [](const testing::TestParamInfo<RomReadFailureCase> &p) {
                           return p.param.what;
                         });

TEST_F(AdapterTableTest, RomScanWithoutDiagnosticAccess) {
  // Init status 3 on a family 4 adapter with a PXE image and ROM text.
  fake::Install({With(Texts(Mf4(1), "1.2.3", "", "21.6.1", "", "", fake::Memory(fake::Rom::pxe)),
                      [](fake::Adapter &a) { a.init_diag_status = 3; })});
  // Nothing on the console: the failure only reaches the log.
  EXPECT_EQ(Build(), "");
  EXPECT_EQ(adapters_[0].entry.flags, NIC_HAS_BOOTCODE);
  // Without diagnostic access not a single memory read is tried, and no ROM bit is set.
  EXPECT_TRUE(fake::library.reads.empty());
  EXPECT_EQ(LogText(), "ZorviInitDiag() failed 3\n");
}

// Closing access after a find: only the CLP path logs the failure.
TEST_F(AdapterTableTest, RomScanCloseFailure) {
  // Both kinds run in one test, so each pass removes and closes the log first. LogText then holds
  // only that pass's lines.
  for (fake::Rom rom : {fake::Rom::pxe, fake::Rom::clp}) {
    SCOPED_TRACE(rom == fake::Rom::pxe ? "pxe" : "clp");
    std::filesystem::remove(paths_.log_path);
    CloseLog();
    fake::Install({With(Texts(Mf4(1), "1.2.3", "", "21.6.1", "", "", fake::Memory(rom)),
                        [](fake::Adapter &a) { a.uninit_diag_status = 8; })});
    Build();
    EXPECT_NE(adapters_[0].entry.flags & (NIC_HAS_PXE | NIC_HAS_CLP), 0u);
    EXPECT_EQ(adapters_[0].lib.diag_open, 1u);
    // The close failure is logged only for CLP; after a PXE find it leaves the log empty, though
    // access stays open in both.
    EXPECT_EQ(LogText(), rom == fake::Rom::clp ? "ZorviUnInitDiag() failed 8\n" : "");
  }
}

// ---- Connection names ----------------------------------------------------------

// An interface of this machine whose address has hexadecimal letters, as the
// system lists it in /sys; empty when there is none.
std::string HostAddressWithLetters() {
  // The error_code overload lets a missing /sys/class/net end the loop instead of throwing, so the
  // test then skips.
  std::error_code error;
  for (const auto &dir : std::filesystem::directory_iterator("/sys/class/net", error)) {
    std::ifstream in(dir.path() / "address");
    std::string address;
    std::getline(in, address);
    std::string digits;
    for (char ch : address) {
      if (ch != ':') {
        digits += ch;
      }
    }
    // Twelve hex digits once the colons are dropped, with at least one letter, which /sys gives in
    // lower case.
    if (digits.size() == 12 && digits.find_first_of("abcdef") != std::string::npos) {
      return digits;
    }
  }
  return std::string();
}

TEST_F(AdapterTableTest, InterfaceNameMatchesUpperCaseAddressOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names connections in the registry: the connection_name scenarios";
#endif
  std::string lower = HostAddressWithLetters();
  if (lower.empty()) {
    GTEST_SKIP() << "no interface with letters in its address";
  }
  // The same address in upper case, the form the lookup is expected to match.
  std::string upper = lower;
  for (char &ch : upper) {
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  std::string name = InterfaceNameForMac(run(), upper.c_str());
  ASSERT_FALSE(name.empty());
  // Only this first lookup has logged so far; the later failing lookups come after the check.
  EXPECT_EQ(LogText(), "Identified Interface name for MAC " + upper + " as " + name + "\n");
  EXPECT_EQ(InterfaceNameForMac(run(), lower.c_str()), "");
  // An address that is not on the host gives an empty name.
  EXPECT_EQ(InterfaceNameForMac(run(), "FFFFFFFFFFFE"), "");
}

} // namespace
