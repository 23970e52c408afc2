/*
 * Tests the upgrade selection code: version ordering by CompareVersions, the rules the component
 * table keeps, and the change texts and iSCSI warning from DescribeChange. The description tests
 * use WorkdirTest, so each has its own run, log and console capture. Each description case builds
 * a fresh NicEntry and UpgradeSelection from fixed installed and image versions and compares the
 * text written into a zeroed buffer.
 */
#include "upgrade/selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "run/run_flags.h"
#include "test_entries.h"
#include "test_workdir.h"
#include "upgrade/components.h"
#include "upgrade/descriptions.h"

namespace {

// `order` is 1 when the package is newer, 0 when equal and -1 when older, over only the first
// `parts` parts; with 2 parts, {5,1,7} against {5,1,9} is 0 because the third part is not read.
struct CompareCase {
  uint32_t installed[3], package[3], parts;
  int order;
};

TEST(VersionCompareTest, FromMajorDownUnsignedOnTheGivenParts) {
  const CompareCase cases[] = {
      {{1, 2, 3}, {1, 2, 4}, 3, 1},
      {{1, 2, 3}, {1, 2, 3}, 3, 0},
      {{1, 3, 0}, {1, 2, 9}, 3, -1},
      {{2, 0, 0}, {1, 99, 99}, 3, -1},
      // two parts: the build does not count
      {{5, 1, 7}, {5, 1, 9}, 2, 0},
      {{5, 1, 7}, {5, 2, 0}, 2, 1},
      // unsigned: a number past 2^31 is large, not negative
      {{1, 0, 0}, {0x80000000u, 0, 0}, 3, 1},
      {{0xFFFFFFFFu, 0, 0}, {1, 0, 0}, 2, -1},
  };
  for (const CompareCase &c : cases) {
    EXPECT_EQ(CompareVersions(c.installed, c.package, c.parts), c.order)
        << c.installed[0] << "." << c.installed[1] << "." << c.installed[2];
  }
}

TEST(ComponentTableTest, EveryMemberHasItsTextsAndBitsOfItsOwn) {
  std::set<uint32_t> bits;
  std::set<uint32_t> codes;
  for (const Component &c : Components()) {
    EXPECT_TRUE(c.display && c.found_word && c.lookup_word && c.heading && c.folder) << c.name;
    EXPECT_TRUE(c.code == FW_BOOTCODE || c.examining_word != nullptr) << c.name;
    EXPECT_TRUE(c.catalogue_version && c.catalogue_file) << c.name;
    EXPECT_EQ(std::string(c.folder).back(), '/') << c.name;
    for (uint32_t bit : {c.sel_bit, c.upg_bit, c.force_bit}) {
      // A power of two cleared of its lowest bit is zero, e.g. 0b100 & 0b011 = 0, while 0b110 &
      // 0b101 = 0b100 fails.
      EXPECT_EQ(bit & (bit - 1), 0u) << c.name; // one bit
      // One set across all members and all three kinds, so a selection, upgrade or force bit may
      // not repeat anywhere in the table.
      EXPECT_TRUE(bits.insert(bit).second) << c.name;
    }
    EXPECT_TRUE(codes.insert(c.code).second) << c.name;
    EXPECT_LE(c.selected_parts, 3u);
    EXPECT_LE(c.legacy_parts, c.selected_parts) << c.name;
    EXPECT_LE(c.multi_function_parts, c.selected_parts) << c.name;
    EXPECT_LE(c.legacy_parts, c.installed_parts) << c.name;
    EXPECT_LE(c.multi_function_parts, c.installed_parts) << c.name;
  }
  // Eight members, one per row of the versions table below; a code with no member, such as
  // FW_CFG_2P5G, gets null.
  EXPECT_EQ(Components().size(), 8u);
  EXPECT_EQ(ComponentFor(FW_CFG_2P5G), nullptr);
}

struct DescriptionCase {
  FwComponent code;
  uint8_t nic_type;
  uint32_t nic_flags;
  bool selected;
  const char *text;
};

class DescriptionTest : public WorkdirTest {};

TEST_F(DescriptionTest, OneTextPerComponentAndAgentKind) {
  const DescriptionCase cases[] = {
      {FW_BOOTCODE, NIC_TYPE_LEGACY, 0, true, "Boot Code 5.1 to 5.2"},
      {FW_BOOTCODE, NIC_TYPE_MF4, 0, true, "Boot Code 5.1.7 to 5.2.8"},
      {FW_BOOTCODE, NIC_TYPE_MF5, 0, false, ""},
      {FW_PXE, NIC_TYPE_MF4, NIC_HAS_PXE, true, "PXE 7.0.8 to 7.0.9"},
      {FW_PXE, NIC_TYPE_MF4, NIC_HAS_CLP, true, "CLP 7.0.8 to PXE 7.0.9"},
      {FW_PXE, NIC_TYPE_MF4, NIC_HAS_ISCSI_BOOT, true, "iSCSI 7.0.8 to PXE 7.0.9"},
      // a later rule replaces an earlier one
      {FW_PXE, NIC_TYPE_MF4, NIC_HAS_ISCSI_BOOT | NIC_HAS_PXE, true, "PXE 7.0.8 to 7.0.9"},
      {FW_PXE, NIC_TYPE_MF4, NIC_HAS_PXE, false, ""},
      {FW_CLP, NIC_TYPE_MF4, NIC_HAS_PXE, true, "PXE 7.0.8 to CLP 4.1.2"},
      {FW_CLP, NIC_TYPE_MF4, NIC_HAS_CLP, true, "CLP 7.0.8 to 4.1.2"},
      {FW_CLP, NIC_TYPE_MF4, NIC_HAS_ISCSI_BOOT, true, "iSCSI 7.0.8 to CLP 4.1.2"},
      {FW_ISCSI_BOOT, NIC_TYPE_MF4, NIC_HAS_ISCSI_BOOT, true, "iSCSI 7.0.8 to 3.4.1"},
      {FW_ISCSI_BOOT, NIC_TYPE_MF4, NIC_HAS_PXE, true, "PXE 7.0.8 to iSCSI 3.4.1"},
      {FW_ISCSI_BOOT, NIC_TYPE_MF4, NIC_HAS_CLP, true, "CLP 7.0.8 to iSCSI 3.4.1"},
      {FW_IPMI, NIC_TYPE_LEGACY, 0, true, "IPMI 6.12 to 6.14"},
      {FW_UMP, NIC_TYPE_LEGACY, 0, true, "UMP 1.10 to 1.3"},
      {FW_UMP, NIC_TYPE_MF5, 0, true, "UMP 1.10.2 to 1.3.4"},
      // the generic components are described whether or not chosen
      {FW_NCSI, NIC_TYPE_MF5, 0, false, "NCSI 1.2.0 to 1.2.4"},
      {FW_ISCSI, NIC_TYPE_MF4, 0, true, "iSCSI 3.2.8 to 3.4.1"},
  };
  for (const DescriptionCase &c : cases) {
    NicEntry entry{};
    entry.nic_type = c.nic_type;
    entry.flags = c.nic_flags;
    SetInstalled(entry, FW_BOOTCODE, {5, 1, 7});
    // PXE, CLP and iSCSI boot all read their installed version from this one slot, which is why
    // each expected text starts from 7.0.8.
    SetInstalled(entry, kOptionRomSlot, {7, 0, 8});
    // Only two parts are given; the third stays 0 from the zeroed entry, and the legacy text shows
    // just 6.12.
    SetInstalled(entry, FW_IPMI, {6, 12});
    SetInstalled(entry, FW_UMP, {1, 10, 2});
    SetInstalled(entry, FW_NCSI, {1, 2, 0});
    SetInstalled(entry, FW_ISCSI, {3, 2, 8});
    UpgradeSelection selection{};
    const Component &component = *ComponentFor(c.code);
    // An unselected boot code or PXE gives an empty text, while NCSI is described even with no bit
    // set.
    selection.sel_flags = c.selected ? component.sel_bit : 0;
    // In table order; the boot agent's image is the separate iSCSI image's.
    const uint32_t versions[kComponentCount][3] = {{5, 2, 8}, {7, 0, 9}, {6, 14, 0}, {1, 3, 4},
                                                   {4, 1, 2}, {3, 4, 1}, {1, 2, 4},  {3, 4, 1}};
    // The copy relies on image_version having the same kComponentCount by 3 shape of uint32_t.
    std::memcpy(selection.image_version, versions, sizeof versions);
    UpgradeContext upgrade(run());
    // With the latch already set, no case prints the iSCSI removal warning to the console.
    upgrade.notice_shown = true;
    // Zeroed, so a call that writes nothing compares equal to "".
    char text[kDescriptionSize] = {};
    DescribeChange(upgrade, component, entry, selection, text);
    EXPECT_STREQ(text, c.text) << component.name << " flags " << c.nic_flags;
  }
}

TEST_F(DescriptionTest, TheIscsiRemovalWarningComesOnceAndSharesTheNoticeLatch) {
  NicEntry entry{};
  entry.nic_type = NIC_TYPE_MF4;
  entry.flags = NIC_HAS_ISCSI_BOOT;
  UpgradeSelection selection{};
  selection.sel_flags = SEL_PXE | SEL_CLP;
  const std::string warning =
      "*** WARNING *** - This will remove any iSCSI configuration from the system.\n";
  UpgradeContext upgrade(run());
  char text[kDescriptionSize] = {};
  // The CLP change prints nothing here; the PXE change on an entry with iSCSI boot prints the
  // warning once and sets the latch, so the repeated PXE call is silent.
  EXPECT_EQ(
      Console([&] { DescribeChange(upgrade, *ComponentFor(FW_CLP), entry, selection, text); }), "");
  EXPECT_EQ(
      Console([&] { DescribeChange(upgrade, *ComponentFor(FW_PXE), entry, selection, text); }),
      warning);
  EXPECT_TRUE(upgrade.notice_shown);
  EXPECT_EQ(
      Console([&] { DescribeChange(upgrade, *ComponentFor(FW_PXE), entry, selection, text); }), "");
  // With the latch set beforehand (/v, or the several-minutes notice) it never shows.
  NewRun(RUN_OPTION_V);
  UpgradeContext quiet(run());
  EXPECT_TRUE(quiet.notice_shown);
  EXPECT_EQ(Console([&] { DescribeChange(quiet, *ComponentFor(FW_PXE), entry, selection, text); }),
            "");
}

} // namespace
