/*
 * Tests the command-line layer and the flash command builder. SplitCommandLine is checked against
 * the Windows runtime's word rules, and QuoteArgument is checked by round trip through it.
 * BuildFlashCommand is checked for exact lines across both adapter families, forced or not, silent
 * or not, and the line it builds must split back into what FlashCommandWords returns.
 * IsCommandLineMac and BackupFileName are also covered. EntryOf and Chosen build the NIC entry and
 * selection that each case starts from.
 */
#include "upgrade/flash_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/package_catalogue.h"
#include "images/backup_names.h"
#include "platform/command_line.h"
#include "run/run.h"
#include "test_entries.h"

namespace {

struct SplitCase {
  const char *line;
  std::vector<std::string> words;
};

// The rules a Windows child reads its command line by.
TEST(CommandLineTest, SplitsAsTheWindowsRuntimeDoes) {
  // Backslashes are literal unless a quote follows. 2n backslashes before a quote give n
  // backslashes and toggle quoting, while 2n+1 give n backslashes and a literal quote. Inside
  // quotes, "" gives one literal quote. The program name only ends at a blank and keeps every
  // backslash.
  const SplitCase cases[] = {
      {R"(.\torvel a b)", {R"(.\torvel)", "a", "b"}},
      {".\\torvel  a\t\tb ", {R"(.\torvel)", "a", "b"}},
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p a\\b c\d)", {"p", R"(a\\b)", R"(c\d)"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
      {R"(p "a""b" c)", {"p", R"(a"b)", "c"}},
      {R"(p a"b c"d)", {"p", "ab cd"}},
      {R"(p "")", {"p", ""}},
      // the program's own name keeps its backslashes and ends at a blank
      {R"(C:\x\"y z)", {R"(C:\x\"y)", "z"}},
      {R"("C:\a b\t.exe" x)", {R"(C:\a b\t.exe)", "x"}},
  };
  for (const SplitCase &c : cases) {
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.words) << c.line;
  }
}

TEST(CommandLineTest, QuotedWordsComeBackUnchanged) {
  const char *words[] = {
      "plain", "C:\\Program Files\\x.bin", "a\tb",        "say \"hi\"", "end\\", "trail\\ ",
      "q\\\"", "C:\\dir with blank\\",     "two  blanks", "\"",         ""};
  // Each word is quoted, set between "p" and "next", and must split back unchanged. This includes
  // the empty word, a lone quote and trailing backslashes.
  for (const char *word : words) {
    const std::string line = "p " + platform::QuoteArgument(word) + " next";
    EXPECT_EQ(platform::SplitCommandLine(line), (std::vector<std::string>{"p", word, "next"}))
        << line;
  }
  // A word with no blank or quote comes back as it is.
  EXPECT_EQ(platform::QuoteArgument("nic_fw\\pxe\\a.rom"), "nic_fw\\pxe\\a.rom");
  // A word with a blank is wrapped in quotes, and its trailing backslash is doubled so that it
  // does not escape the closing quote.
  EXPECT_EQ(platform::QuoteArgument("C:\\a b\\"), "\"C:\\a b\\\\\"");
}

// The default device IDs are the ones the legacy cases use.
NicEntry EntryOf(uint8_t nic_type, uint16_t device_id = 0x7A01, uint16_t subsys_device = 0x0A21) {
  NicEntry entry{};
  entry.nic_type = nic_type;
  std::strcpy(entry.mac_address, "00112233AABB");
  entry.vendor_id = 0x1F2B;
  entry.device_id = device_id;
  entry.subsys_vendor_id = 0x1E5A;
  entry.subsys_device_id = subsys_device;
  return entry;
}

// Every component gets an image path, so any code can be built. FW_ISCSI and FW_ISCSI_BOOT share
// one file.
UpgradeSelection Chosen(uint32_t sel_flags) {
  UpgradeSelection selection{};
  selection.sel_flags = sel_flags;
  std::strcpy(selection.image_file[FW_BOOTCODE], "nic_fw/bootcode/bc.bin");
  std::strcpy(selection.image_file[FW_PXE], "nic_fw/pxe/pxe.rom");
  std::strcpy(selection.image_file[FW_IPMI], "nic_fw/ipmi/ipmi.bin");
  std::strcpy(selection.image_file[FW_UMP], "nic_fw/ump/ump.bin");
  std::strcpy(selection.image_file[FW_CLP], "nic_fw/clp/clp.rom");
  std::strcpy(selection.image_file[FW_ISCSI], "nic_fw/iscsi/iscsi.rom");
  std::strcpy(selection.image_file[FW_ISCSI_BOOT], "nic_fw/iscsi/iscsi.rom");
  std::strcpy(selection.image_file[FW_NCSI], "nic_fw/ncsi/ncsi.bin");
  return selection;
}

struct LineCase {
  uint8_t nic_type;
  uint16_t device_id, subsys_device;
  FwComponent code;
  uint32_t sel_flags, run_flags;
  const char *line;
};

class FlashCommandTest : public testing::Test {
protected:
  // A run with these options and its log at `log_path`.
  const ::Run &NewRun(uint32_t bits, const std::string &log_path) {
    RunOptions options;
    options.bits = bits;
    RunPaths paths;
    paths.log_path = log_path;
    // The old run is destroyed before the new one is built, so two runs never exist at once.
    run_.reset();
    run_ = std::make_unique<::Run>(options, paths, catalogue_);
    return *run_;
  }
  // Declared before run_, the catalogue is destroyed after it and so outlives every run that
  // refers to it.
  CatalogueTable catalogue_;
  std::unique_ptr<::Run> run_;
};

TEST_F(FlashCommandTest, LinesOfEveryOptionForcedOrNotSilentOrNot) {
  const char *backup = R"(C:\mlwsystem\nicfwbackup\00112233AABB.bc3.1.bin)";
  const std::string log_path = R"(C:\mlwsystem\log\Quorlin.log)";
  // -F comes either from the component's FORCE flag or from RUN_FORCE. RUN_SILENT appends ">> log"
  // followed by a blank. Type 2 keeps backslashes in the backup and log paths, while types 4 and 5
  // turn them into forward slashes. On type 5, boot code uses -mfw1 for device 0x7A24. The cfg
  // codes give cfg lines that are never redirected, even when silent.
  const LineCase cases[] = {
      // legacy adapters: torvel, backslashes kept
      {2, 0x7A01, 0x0A21, FW_BOOTCODE, FORCE_BOOTCODE, 0,
       R"(.\torvel 00112233AABB upgrade -noreset -F -bc nic_fw/bootcode/bc.bin C:\mlwsystem\nicfwbackup\00112233AABB.bc3.1.bin)"},
      {2, 0x7A01, 0x0A21, FW_PXE, 0, 0,
       R"(.\torvel 00112233AABB upgrade -noreset -mba nic_fw/pxe/pxe.rom C:\mlwsystem\nicfwbackup\00112233AABB.bc3.1.bin)"},
      {2, 0x7A01, 0x0A21, FW_IPMI, FORCE_IPMI, RUN_SILENT,
       R"(.\torvel 00112233AABB upgrade -noreset -F -ipmi nic_fw/ipmi/ipmi.bin C:\mlwsystem\nicfwbackup\00112233AABB.bc3.1.bin >> C:\mlwsystem\log\Quorlin.log )"},
      {2, 0x7A01, 0x0A21, FW_UMP, 0, RUN_SILENT | RUN_FORCE,
       R"(.\torvel 00112233AABB upgrade -noreset -F -ump nic_fw/ump/ump.bin C:\mlwsystem\nicfwbackup\00112233AABB.bc3.1.bin >> C:\mlwsystem\log\Quorlin.log )"},
      {2, 0x7A01, 0x0A21, FW_NCSI, 0, RUN_SILENT,
       R"(.\torvel 00112233AABB upgrade -noreset -mgmt nic_fw/ncsi/ncsi.bin C:\mlwsystem\nicfwbackup\00112233AABB.bc3.1.bin >> C:\mlwsystem\log\Quorlin.log )"},
      // multi-function adapters: marnel, forward slashes but for its own ".\"
      {4, 0x7A51, 0x0B51, FW_CLP, FORCE_CLP, 0,
       R"(.\marnel 00112233AABB upgrade -noreset -F -mba nic_fw/clp/clp.rom C:/mlwsystem/nicfwbackup/00112233AABB.bc3.1.bin)"},
      {4, 0x7A51, 0x0B51, FW_ISCSI_BOOT, 0, RUN_SILENT,
       R"(.\marnel 00112233AABB upgrade -noreset -mba nic_fw/iscsi/iscsi.rom C:/mlwsystem/nicfwbackup/00112233AABB.bc3.1.bin >> C:/mlwsystem/log/Quorlin.log )"},
      {4, 0x7A51, 0x0B51, FW_ISCSI, FORCE_ISCSI, RUN_SILENT,
       R"(.\marnel 00112233AABB upgrade -noreset -F -ib nic_fw/iscsi/iscsi.rom C:/mlwsystem/nicfwbackup/00112233AABB.bc3.1.bin >> C:/mlwsystem/log/Quorlin.log )"},
      {5, 0x7A60, 0x0B60, FW_NCSI, FORCE_NCSI, 0,
       R"(.\marnel 00112233AABB upgrade -noreset -F -ncsi nic_fw/ncsi/ncsi.bin C:/mlwsystem/nicfwbackup/00112233AABB.bc3.1.bin)"},
      {5, 0x7A24, 0x0B22, FW_BOOTCODE, FORCE_BOOTCODE, 0,
       R"(.\marnel 00112233AABB upgrade -noreset -F -mfw1 nic_fw/bootcode/bc.bin C:/mlwsystem/nicfwbackup/00112233AABB.bc3.1.bin)"},
      // the settings after a boot code write: always marnel, never redirected
      {4, 0x7A31, 0x0C31, FW_CFG_2P5G, 0, RUN_SILENT, R"(.\marnel 00112233AABB cfg -2p5g 1)"},
      {4, 0x7A31, 0x0D41, FW_CFG_GEN2, 0, 0, R"(.\marnel 00112233AABB cfg -gen2 1 )"},
  };
  for (const LineCase &c : cases) {
    // Each case gets a fresh run because the run flags differ from case to case.
    const ::Run &run = NewRun(c.run_flags, log_path);
    EXPECT_EQ(BuildFlashCommand(run, EntryOf(c.nic_type, c.device_id, c.subsys_device),
                                Chosen(c.sel_flags), backup, c.code),
              c.line);
  }
}

TEST_F(FlashCommandTest, PathsWithBlanksOrQuotesReachTheToolAsOneWord) {
  const ::Run &run = NewRun(RUN_SILENT, R"(C:\log dir\Quorlin.log)");
  // FORCE_PXE makes word 4 "-F", so the image is word 6, the backup is word 7 and the log is word
  // 9.
  UpgradeSelection selection = Chosen(FORCE_PXE);
  std::strcpy(selection.image_file[FW_PXE], R"(nic_fw/pxe/a "b" c.rom)");
  for (uint8_t nic_type : {uint8_t{2}, uint8_t{4}}) {
    const std::string backup = R"(C:\back up\x.bin)";
    const std::string line = BuildFlashCommand(run, EntryOf(nic_type), selection, backup, FW_PXE);
    std::vector<std::string> words =
        FlashCommandWords(run, EntryOf(nic_type), selection, backup, FW_PXE);
    EXPECT_EQ(platform::SplitCommandLine(line), words) << line;
    EXPECT_EQ(words[6], R"(nic_fw/pxe/a "b" c.rom)");
    EXPECT_EQ(words[7], nic_type == 2 ? R"(C:\back up\x.bin)" : "C:/back up/x.bin");
    EXPECT_EQ(words[9], nic_type == 2 ? R"(C:\log dir\Quorlin.log)" : "C:/log dir/Quorlin.log");
    // A silent line ends in a blank, as in the exact lines above.
    EXPECT_EQ(line.back(), ' ');
  }
}

TEST(MacForCommandLineTest, OnlyTwelveHexadecimalDigits) {
  // Exactly twelve hex digits in either case are accepted. The list below rejects empty, short,
  // long and non-hex values, a blank, a sign and a quote.
  EXPECT_TRUE(IsCommandLineMac("00112233AABB"));
  EXPECT_TRUE(IsCommandLineMac("00112233aabb"));
  for (const char *mac : {"", "00112233AAB", "00112233AABBC", "00112233AABG", "0011 233AABB",
                          "-0112233AABB", "00112233AA\"B"}) {
    EXPECT_FALSE(IsCommandLineMac(mac)) << mac;
  }
}

struct BackupCase {
  uint8_t nic_type;
  uint32_t installed;
  FwComponent code;
  bool boot_code_written;
  const char *name;
};

// A name is the MAC, ".bc" and the boot code version, then optionally one other component's
// letters and version, then ".bin". For example, on a legacy card with PXE and IPMI, writing boot
// code adds p8.3.5, while writing PXE alone skips PXE and uses i1.20. After a boot code write, the
// selected boot code version replaces the installed one.
TEST(BackupNameTest, ThreeCasesAndTheirOrders) {
  const std::string backup_folder = R"(C:\mlwsystem\nicfwbackup\)";
  const BackupCase cases[] = {
      // legacy: boot code 3.26, PXE 8.3.5, IPMI 1.20
      {2, NIC_HAS_PXE | NIC_HAS_IPMI, FW_BOOTCODE, false, "00112233AABB.bc3.26.p8.3.5.bin"},
      {2, NIC_HAS_PXE | NIC_HAS_IPMI, FW_PXE, true, "00112233AABB.bc3.28.p8.3.5.bin"},
      {2, NIC_HAS_PXE | NIC_HAS_IPMI, FW_PXE, false, "00112233AABB.bc3.26.i1.20.bin"},
      {2, NIC_HAS_UMP | NIC_HAS_IPMI, FW_IPMI, false, "00112233AABB.bc3.26.u1.10.0.bin"},
      {2, NIC_HAS_CLP | NIC_HAS_UMP, FW_BOOTCODE, false, "00112233AABB.bc3.26.c8.3.5.bin"},
      {2, NIC_HAS_ISCSI_BOOT | NIC_HAS_UMP, FW_UMP, true, "00112233AABB.bc3.28.iS8.3.5.bin"},
      // NCSI never names a legacy backup
      {2, NIC_HAS_NCSI, FW_NCSI, false, "00112233AABB.bc3.26.bin"},
      {2, 0, FW_PXE, false, "00112233AABB.bc3.26.bin"},
      // multi-function: boot code 5.0.12, PXE 6.0.2, NCSI 1.2.3
      {5, NIC_HAS_PXE | NIC_HAS_NCSI, FW_BOOTCODE, false, "00112233AABB.bc5.0.12.p6.0.2.bin"},
      {5, NIC_HAS_PXE | NIC_HAS_NCSI, FW_NCSI, false, "00112233AABB.bc5.0.12.n1.2.3.bin"},
      {5, NIC_HAS_PXE | NIC_HAS_NCSI, FW_PXE, true, "00112233AABB.bc5.1.0.n1.2.3.bin"},
      {5, NIC_HAS_NCSI, FW_BOOTCODE, false, "00112233AABB.bc5.0.12.bin"},
      {4, NIC_HAS_ISCSI | NIC_HAS_UMP, FW_BOOTCODE, false, "00112233AABB.bc5.0.12.iS3.2.8.bin"},
      {4, NIC_HAS_ISCSI | NIC_HAS_CLP, FW_ISCSI, false, "00112233AABB.bc5.0.12.iS3.2.8.bin"},
      {4, NIC_HAS_CLP | NIC_HAS_PXE, FW_CLP, false, "00112233AABB.bc5.0.12.c6.0.2.bin"},
  };
  for (const BackupCase &c : cases) {
    NicEntry entry = EntryOf(c.nic_type);
    entry.flags = c.installed;
    // Legacy boot code has two parts and multi-function boot code has three. Each family's option
    // ROM version sits in the shared slot.
    if (c.nic_type == 2) {
      SetInstalled(entry, FW_BOOTCODE, {3, 26});
      SetInstalled(entry, kOptionRomSlot, {8, 3, 5});
    } else {
      SetInstalled(entry, FW_BOOTCODE, {5, 0, 12});
      SetInstalled(entry, kOptionRomSlot, {6, 0, 2});
    }
    SetInstalled(entry, FW_IPMI, {1, 20});
    SetInstalled(entry, FW_UMP, {1, 10, 0});
    SetInstalled(entry, FW_NCSI, {1, 2, 3});
    SetInstalled(entry, FW_ISCSI, {3, 2, 8});
    UpgradeSelection selection{};
    if (c.boot_code_written) {
      selection.sel_flags = SEL_BOOTCODE | UPG_BOOTCODE;
      // The selected boot code is 3.28.0 on legacy, which the name writes as 3.28, and 5.1.0 on
      // multi-function.
      const uint32_t selected[3] = {c.nic_type == 2 ? 3u : 5u, c.nic_type == 2 ? 28u : 1u, 0};
      std::memcpy(selection.image_version[FW_BOOTCODE], selected, sizeof selected);
    }
    EXPECT_EQ(BackupFileName(backup_folder, entry, selection, c.code), backup_folder + c.name)
        << c.nic_type << " " << c.installed << " " << c.code;
  }
  // A four-character MAC is padded with blanks to twelve, and with nothing installed the legacy
  // boot code reads 0.0.
  NicEntry short_mac = EntryOf(2);
  std::strcpy(short_mac.mac_address, "0011");
  EXPECT_EQ(BackupFileName(backup_folder, short_mac, UpgradeSelection{}, FW_BOOTCODE),
            backup_folder + "0011        .bc0.0.bin");
}

} // namespace
