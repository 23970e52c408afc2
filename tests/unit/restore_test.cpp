/*
 * Tests two restore helpers against one fixed installed adapter. DescRestore writes a one-line
 * description of going from installed firmware to a backup selection. Is_Restore_Needed compares
 * installed and backup versions, writes a warning when the backup is not newer, and answers
 * according to the run's mode flags. Installed builds the adapter with boot code 3.20, option ROM
 * 7.1.3 and IPMI 6.12. Backup varies only the boot code minor, the ROM build and the IPMI minor,
 * so each case differs from the adapter in one or two numbers. WorkdirTest supplies the run, the
 * console capture and the log text.
 */
#include "upgrade/restore.h"

#include <gtest/gtest.h>

#include <string>

#include "run/run_flags.h"
#include "test_entries.h"
#include "test_workdir.h"

namespace {

// The caller's flags add option ROM or IPMI kind bits to the always-present NIC_HAS_BOOTCODE.
NicEntry Installed(uint32_t flags) {
  NicEntry entry{};
  entry.nic_type = NIC_TYPE_LEGACY;
  entry.flags = NIC_HAS_BOOTCODE | flags;
  SetInstalled(entry, FW_BOOTCODE, {3, 20});
  SetInstalled(entry, kOptionRomSlot, {7, 1, 3});
  SetInstalled(entry, FW_IPMI, {6, 12});
  return entry;
}

// SEL_BOOTCODE is always held, and sel_flags adds SEL_PXE or SEL_IPMI. The ROM is stored under
// FW_PXE as 7.1.rom_build and IPMI as 6.ipmi_minor, and the defaults equal the installed versions.
UpgradeSelection Backup(uint32_t minor, uint32_t sel_flags, uint32_t rom_build = 3,
                        uint32_t ipmi_minor = 12) {
  UpgradeSelection s{};
  s.sel_flags = SEL_BOOTCODE | sel_flags;
  s.image_version[FW_BOOTCODE][0] = 3, s.image_version[FW_BOOTCODE][1] = minor;
  s.image_version[FW_PXE][0] = 7, s.image_version[FW_PXE][1] = 1,
  s.image_version[FW_PXE][2] = rom_build;
  s.image_version[FW_IPMI][0] = 6, s.image_version[FW_IPMI][1] = ipmi_minor;
  return s;
}

struct DescCase {
  uint32_t installed, held;
  const char *text;
};

// Each case is held against a backup of boot code 3.26. When the installed ROM kind matches the
// held one, the backup's label is dropped; otherwise it reads "iSCSI 7.1.3 to PXE 7.1.3", and with
// no kind bit the installed part is empty. With no ROM or IPMI held, only the boot code part is
// printed.
TEST(RestoreDescriptionTest, FirstMatchingRow) {
  const DescCase cases[] = {
      {NIC_HAS_PXE, SEL_PXE, "Boot Code 3.20 to 3.26 and PXE 7.1.3 to 7.1.3"},
      {NIC_HAS_ISCSI_BOOT, SEL_PXE, "Boot Code 3.20 to 3.26 and iSCSI 7.1.3 to PXE 7.1.3"},
      {NIC_HAS_CLP, SEL_PXE, "Boot Code 3.20 to 3.26 and CLP 7.1.3 to PXE 7.1.3"},
      {0, SEL_PXE, "Boot Code 3.20 to 3.26 and to PXE 7.1.3"},
      // an option ROM describes the backup alone
      {NIC_HAS_IPMI | NIC_HAS_PXE, SEL_PXE | SEL_IPMI,
       "Boot Code 3.20 to 3.26 and PXE 7.1.3 to 7.1.3"},
      {NIC_HAS_IPMI, SEL_IPMI, "Boot Code 3.20 to 3.26 and IPMI 6.12 to 6.12"},
      {0, SEL_IPMI, "Boot Code 3.20 to 3.26 and to IPMI 6.12"},
      {NIC_HAS_PXE, 0, "Boot Code 3.20 to 3.26"},
  };
  for (const DescCase &c : cases) {
    char text[80] = {};
    DescRestore(Installed(c.installed), Backup(26, c.held), text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

struct NeedCase {
  const char *label;
  UpgradeSelection backup;
  const char *warning; // "" when newer
};

class RestoreQuestionTest : public WorkdirTest {};

// Boot code decides first: 26 over 20 is newer, and 19 is older even with a newer ROM. With equal
// boot code, a newer held ROM or IPMI makes the backup newer. An older ROM alone is "same", while
// an older ROM and an older IPMI together are "older".
TEST_F(RestoreQuestionTest, NewerSameOrOlderAndTheAnswerByRunMode) {
  const std::string same =
      "*** WARNING *** - Installed firmware is the same version as selected firmware.\n";
  const std::string older =
      "*** WARNING *** - Installed firmware is more recent than selected firmware.\n";
  const NeedCase cases[] = {
      {"newer boot code", Backup(26, 0), ""},
      {"same boot code, newer ROM", Backup(20, SEL_PXE, 4), ""},
      {"same boot code, newer IPMI", Backup(20, SEL_IPMI, 3, 13), ""},
      {"same boot code only", Backup(20, 0), same.c_str()},
      // a missing IPMI counts as same
      {"same boot code, older ROM", Backup(20, SEL_PXE, 2), same.c_str()},
      {"same boot code, older ROM and IPMI", Backup(20, SEL_PXE | SEL_IPMI, 2, 11), older.c_str()},
      {"older boot code, newer ROM", Backup(19, SEL_PXE, 9), older.c_str()},
  };
  // Each mode gives the expected answer for a newer backup and for one that is not newer. Only
  // RUN_FORCE turns a not-newer backup into yes.
  struct Mode {
    uint32_t flags;
    Answer newer, not_newer;
  };
  const Mode modes[] = {
      {RUN_SILENT, ANS_YES, ANS_NO},
      {RUN_SILENT | RUN_FORCE, ANS_YES, ANS_YES},
      {RUN_ASSUME_YES, ANS_YES, ANS_NO},
  };
  // The adapter has both PXE and IPMI installed, so both the ROM and the IPMI comparisons can
  // apply.
  const NicEntry entry = Installed(NIC_HAS_PXE | NIC_HAS_IPMI);
  for (const NeedCase &c : cases) {
    for (const Mode &mode : modes) {
      // Every case-and-mode pair starts a new run carrying that mode's flags.
      NewRun(mode.flags);
      // No mode expects ANS_CONTINUE, so a call that left it unchanged would fail the check.
      Answer answer = ANS_CONTINUE;
      const std::string console =
          Console([&] { answer = Is_Restore_Needed(run(), entry, c.backup); });
      // An empty warning marks the cases where the backup is newer.
      const bool newer = std::string(c.warning).empty();
      EXPECT_EQ(answer, newer ? mode.newer : mode.not_newer) << c.label << " " << mode.flags;
      // silent runs print nothing; /y prints the warning
      EXPECT_EQ(console, (mode.flags & RUN_SILENT) != 0 ? "" : c.warning) << c.label;
      // Every mode must log the warning. In newer cases find("") returns 0, so this check passes
      // trivially.
      EXPECT_NE(LogText().find(c.warning), std::string::npos) << c.label;
    }
  }
}

} // namespace
