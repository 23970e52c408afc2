// The legacy inventory: both directory layouts, every option ROM kind, IPMI,
// UMP, NCSI, every failing read, entries pointing outside the memory, and the
// reads it costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/version_text.h"
#include "nvram/legacy_inventory.h"
#include "nvram/nvram.h"
#include "nvram/nvram_read.h"
#include "nvram_fake.h"

namespace {

// A 2 KB EEPROM: header, boot code at 0x200 (64 words, its end at 0x300),
// option ROM images at 0x400, management images at 0x600.
const std::string kEeprom = "memory eeprom 2K\n";

// A version as three numbers, compared field by field; operator<< lets a failing EXPECT_EQ print
// it as major.minor.build.
struct Triple {
  uint32_t major, minor, build;
};

bool operator==(const Triple &a, const Triple &b) {
  return a.major == b.major && a.minor == b.minor && a.build == b.build;
}

std::ostream &operator<<(std::ostream &out, const Triple &t) {
  return out << t.major << '.' << t.minor << '.' << t.build;
}

// The first three fields of the option ROM slot.
Triple Rom(const NicEntry &e) {
  return {e.installed[kOptionRomSlot][0], e.installed[kOptionRomSlot][1],
          e.installed[kOptionRomSlot][2]};
}

class InventoryTest : public nvfake::Fixture {
protected:
  // Install resets the adapter, so this entry starts empty in every test.
  NicEntry &Entry() { return nvfake::adapter.entry; }
};

// ---- layouts and option ROM kinds ---------------------------------------------------

struct RomCase {
  const char *description;
  uint32_t flags; // besides NIC_HAS_BOOTCODE
  Triple rom;
};

class OptionRomTest : public InventoryTest, public testing::WithParamInterface<RomCase> {};

// Every description has a boot code, so NIC_HAS_BOOTCODE is always added to the expected flags.
TEST_P(OptionRomTest, KindAndVersion) {
  const RomCase &c = GetParam();
  nvfake::Install(kEeprom + c.description, nvfake::kEepromChip);
  ASSERT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 0);
  EXPECT_EQ(Entry().flags, c.flags | NIC_HAS_BOOTCODE);
  EXPECT_EQ(Rom(Entry()), c.rom);
}

// The cases tie the layout to the boot code: 2.5 gives the signature layout, while 2.6, 3.0, and
// 1.2 with a boot code text give the typed one, where pxe, iscsi and clp each set their own flag.
INSTANTIATE_TEST_SUITE_P(
    Layouts, OptionRomTest,
    testing::Values(
        // signature layout: 0x55 0xAA, version at +8..+10
        RomCase{"bootcode 2.5\nentry 0 oprom 7.1.3 at 0x400\n", NIC_HAS_PXE, {7, 1, 3}},
        // ...which in a typed image is its version pointer 0x0030
        RomCase{"bootcode 2.5\nentry 0 pxe 5.4.3 at 0x400\n", NIC_HAS_PXE, {0, 0, 0x30}},
        RomCase{"bootcode 2.6\nentry 0 pxe 5.4.3 at 0x400\n", NIC_HAS_PXE, {5, 4, 3}},
        RomCase{"bootcode 3.0\nentry 0 iscsi 2.1.9 at 0x400\n", NIC_HAS_ISCSI_BOOT, {2, 1, 9}},
        RomCase{"bootcode 2.6\nentry 0 clp 1.0.4 at 0x400\n", NIC_HAS_CLP, {1, 0, 4}},
        RomCase{"bootcode 1.2\nbootcode-text \"BC 1.2\"\nentry 0 clp 1.0.4 at 0x400\n",
                NIC_HAS_CLP,
                {1, 0, 4}},
        // a typed image without a known signature still gives its version
        RomCase{"bootcode 2.6\nentry 0 rom 9.8.7 at 0x400\n", 0, {9, 8, 7}},
        // a signature-layout image read as typed: pointer 0x0103, zeros there
        RomCase{"bootcode 2.6\nentry 0 oprom 7.1.3 at 0x400\n", 0, {0, 0, 0}},
        // type codes 21 and up are ignored only in the typed layout
        RomCase{"bootcode 2.6\nentry 0 pxe 5.4.3 at 0x400 type 21\n", 0, {0, 0, 0}},
        RomCase{"bootcode 2.6\nentry 0 pxe 5.4.3 at 0x400 type 20\n", 0, {0, 0, 0}},
        RomCase{"bootcode 2.5\nentry 0 oprom 7.1.3 at 0x400 type 21\n", NIC_HAS_PXE, {7, 1, 3}},
        // empty entries are skipped in both
        RomCase{"bootcode 2.5\nentry 0 oprom 7.1.3 at 0x400 words 0\n", 0, {0, 0, 0}},
        RomCase{"bootcode 2.6\nentry 0 pxe 5.4.3 at 0x400 words 0\n", 0, {0, 0, 0}},
        // later entries win; non-ROM images are passed over
        RomCase{"bootcode 2.5\nentry 0 oprom 1.1.1 at 0x400\nentry 1 ipmi \"ASFIPMI 6.1\" at "
                "0x600\nentry 5 oprom 2.2.2 at 0x500\n",
                NIC_HAS_PXE,
                {2, 2, 2}},
        RomCase{"bootcode 2.6\nentry 0 pxe 5.4.3 at 0x400\nentry 1 iscsi 2.1.9 at 0x500\n",
                NIC_HAS_PXE | NIC_HAS_ISCSI_BOOT,
                {2, 1, 9}}));

// An entry at 0x10000 in a 128K flash; the three version bytes sit at entry + pointer + 28, so
// pointer 0x32 puts them at 0x1004E..0x10050, two words from 0x1004C, while 0x31 keeps them inside
// the one word at 0x1004C.
TEST_F(InventoryTest, VersionAtAnyAlignmentAbove64K) {
  // pointer, words the version read needs
  const struct { uint32_t pointer, words; } cases[] = {{0x30, 1}, {0x31, 1}, {0x32, 2}, {0x33, 2}};
  for (const auto &c : cases) {
    nvfake::Install("memory flash 128K\nbootcode 2.6\nentry 0 pxe 5.4.3 at 0x10000 pointer " +
                        std::to_string(c.pointer) + "\n",
                    nvfake::kFlashChip);
    nvfake::state.cfg1 = 0x1; // unbuffered
    ASSERT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 0);
    EXPECT_EQ(Rom(Entry()), (Triple{5, 4, 3})) << c.pointer;
    const uint32_t at = 0x10000 + c.pointer + 28;
    bool seen = false;
    for (const nvfake::Read &read : nvfake::state.reads) {
      // Finds the read that starts at the version's aligned word; the inventory's other reads are
      // not checked here.
      if (read.offset == (at & ~3u)) {
        seen = true;
        EXPECT_EQ(read.words, c.words) << c.pointer;
      }
    }
    EXPECT_TRUE(seen) << c.pointer;
  }
}

// ---- IPMI -------------------------------------------------------------------------------

struct IpmiCase {
  const char *entry;
  uint32_t asf_enabled;
  bool found;
  uint32_t major, minor;
  const char *state;
};

class IpmiTest : public InventoryTest, public testing::WithParamInterface<IpmiCase> {};

TEST_P(IpmiTest, VersionAndState) {
  const IpmiCase &c = GetParam();
  nvfake::Install(kEeprom + "bootcode 2.6\n" + c.entry, nvfake::kEepromChip);
  nvfake::state.asf_enabled = c.asf_enabled;
  // asf_enabled decides the state text: 1 and 3 give (Enabled), 0x10 gives (Disabled).
  ASSERT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 0);
  EXPECT_EQ((Entry().flags & NIC_HAS_IPMI) != 0, c.found);
  EXPECT_EQ(Entry().installed[FW_IPMI][0], c.major);
  // installed[FW_IPMI] holds the major and the minor; a case with no version expects both to be 0.
  EXPECT_EQ(Entry().installed[FW_IPMI][1], c.minor);
  EXPECT_STREQ(Entry().ipmi_state, c.state);
  // The ASF table is asked for only when the image gave a version.
  EXPECT_EQ(nvfake::state.asf_calls, c.found ? 1 : 0);
}

// The text after 'ASFIPMI ' is parsed: the digit before '.' is the major and up to two digits
// after it the minor, so 6.123 gives 6 and 12, and 10.5 gives 0 and 5; text with no '.', no prefix
// or a wrong header byte gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, IpmiTest,
    testing::Values(
        IpmiCase{"entry 1 ipmi \"ASFIPMI 6.123\" at 0x600\n", 1, true, 6, 12, "(Enabled)"},
        IpmiCase{"entry 1 ipmi \"ASFIPMI 6.12\" at 0x600\n", 0x10, true, 6, 12, "(Disabled)"},
        // only the digit before the '.' counts
        IpmiCase{"entry 1 ipmi \"ASFIPMI 10.5\" at 0x600\n", 3, true, 0, 5, "(Enabled)"},
        // all 16 bytes, no terminator, at an odd offset
        IpmiCase{"entry 1 ipmi \"ASFIPMI v1.23456\" at 0x600 text-at 0x21\n", 1, true, 1, 23,
                 "(Enabled)"},
        IpmiCase{"entry 1 ipmi \"ASFIPMI 6\" at 0x600\n", 1, false, 0, 0, ""},
        IpmiCase{"entry 1 ipmi \"IPMI 6.12\" at 0x600\n", 1, false, 0, 0, ""},
        // a wrong header byte: the image gives nothing
        IpmiCase{"entry 1 ipmi \"ASFIPMI 6.12\" at 0x600\nraw 0x603 04\n", 1, false, 0, 0, ""},
        // an IPMI image with another type code is not looked at
        IpmiCase{"entry 1 ipmi \"ASFIPMI 6.12\" at 0x600 type 4\n", 1, false, 0, 0, ""}));

// ---- UMP ---------------------------------------------------------------------------------

struct UmpCase {
  const char *text;
  uint32_t asf_status;
  bool found;
  uint32_t major, minor;
  const char *err;
};

class UmpTest : public InventoryTest, public testing::WithParamInterface<UmpCase> {};

TEST_P(UmpTest, FromTheAsfTable) {
  const UmpCase &c = GetParam();
  // kUmpChip's ASIC family is 5, a UMP family, so the version comes from the description text in
  // the ASF table.
  nvfake::Install(kEeprom + "bootcode 2.6\n", nvfake::kUmpChip);
  nvfake::state.cfg1 = 0x80000000; // serial EEPROM interface
  nvfake::state.ump_text = c.text;
  nvfake::state.asf_status = c.asf_status;
  // The UMP fields start at 9, so the checks show that the inventory overwrites them: the build
  // field always ends at 0, and a failure leaves 0 and 0.
  Entry().installed[FW_UMP][0] = Entry().installed[FW_UMP][1] = Entry().installed[FW_UMP][2] = 9;
  const nvfake::Captured out = nvfake::Capture(
      [&] { EXPECT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 0); });
  EXPECT_EQ((Entry().flags & NIC_HAS_UMP) != 0, c.found);
  EXPECT_EQ(Entry().installed[FW_UMP][0], c.major);
  EXPECT_EQ(Entry().installed[FW_UMP][1], c.minor);
  EXPECT_EQ(Entry().installed[FW_UMP][2], 0u);
  // Failures are reported only as debug text on stderr; the console gets nothing.
  EXPECT_EQ(out.err, c.err);
  EXPECT_EQ(out.out, "");

  uint32_t major = 77, minor = 77, found = 77;
  // GetAsfFwVersion returns 0 and sets found to 1 when the text parses; otherwise it returns 2 and
  // leaves found as it was passed.
  EXPECT_EQ(GetAsfFwVersion(nvfake::TheRun(), nvfake::adapter.lib, major, minor, found),
            c.found ? 0 : 2);
  EXPECT_EQ(found, c.found ? 1u : 77u);
}

// The major is the one character before '.', the minor every digit after it: A10.02 gives 0 and 2,
// .1234 gives 0 and 1234, and an overlong minor stops at UINT32_MAX; 1.02 is refused with the
// decimal at 1, and ABCDEF, which has none, with -1.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, UmpTest,
    testing::Values(
        UmpCase{"A1.02", 0, true, 1, 2, ""}, UmpCase{"A10.02", 0, true, 0, 2, ""},
        UmpCase{"UMP 2.15", 0, true, 2, 15, ""}, UmpCase{".1234", 0, true, 0, 1234, ""},
        UmpCase{"1.99999999999999", 0, true, 1, UINT32_MAX, ""},
        UmpCase{"1.02", 0, false, 0, 0,
                "pNic_asf->firmware_ver_desc failed .. length = 4 , decimal location = 1\n"},
        UmpCase{"ABCDEF", 0, false, 0, 0,
                "pNic_asf->firmware_ver_desc failed .. length = 6 , decimal location = -1\n"},
        UmpCase{"A1.02", 31, false, 0, 0, "ZorviGetASFTable() failed 31\n"}));

TEST_F(InventoryTest, NoUmpLookupOnOtherChips) {
  // kEepromChip's ASIC family is 1, not a UMP family: no ASF call is made, yet the UMP major is
  // still cleared to 0.
  nvfake::Install(kEeprom + "bootcode 2.6\n", nvfake::kEepromChip);
  nvfake::state.ump_text = "A1.02";
  Entry().installed[FW_UMP][0] = 9;
  ASSERT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 0);
  EXPECT_EQ(Entry().installed[FW_UMP][0], 0u);
  EXPECT_EQ(nvfake::state.asf_calls, 0);
}

// ---- signature layout: library texts ------------------------------------------------------

struct LibraryTextCase {
  uint32_t device, subsys_device;
  const char *rom_text;
  uint32_t ncsi_kind;
  const char *ncsi_text;
  uint32_t fwinfo_status;
  Triple rom;
  bool ncsi;
  Triple ncsi_version;
};

class LibraryTextTest : public InventoryTest,
                        public testing::WithParamInterface<LibraryTextCase> {};

TEST_P(LibraryTextTest, RomTextAndNcsi) {
  const LibraryTextCase &c = GetParam();
  // A signature-layout image whose option ROM holds 1.2.3; the device ids decide whether the
  // library's ROM text replaces it.
  nvfake::Install(kEeprom + "bootcode 2.5\nentry 0 oprom 1.2.3 at 0x400\n", nvfake::kEepromChip,
                  c.device, c.subsys_device);
  nvfake::state.rom_text = c.rom_text;
  nvfake::state.ncsi_kind = c.ncsi_kind;
  nvfake::state.ncsi_text = c.ncsi_text;
  nvfake::state.fwinfo_status = c.fwinfo_status;
  ASSERT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 0);
  // The legacy firmware information is asked for exactly once in every case.
  EXPECT_EQ(nvfake::state.fwinfo_calls, 1);
  EXPECT_EQ(Rom(Entry()), c.rom);
  EXPECT_EQ((Entry().flags & NIC_HAS_NCSI) != 0, c.ncsi);
  EXPECT_EQ((Triple{Entry().installed[FW_NCSI][0], Entry().installed[FW_NCSI][1],
                    Entry().installed[FW_NCSI][2]}),
            c.ncsi_version);
  // The signature-layout ROM sets NIC_HAS_PXE whatever the library texts hold.
  EXPECT_NE(Entry().flags & NIC_HAS_PXE, 0u);
}

// The ROM text replaces 1.2.3 only for device 0x7A05 with subsystem 0x0E01, or 0x0E03 with a
// leading 'v'; subsystem 0x0E04, device 0x7A01 or the two-number 7.8 keep it. NCSI is set only for
// kind 0x20 with three numbers, with or without an NCSI prefix.
INSTANTIATE_TEST_SUITE_P(
    Texts, LibraryTextTest,
    testing::Values(
        LibraryTextCase{0x7A05, 0x0E01, "7.8.9", 0, "", 0, {7, 8, 9}, false, {0, 0, 0}},
        LibraryTextCase{0x7A05, 0x0E03, "v7.8.9", 0, "", 0, {7, 8, 9}, false, {0, 0, 0}},
        LibraryTextCase{0x7A05, 0x0E04, "7.8.9", 0, "", 0, {1, 2, 3}, false, {0, 0, 0}},
        LibraryTextCase{0x7A01, 0x0E01, "7.8.9", 0, "", 0, {1, 2, 3}, false, {0, 0, 0}},
        LibraryTextCase{0x7A05, 0x0E02, "7.8", 0, "", 0, {1, 2, 3}, false, {0, 0, 0}},
        LibraryTextCase{0x7A01, 0x0A11, "", 0x20, "2.1.5", 0, {1, 2, 3}, true, {2, 1, 5}},
        LibraryTextCase{0x7A01, 0x0A11, "", 0x20, "NCSI2.1.5", 0, {1, 2, 3}, true, {2, 1, 5}},
        LibraryTextCase{0x7A01, 0x0A11, "", 0x21, "2.1.5", 0, {1, 2, 3}, false, {0, 0, 0}},
        LibraryTextCase{0x7A01, 0x0A11, "", 0x20, "2.1", 0, {1, 2, 3}, false, {0, 0, 0}},
        // a failed query still succeeds, with no NCSI version
        LibraryTextCase{0x7A05, 0x0E01, "7.8.9", 0x20, "2.1.5", 31, {1, 2, 3}, false, {0, 0, 0}}));

// ---- failures ------------------------------------------------------------------------------

struct FailureCase {
  const char *name;
  const char *description;
  int64_t fail_at;     // a firmware read covering this byte fails
  int fail_number;     // or the n-th firmware read fails
  uint32_t asf_status; // or the ASF table
  // What ReadLegacyFwVersions must return; it is 4 in every case below.
  int result;
  const char *out; // console (and log)
  const char *err; // debug
  const char *log; // log only, before the console line
};

class FailureTest : public InventoryTest, public testing::WithParamInterface<FailureCase> {};

// Each case fails one thing: a byte, a read number or the ASF status. The log must hold the
// log-only text followed by the console text, since console lines are written to the log as well.
TEST_P(FailureTest, ReportedInItsPlace) {
  const FailureCase &c = GetParam();
  nvfake::Install(kEeprom + c.description, nvfake::kEepromChip);
  // The value -1 disables the byte trigger, because no read offset lies below 0.
  nvfake::state.fail_read_at = c.fail_at;
  // The value 0 matches no read, since the count is at least 1 once a read is recorded.
  nvfake::state.fail_read_number = c.fail_number;
  nvfake::state.asf_status = c.asf_status;
  const nvfake::Captured out = nvfake::Capture([&] {
    EXPECT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), c.result);
  });
  EXPECT_EQ(out.out, c.out);
  EXPECT_EQ(out.err, c.err);
  EXPECT_EQ(out.log, std::string(c.log) + c.out);
  for (const nvfake::Read &read : nvfake::state.reads) {
    // The one-word read allowed at 2048 is the size probe made at the end of the 2K memory; every
    // other read must start inside it.
    EXPECT_LT(read.offset, 2048u + (read.words == 1 ? 1 : 0)) << "read past the memory";
  }
}

// Typed layout: an iSCSI ROM at 0x400 and an IPMI image at 0x600.
const char *const kTyped =
    "bootcode 2.6\nentry 0 iscsi 2.1.9 at 0x400\nentry 1 ipmi \"ASFIPMI 6.12\" at 0x600\n";
// Signature layout: one option ROM at 0x400.
const char *const kSignature = "bootcode 2.5\nentry 0 oprom 7.1.3 at 0x400\n";
// Debug text of a firmware read failing with the fake's kFailStatus, 31.
#define FAILED31 "ZorviReadFirmware() failed 31\r\n"
// A refused read prints as status 4294967295, all 32 bits set.
#define INVENTORY_READ_REFUSED "ZorviReadFirmware() failed 4294967295\r\n"
#define NVRAM "Failed to read NVRAM!\r\n"

// The failing bytes match CostTest's reads: 0x408 is the version pointer, 0x44C the version word
// for pointer 0x30 (0x400 + 0x30 + 28), 0x420 and 0x424 the signature words, and 0x600 and 0x620
// the management header and text, whose failures go to the log rather than to debug output. In the
// cases past the end, 0xFFFFFFF8 plus 16 words wraps past 2^32, and raw FF FF at 0x408 makes the
// pointer 0xFFFF, so 0x400 + 0xFFFF + 28 lies far past 2048.
INSTANTIATE_TEST_SUITE_P(
    Places, FailureTest,
    testing::Values(
        FailureCase{"TypedPointer", kTyped, 0x408, 0, 0, 4, NVRAM, FAILED31, ""},
        FailureCase{"TypedVersion", kTyped, 0x44C, 0, 0, 4, NVRAM, FAILED31, ""},
        FailureCase{"TypedSignature", kTyped, 0x420, 0, 0, 4, "Failed to read NVRAM2!\r\n",
                    FAILED31, ""},
        FailureCase{"TypedSignatureMore", kTyped, 0x424, 0, 0, 4, NVRAM, FAILED31, ""},
        FailureCase{"TypedSignatureEnd", kTyped, 0x428, 0, 0, 4, NVRAM, FAILED31, ""},
        FailureCase{"ManagementHeader", kTyped, 0x600, 0, 0, 4, NVRAM, "", FAILED31},
        FailureCase{"ManagementText", kTyped, 0x620, 0, 0, 4, NVRAM, "", FAILED31},
        FailureCase{"ManagementAsfTable", kTyped, -1, 0, 31, 4, "", "",
                    "ZorviGetASFTable() failed\n"},
        FailureCase{"SignatureStart", kSignature, 0x400, 0, 0, 4, NVRAM, FAILED31, ""},
        FailureCase{"SignatureVersion", kSignature, 0x408, 0, 0, 4, NVRAM, FAILED31, ""},
        FailureCase{"MemoryInformation", "fault bad-magic\n", -1, 0, 0, 4,
                    "Bootstrap bad magic value!\r\nFailed to get NVRAM information!\r\nPlease "
                    "make sure no other applications are excersizing the same NIC.\r\n",
                    "", ""},
        // reads of the load: header, probe, boot code head; then the boot span
        FailureCase{"BootSpanHead", kSignature, -1, 4, 0, 4,
                    "Failed to get boot code information!\r\n",
                    "DirNVRAMGetBootStartandLen() ZorviReadFirmware() failed 31(Test NIC)\r\n", ""},
        FailureCase{"BootSpanTail", kSignature, 0x300, 0, 0, 4,
                    "Failed to get boot code information!\r\n",
                    "DirNVRAMGetBootStartandLen() ZorviReadFirmware() failed 31(Test NIC)\r\n", ""},
        // entries and fields pointing past the 2 KB memory: refused unread
        FailureCase{"TypedEntryPastEnd", "bootcode 2.6\nentry 0 blank at 0x4000 words 16\n", -1, 0,
                    0, 4, NVRAM, INVENTORY_READ_REFUSED, ""},
        FailureCase{"TypedEntryAtEnd", "bootcode 2.6\nentry 0 blank at 0x7F8 words 16\n", -1, 0, 0,
                    4, NVRAM, INVENTORY_READ_REFUSED, ""},
        FailureCase{"TypedEntryWraps", "bootcode 2.6\nentry 0 blank at 0xFFFFFFF8 words 16\n", -1,
                    0, 0, 4, NVRAM, INVENTORY_READ_REFUSED, ""},
        FailureCase{"PointerPastEnd", "bootcode 2.6\nentry 0 pxe 1.2.3 at 0x400\nraw 0x408 FF FF\n",
                    -1, 0, 0, 4, NVRAM, INVENTORY_READ_REFUSED, ""},
        FailureCase{"SignaturePastEnd",
                    "bootcode 2.6\nentry 0 blank at 0x7E0 words 8\nraw 0x7E8 00 00\n", -1, 0, 0, 4,
                    "Failed to read NVRAM2!\r\n", INVENTORY_READ_REFUSED, ""},
        FailureCase{"ManagementPastEnd", "bootcode 2.6\nentry 0 blank at 0x4000 words 4 type 3\n",
                    -1, 0, 0, 4, NVRAM, "", INVENTORY_READ_REFUSED},
        FailureCase{"ManagementTextPastEnd",
                    "bootcode 2.6\nentry 1 ipmi \"ASFIPMI 6.12\" at 0x600\nraw 0x60A FF F0\n", -1,
                    0, 0, 4, NVRAM, "", INVENTORY_READ_REFUSED},
        FailureCase{"SignatureEntryPastEnd", "bootcode 2.5\nentry 0 blank at 0x4000 words 4\n", -1,
                    0, 0, 4, NVRAM, INVENTORY_READ_REFUSED, ""}),
    [](const testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.name); });

// The failure hits the IPMI text after the iSCSI ROM has been read: its version and flag stay, and
// NIC_HAS_IPMI is never set.
TEST_F(InventoryTest, FieldsFilledBeforeAFailureStay) {
  nvfake::Install(kEeprom + kTyped, nvfake::kEepromChip);
  nvfake::state.fail_read_at = 0x620;
  nvfake::Capture(
      [&] { EXPECT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 4); });
  EXPECT_EQ(Rom(Entry()), (Triple{2, 1, 9}));
  EXPECT_EQ(Entry().flags, NIC_HAS_BOOTCODE | NIC_HAS_ISCSI_BOOT);
}

// ---- what it costs ------------------------------------------------------------------------

struct CostCase {
  const char *name;
  const char *description;
  std::vector<nvfake::Read> reads;       // first inventory
  std::vector<nvfake::Read> again_reads; // second inventory of the same adapter
  int asf_calls, fwinfo_calls;
};

class CostTest : public InventoryTest, public testing::WithParamInterface<CostCase> {};

// The first inventory of an adapter makes the load reads (header, size probe, boot code head and
// its text), then the boot span and the reads of each image; a second inventory of the same
// adapter repeats everything but the load, and the reads must match in order and in size.
TEST_P(CostTest, HeaderOnceAndOnlyTheWordsNeeded) {
  const CostCase &c = GetParam();
  nvfake::Install(kEeprom + c.description, nvfake::kEepromChip);
  ASSERT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 0);
  // An ASSERT inside the lambda returns only from the lambda: a count mismatch skips the element
  // checks, but the test goes on.
  const auto check = [](const std::vector<nvfake::Read> &expected, std::size_t from) {
    ASSERT_EQ(nvfake::state.reads.size() - from, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(nvfake::state.reads[from + i].offset, expected[i].offset) << i;
      EXPECT_EQ(nvfake::state.reads[from + i].words, expected[i].words) << i;
    }
  };
  check(c.reads, 0);
  // The typed image's IPMI entry costs one ASF table call; the signature layout costs one legacy
  // firmware information call instead.
  EXPECT_EQ(nvfake::state.asf_calls, c.asf_calls);
  EXPECT_EQ(nvfake::state.fwinfo_calls, c.fwinfo_calls);
  // Where the second inventory's reads begin in the shared record.
  const std::size_t first = nvfake::state.reads.size();
  ASSERT_EQ(ReadLegacyFwVersions(nvfake::TheRun(), nvfake::adapter.lib, Entry()), 0);
  check(c.again_reads, first);
}

// load: header, size probe, boot code head (and its text); boot span: head, tail
INSTANTIATE_TEST_SUITE_P(
    Layouts, CostTest,
    testing::Values(
        // 12 reads, then 8 with the header cached
        CostCase{"Typed",
                 "bootcode 2.6\nbootcode-text \"BC 2.6\"\nentry 0 pxe 5.4.3 at 0x400\n"
                 "entry 1 ipmi \"ASFIPMI 6.12\" at 0x600\n",
                 {{0, 128},
                  {2048, 1},
                  {0x200, 3},
                  {0x210, 4},
                  {0, 5},
                  {0x300, 2},
                  {0x408, 1},
                  {0x44C, 1},
                  {0x420, 1},
                  {0x424, 1},
                  {0x600, 3},
                  {0x620, 4}},
                 {{0, 5},
                  {0x300, 2},
                  {0x408, 1},
                  {0x44C, 1},
                  {0x420, 1},
                  {0x424, 1},
                  {0x600, 3},
                  {0x620, 4}},
                 1,
                 0},
        // 7 reads, then 4
        CostCase{"Signature",
                 kSignature,
                 {{0, 128}, {2048, 1}, {0x200, 3}, {0, 5}, {0x300, 2}, {0x400, 1}, {0x408, 1}},
                 {{0, 5}, {0x300, 2}, {0x400, 1}, {0x408, 1}},
                 0,
                 1}),
    [](const testing::TestParamInfo<CostCase> &param) { return std::string(param.param.name); });

} // namespace
