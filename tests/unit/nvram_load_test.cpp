// The header loader, the size probe, the flash configuration tests and the
// boot code location.
#include <gtest/gtest.h>

#include <string>

#include "nvram/nvram.h"
#include "nvram/nvram_read.h"
#include "nvram_fake.h"

namespace {

class LoadTest : public nvfake::Fixture {
protected:
  NicLibRecord &Lib() { return nvfake::adapter.lib; }
  // Counts the reads in the fake's log that start at offset 0 and span exactly 128 words.
  // Single-word probe reads and boot code reads are not counted, so the total shows how often a
  // load fetched the header rather than serving it from the cache.
  int HeaderReads() const {
    int count = 0;
    for (const nvfake::Read &read : nvfake::state.reads) {
      count += read.offset == 0 && read.words == 128 ? 1 : 0;
    }
    return count;
  }
};

// ---- size probe ---------------------------------------------------------------

struct EepromCase {
  // Text placed after "memory eeprom " in the fake's description, so "8K" builds an 8192-byte
  // part.
  const char *size;
  uint32_t expected;
  // Expected number of single-word reads at offsets 2048 to 32768. In the table it grows by one
  // per doubling of the size: 2K takes 1, 8K takes 3.
  int probe_reads;
};

class EepromSizeTest : public LoadTest, public testing::WithParamInterface<EepromCase> {};

// Each case installs a bare EEPROM of the given size on a chip without the flash configuration
// register, then checks the size, the measured flag and how many probe reads it took to find the
// wrap.
TEST_P(EepromSizeTest, WrapAroundFindsTheSize) {
  const EepromCase &c = GetParam();
  nvfake::Install(std::string("memory eeprom ") + c.size + "\n", nvfake::kEepromChip);
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  EXPECT_EQ(Lib().nvram_size, c.expected);
  // a wrap found is a measurement; none found leaves the size assumed
  EXPECT_EQ((Lib().nvram_flags & NVRAM_SIZE_MEASURED) != 0, c.expected != 65536);
  // Header reads are excluded by the word count of 1. The offset range limits the count to the
  // probe addresses used by these sizes.
  int probes = 0;
  for (const nvfake::Read &read : nvfake::state.reads) {
    probes += read.offset >= 2048 && read.offset <= 32768 && read.words == 1 ? 1 : 0;
  }
  EXPECT_EQ(probes, c.probe_reads);
  EXPECT_EQ(nvfake::state.cfg1_reads, 0); // a chip without the register is never asked
}

INSTANTIATE_TEST_SUITE_P(Sizes, EepromSizeTest,
                         testing::Values(EepromCase{"2K", 2048, 1}, EepromCase{"4K", 4096, 2},
                                         EepromCase{"8K", 8192, 3}, EepromCase{"16K", 16384, 4},
                                         EepromCase{"32K", 32768, 5},
                                         // no wrap up to 32 KB
                                         EepromCase{"64K", 65536, 5}));

struct FlashCase {
  const char *name;
  nvfake::Chip chip;
  // Value the fake returns for reads of the flash configuration register.
  uint32_t cfg1;
  // Memory line of the fake's description; the boot code image line is appended to it in the test.
  const char *memory;
  uint32_t expected;
  bool measured; // read at 242 or found by the EEPROM's wrap, not assumed
};

class FlashSizeTest : public LoadTest, public testing::WithParamInterface<FlashCase> {};

// The register value is the only thing besides the chip that differs between cases. It decides
// whether the part is read as flash or EEPROM and whether the size is assumed, read from the part,
// or measured by the wrap.
TEST_P(FlashSizeTest, RegisterDecidesTheSize) {
  const FlashCase &c = GetParam();
  nvfake::Install(std::string(c.memory) + "bootcode-image at 0x400 words 64 load 0x10000\n",
                  c.chip);
  nvfake::state.cfg1 = c.cfg1;
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  EXPECT_EQ(Lib().nvram_size, c.expected);
  EXPECT_EQ((Lib().nvram_flags & NVRAM_SIZE_MEASURED) != 0, c.measured);
}

// In this table, an EEPROM result (legacy bit with both low bits set, or bit 0 clear) is always
// measured by the wrap probe. The plain flash chip's 128K is always assumed. On the extended chip,
// 0x1000003 and 0x3000001 give a measured size, while 0x3 and 0x2000003 do not. The name lambda
// turns each case's name into the test suffix, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Configurations, FlashSizeTest,
    testing::Values(
        FlashCase{"Buffered", nvfake::kFlashChip, 0x3, "memory flash 128K\n", 131072, false},
        FlashCase{"Unbuffered", nvfake::kFlashChip, 0x1, "memory flash 128K\n", 131072, false},
        FlashCase{"LegacyModeUnbufferedBits", nvfake::kFlashChip, 0x80000001, "memory flash 128K\n",
                  131072, false},
        FlashCase{"LegacyModeIsEeprom", nvfake::kFlashChip, 0x80000003, "memory eeprom 2K\n", 2048,
                  true},
        FlashCase{"NoFlashBits", nvfake::kFlashChip, 0x2, "memory eeprom 4K\n", 4096, true},
        FlashCase{"ExtendedUnbufferedSmall", nvfake::kExtendedChip, 0x3, "memory flash 64K\n",
                  65536, false},
        FlashCase{"ExtendedStored1000003", nvfake::kExtendedChip, 0x1000003, "memory flash 256K\n",
                  262144, true},
        FlashCase{"ExtendedStored3000001", nvfake::kExtendedChip, 0x3000001, "memory flash 512K\n",
                  524288, true},
        FlashCase{"ExtendedBuffered", nvfake::kExtendedChip, 0x2000003, "memory flash 128K\n",
                  131072, false},
        FlashCase{"ExtendedLegacyMode", nvfake::kExtendedChip, 0x80000003, "memory eeprom 8K\n",
                  8192, true}),
    [](const testing::TestParamInfo<FlashCase> &param) { return std::string(param.param.name); });

// A stored size of 0 on the extended chip fails the load with return 0. The header cache tag is
// still NVRAM_CACHE_VALID, and the header was read only once.
TEST_F(LoadTest, StoredSizeZeroFailsButKeepsTheHeader) {
  nvfake::Install("memory flash 128K\nstored-size 0\n", nvfake::kExtendedChip);
  nvfake::state.cfg1 = 0x1000003;
  // Capture runs the lambda and returns what it printed, split into out, err and log.
  const nvfake::Captured c =
      nvfake::Capture([] { EXPECT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 0); });
  EXPECT_EQ(c.out, "Failed to get NVRAM size!\r\n");
  EXPECT_EQ(Lib().nvram_cache_tag, NVRAM_CACHE_VALID);
  EXPECT_EQ(HeaderReads(), 1);
}

// Register reads in the order of a buffered, not extended flash load:
// 1 legacy test, 2 buffered, 3 unbuffered, 4 size, 5 legacy test, 6 buffered.
struct RegisterFault {
  // One-based position of the register read the fake makes fail, counted in the order given above.
  int failing_read;
  // Expected return value of LoadNvramInfo.
  int loaded;
  uint32_t size;
  const char *out;
  const char *err;
  // Whether NVRAM_BOOT_TEXT is expected after the load.
  bool text;
};

class RegisterFaultTest : public LoadTest, public testing::WithParamInterface<RegisterFault> {};

// The image puts the boot code at linear 528 in page-address form on a buffered flash part, with a
// text string. Each case fails one register read and checks the return value, the messages, the
// size and the text flag.
TEST_P(RegisterFaultTest, EachRegisterReadFailing) {
  const RegisterFault &f = GetParam();
  // linear 528 is page 2, byte 0: stored as 0x400
  nvfake::Install("memory flash 128K\nbootcode-image at 528 words 64 load 0x10000\npage-address\n"
                  "bootcode-text \"BC 5.0\"\n",
                  nvfake::kFlashChip);
  // Buffered flash on a chip without the extended configuration, matching the read order listed
  // above the struct.
  nvfake::state.cfg1 = 0x3;
  nvfake::state.fail_cfg1_number = f.failing_read;
  const nvfake::Captured c = nvfake::Capture(
      [&] { EXPECT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), f.loaded); });
  EXPECT_EQ(c.out, f.out);
  EXPECT_EQ(c.err, f.err);
  EXPECT_EQ(Lib().nvram_size, f.size);
  EXPECT_EQ((Lib().nvram_flags & NVRAM_BOOT_TEXT) != 0, f.text);
}

// Every case expects this line on stderr, whichever read fails.
#define CFG_FAILED "GetFlashCFG1() ZorviReadNicMem() failed 31(Test NIC)\r\n"
// Reads 2 to 4 happen before the size is known, so a failure there fails the load with size 0 and
// ends stdout with the size message. Reads 5 and 6 come after the size, so the load still returns
// 1 with 131072.
INSTANTIATE_TEST_SUITE_P(
    FaultPoints, RegisterFaultTest,
    testing::Values(
        // the buffered test counts a failed legacy test as "not buffered": the
        // part then probes as an EEPROM that never wraps
        RegisterFault{1, 1, 65536, "", CFG_FAILED, true},
        RegisterFault{2, 0, 0, "Failed to get NVRAM type!\r\nFailed to get NVRAM size!\r\n",
                      CFG_FAILED, false},
        RegisterFault{3, 0, 0, "Failed to get NVRAM type!\r\nFailed to get NVRAM size!\r\n",
                      CFG_FAILED, false},
        RegisterFault{4, 0, 0, "Failed to get reg 0x7014!\r\nFailed to get NVRAM size!\r\n",
                      CFG_FAILED, false},
        // after the size: without the page translation the boot code head is not found
        RegisterFault{5, 1, 131072, "", CFG_FAILED, false},
        RegisterFault{6, 1, 131072, "", CFG_FAILED "Failed to get NVRM type.\r\n", false}));

// The first probe read, at offset 2048, fails. The load returns 0, prints the read failure
// followed by the size failure, and the fake's code 31 shows on stderr.
TEST_F(LoadTest, ProbeReadFailure) {
  nvfake::Install("memory eeprom 4K\n", nvfake::kEepromChip);
  nvfake::state.fail_read_at = 2048;
  const nvfake::Captured c =
      nvfake::Capture([] { EXPECT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 0); });
  EXPECT_EQ(c.out, "Failed to read NVRAM!\r\nFailed to get NVRAM size!\r\n");
  EXPECT_EQ(c.err, "ZorviReadFirmware() failed 31\r\n");
}

// ---- header checks --------------------------------------------------------------

struct HeaderFault {
  const char *description;
  const char *out;
  const char *err;
  // A nonzero value makes the fake's diagnostic open fail with that status.
  uint32_t init_diag_status;
  // One-based number of the read to fail. 1 is the header read; 0 fails none.
  int fail_read_number;
};

class HeaderFaultTest : public LoadTest, public testing::WithParamInterface<HeaderFault> {};

// Each fault is caught during the header step. The load returns 0, leaves the cache tag at 0 so
// the next load reads again, and makes at most the single header read, so no size probe follows.
TEST_P(HeaderFaultTest, RejectedAndNotCached) {
  const HeaderFault &f = GetParam();
  nvfake::Install(std::string("memory eeprom 2K\n") + f.description, nvfake::kEepromChip);
  nvfake::state.init_diag_status = f.init_diag_status;
  nvfake::state.fail_read_number = f.fail_read_number;
  const nvfake::Captured c =
      nvfake::Capture([] { EXPECT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 0); });
  EXPECT_EQ(c.out, f.out);
  // Log and stdout must match exactly, so any stdout line missing from the log fails the case.
  EXPECT_EQ(c.log, f.out); // error lines reach the log too
  EXPECT_EQ(c.err, f.err);
  EXPECT_EQ(Lib().nvram_cache_tag, 0u);
  EXPECT_LE(nvfake::state.reads.size(), 1u);
}

// Checksums stored in the other byte order are rejected like wrong ones. The diagnostic-open
// failure prints only to stderr and makes no read at all.
INSTANTIATE_TEST_SUITE_P(
    Faults, HeaderFaultTest,
    testing::Values(
        HeaderFault{"fault bad-magic\n", "Bootstrap bad magic value!\r\n", "", 0, 0},
        HeaderFault{"fault bad-header-crc\n", "Bootstrap bad checksum!\r\n", "", 0, 0},
        HeaderFault{"fault header-crc-big-endian\n", "Bootstrap bad checksum!\r\n", "", 0, 0},
        HeaderFault{"fault bad-mfg-crc\n", "Manufactory block bad checksum!\r\n", "", 0, 0},
        HeaderFault{"fault mfg-crc-big-endian\n", "Manufactory block bad checksum!\r\n", "", 0, 0},
        // a manufacturing field changed after the checksum was made
        HeaderFault{"patch 150 03\n", "Manufactory block bad checksum!\r\n", "", 0, 0},
        HeaderFault{"", "Failed to read NVRAM!\r\n", "ZorviReadFirmware() failed 31\r\n", 0, 1},
        HeaderFault{"", "", "ZorviInitDiag() failed 5\r\n", 5, 0}));

// The second load makes no reads, and the diagnostic access is opened once. After nvram_reread is
// set, both following loads read the header, giving 3 in all, so the flag is not consumed by the
// first of them.
TEST_F(LoadTest, HeaderIsCachedUntilRereadIsAsked) {
  nvfake::Install("memory eeprom 2K\n", nvfake::kEepromChip);
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  // Snapshot of the read log after the first load, to prove the second load adds nothing.
  const std::size_t first_load = nvfake::state.reads.size();
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  EXPECT_EQ(nvfake::state.reads.size(), first_load);
  EXPECT_EQ(nvfake::state.init_diag_calls, 1);
  EXPECT_EQ(Lib().diag_open, 1u);

  Lib().nvram_reread = 1;
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  EXPECT_EQ(HeaderReads(), 3);
  EXPECT_EQ(nvfake::state.init_diag_calls, 1); // access stays open
}

TEST_F(LoadTest, RereadSeesTheNewMemory) {
  nvfake::Install("memory eeprom 2K\nbootcode 2.5\n", nvfake::kEepromChip);
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  // Builds a second image from the same description language; on failure the message goes to
  // error.
  nvimg::Built newer;
  std::string error;
  ASSERT_TRUE(
      nvimg::Build("memory eeprom 2K\nbootcode 3.1\nbootcode-text \"BC 3.1\"\n", newer, error));
  // Swaps the fake's memory under the loaded library. Only a reread should notice.
  nvfake::state.memory = newer.file;
  // With version 2.5 and no text, the cached header gives 0, as in the layout table below.
  EXPECT_EQ(ReadBootCodeVersion(nvfake::adapter.lib, nvfake::adapter.entry),
            0); // still the cached header
  Lib().nvram_reread = 1;
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  EXPECT_EQ(ReadBootCodeVersion(nvfake::adapter.lib, nvfake::adapter.entry), 1);
  // After the reread, the installed version is 3.1, taken from the new memory.
  EXPECT_EQ(nvfake::adapter.entry.installed[FW_BOOTCODE][0], 3u);
  EXPECT_EQ(nvfake::adapter.entry.installed[FW_BOOTCODE][1], 1u);
}

// ---- boot code head and layout ----------------------------------------------------

struct LayoutCase {
  const char *description;
  // Expected return of ReadBootCodeVersion for this layout.
  int typed;
  bool text;
};

class LayoutTest : public LoadTest, public testing::WithParamInterface<LayoutCase> {};

// Loads an EEPROM with the given boot code version and optional text, then checks the text flag
// and what ReadBootCodeVersion returns. It also checks that NIC_HAS_BOOTCODE is added to the entry
// flags.
TEST_P(LayoutTest, BootCodeVersionAndTextChooseTheLayout) {
  const LayoutCase &c = GetParam();
  nvfake::Install(std::string("memory eeprom 4K\n") + c.description, nvfake::kEepromChip);
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  EXPECT_EQ((Lib().nvram_flags & NVRAM_BOOT_TEXT) != 0, c.text);
  // Presetting NIC_HAS_PXE shows that the call ORs its flag in rather than replacing the flags.
  nvfake::adapter.entry.flags = NIC_HAS_PXE;
  EXPECT_EQ(ReadBootCodeVersion(nvfake::adapter.lib, nvfake::adapter.entry), c.typed);
  EXPECT_EQ(nvfake::adapter.entry.flags, NIC_HAS_PXE | NIC_HAS_BOOTCODE);
}

// Without text, versions up to 2.5 return 0 and 2.6 or later return 1. Any text that can be read
// returns 1, even with version 1.0. The raw cases overwrite the text address so that the read is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Versions, LayoutTest,
    testing::Values(
        LayoutCase{"bootcode 2.5\n", 0, false}, LayoutCase{"bootcode 2.6\n", 1, false},
        LayoutCase{"bootcode 3.0\n", 1, false}, LayoutCase{"bootcode 1.9\n", 0, false},
        LayoutCase{"bootcode 2.5\nbootcode-text \"BC 2.5.1\"\n", 1, true},
        LayoutCase{"bootcode 1.0\nbootcode-text \"x\" at 0x11\n", 1, true},
        // the text's address lies past the memory: read refused, no text
        LayoutCase{"bootcode 2.5\nbootcode-text \"x\"\nraw 0x208 00 10 F0 00\n", 0, false},
        // and below address 0
        LayoutCase{"bootcode 2.5\nbootcode-text \"x\"\nraw 0x208 00 00 00 00\n", 0, false}));

// On buffered flash, the span is reported at linear 528 rather than the stored 0x400. The length
// is the 256-byte image plus the 16 appended bytes plus 8 more, and extended is 1 because a block
// is appended.
TEST_F(LoadTest, BufferedFlashTranslatesTheBootCodePage) {
  // linear 528 is page 2, byte 0: stored as 0x400
  nvfake::Install("memory flash 128K\nbootcode-image at 528 words 64 load 0x10000\npage-address\n"
                  "bootcode-text \"BC 7.0\"\nappend 16\n",
                  nvfake::kFlashChip);
  // Buffered flash configuration, so the page translation applies.
  nvfake::state.cfg1 = 0x3;
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  EXPECT_NE(Lib().nvram_flags & NVRAM_BOOT_TEXT, 0u);
  uint32_t start = 0, length = 0, extended = 0;
  ASSERT_EQ(
      DirNVRAMGetBootStartandLen(nvfake::TheRun(), nvfake::adapter.lib, start, length, extended),
      0);
  EXPECT_EQ(start, 528u);
  EXPECT_EQ(length, 256u + 16 + 8);
  EXPECT_EQ(extended, 1u);
}

// The read at 0x200, where the boot code image starts in a default layout, fails. The load still
// returns 1 with nothing on stdout, but the text flag stays clear.
TEST_F(LoadTest, BootCodeHeadReadFailureStillLoads) {
  nvfake::Install("memory eeprom 2K\nbootcode-text \"BC\"\n", nvfake::kEepromChip);
  nvfake::state.fail_read_at = 0x200;
  const nvfake::Captured c =
      nvfake::Capture([] { EXPECT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1); });
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "ZorviReadFirmware() failed 31\r\n");
  EXPECT_EQ(Lib().nvram_flags & NVRAM_BOOT_TEXT, 0u);
}

// ---- boot code location and length ----------------------------------------------------

struct BootSpanCase {
  const char *description;
  // Expected return of DirNVRAMGetBootStartandLen; start, length and extended are checked only
  // when it is 0.
  int result;
  uint32_t start, length, extended;
  // Exact stderr text expected from the span query.
  const char *err;
};

class BootSpanTest : public LoadTest, public testing::WithParamInterface<BootSpanCase> {};

// Queries the boot code span after a normal load. Failures are reported only on stderr, and no
// read may touch offset 2048 or above, where a 2K part would wrap.
TEST_P(BootSpanTest, LocationAndLength) {
  const BootSpanCase &c = GetParam();
  nvfake::Install(std::string("memory eeprom 2K\n") + c.description, nvfake::kEepromChip);
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  // Clears the log so the offset check covers only the span query's own reads.
  nvfake::state.reads.clear();
  uint32_t start = 0, length = 0, extended = 0;
  const nvfake::Captured out = nvfake::Capture([&] {
    EXPECT_EQ(
        DirNVRAMGetBootStartandLen(nvfake::TheRun(), nvfake::adapter.lib, start, length, extended),
        c.result);
  });
  EXPECT_EQ(out.err, c.err);
  EXPECT_EQ(out.out, "");
  if (c.result == 0) {
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(extended, c.extended);
  }
  for (const nvfake::Read &read : nvfake::state.reads) {
    EXPECT_LT(read.offset, 2048u); // never a read that the wrap would answer
  }
}

// The refused cases print their code as 4294967295, the unsigned 32-bit form of -1, unlike the 31
// of a failed read.
#define BOOT_SPAN_REFUSED                                                                          \
  "DirNVRAMGetBootStartandLen() ZorviReadFirmware() failed 4294967295(Test NIC)\r\n"
// The default image sits at 0x200 with 256 bytes. An appended 32-byte block adds 40 and sets
// extended. An image of 128 words at 0x600 ends exactly at 2048. Refused spans return 4.
INSTANTIATE_TEST_SUITE_P(
    Spans, BootSpanTest,
    testing::Values(
        BootSpanCase{"", 0, 0x200, 256, 0, ""},
        BootSpanCase{"append 32\n", 0, 0x200, 256 + 40, 1, ""},
        // ends exactly at the end of the memory: no room for an appended block
        BootSpanCase{"bootcode-image at 0x600 words 128 load 0\n", 0, 0x600, 512, 0, ""},
        // runs past the end of the memory
        BootSpanCase{"bootcode-image at 0x600 words 128 load 0\nraw 8 00 00 00 81\n", 4, 0, 0, 0,
                     BOOT_SPAN_REFUSED},
        // length in words that overflows 32 bits as bytes
        BootSpanCase{"raw 8 40 00 00 00\n", 4, 0, 0, 0, BOOT_SPAN_REFUSED},
        // appended block claiming more than the memory holds
        BootSpanCase{"append 4\nraw 0x304 00 00 10 00\n", 4, 0, 0, 0, BOOT_SPAN_REFUSED}));

// Fails the first and then the second read made by the span query itself. The failing number is
// counted past the reads already logged by the load, since the log keeps growing. Both return 4
// with code 31.
TEST_F(LoadTest, BootSpanReadFailures) {
  for (int failing : {1, 2}) {
    nvfake::Install("memory eeprom 2K\nappend 8\n", nvfake::kEepromChip);
    ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
    nvfake::state.fail_read_number = static_cast<int>(nvfake::state.reads.size()) + failing;
    uint32_t start = 0, length = 0, extended = 0;
    const nvfake::Captured c = nvfake::Capture([&] {
      EXPECT_EQ(DirNVRAMGetBootStartandLen(nvfake::TheRun(), nvfake::adapter.lib, start, length,
                                           extended),
                4);
    });
    EXPECT_EQ(c.err, "DirNVRAMGetBootStartandLen() ZorviReadFirmware() failed 31(Test NIC)\r\n");
  }
}

// A failing register read during the span query returns 33, not the 4 of a failed memory read.
TEST_F(LoadTest, BootSpanRegisterFailureIs33) {
  nvfake::Install("memory flash 128K\n", nvfake::kFlashChip);
  nvfake::state.cfg1 = 0x3;
  ASSERT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 1);
  // One past the next register read: the second read of the query, which the comment names as the
  // buffered test's own.
  nvfake::state.fail_cfg1_number = nvfake::state.cfg1_reads + 2; // the buffered test's own read
  uint32_t start = 0, length = 0, extended = 0;
  EXPECT_EQ(
      DirNVRAMGetBootStartandLen(nvfake::TheRun(), nvfake::adapter.lib, start, length, extended),
      33);
}

// ---- chip families -----------------------------------------------------------------

TEST_F(LoadTest, ChipFamilies) {
  // Each row pairs a chip and revision with whether the chip has the configuration register, the
  // extended configuration and firmware of the UMP kind.
  const struct {
    nvfake::Chip chip;
    bool reg, extended, ump;
  } cases[] = {
      {{0x0FFF, 0x0000}, false, false, false}, {{0x7000, 0x4000}, false, true, false},
      {{0x1000, 0x5FFF}, true, true, true},    {{0x8000, 0x8000}, true, false, true},
      {{0x2000, 0x9123}, true, false, true},   {{0x6000, 0x6000}, true, false, false},
  };
  for (const auto &c : cases) {
    nvfake::Install("memory eeprom 2K\n", c.chip);
    // The revision is streamed in hex so a failure message identifies the row.
    EXPECT_EQ(HasFlashConfigRegister(nvfake::adapter.lib), c.reg) << std::hex << c.chip.chip_rev;
    EXPECT_EQ(HasExtendedFlashConfig(nvfake::adapter.lib), c.extended)
        << std::hex << c.chip.asic_rev;
    EXPECT_EQ(HasUmpFirmware(nvfake::adapter.lib), c.ump) << std::hex << c.chip.asic_rev;
  }
}

// On a chip without the register, the three probes succeed with 1 and report legacy mode, not
// buffered and not unbuffered, without reading the register.
TEST_F(LoadTest, FlagTestsWithoutRegister) {
  nvfake::Install("memory eeprom 2K\n", nvfake::kEepromChip);
  // Each output starts opposite to its expected value, so the test proves the probes write it.
  bool legacy = false, buffered = true, unbuffered = true;
  EXPECT_EQ(ProbeLegacyNvramMode(nvfake::TheRun(), nvfake::adapter.lib, legacy), 1);
  EXPECT_EQ(ProbeBufferedFlash(nvfake::TheRun(), nvfake::adapter.lib, buffered), 1);
  EXPECT_EQ(ProbeUnbufferedFlash(nvfake::TheRun(), nvfake::adapter.lib, unbuffered), 1);
  EXPECT_TRUE(legacy);
  EXPECT_FALSE(buffered);
  EXPECT_FALSE(unbuffered);
  EXPECT_EQ(nvfake::state.cfg1_reads, 0);
}

} // namespace
