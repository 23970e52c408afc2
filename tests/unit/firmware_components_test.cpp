/*
 * Tests the firmware component table against every order list and accessor that reads it. Each
 * test walks Components() and checks several things: the orders (upgrade, show, report, fw-info,
 * boot agent, backup name) name only rows of the table; the columns each user reads are filled;
 * the bit values stay fixed and distinct; and each component's installed-version and selection
 * storage is its own, except the option ROM slot that the boot agents share. Conversions counts a
 * format's %s conversions. Sorted turns an order into a sorted vector so it can be compared with
 * the table's codes as a multiset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapters/firmware_components.h"
#include "test_entries.h"

namespace {

// Counts the conversions in format and fails the test on any that is not %s, so "%s v%s" gives 2.
// The scan resumes two characters past each '%', so "%%" counts as one conversion and fails the
// 's' check.
int Conversions(const char *format) {
  int count = 0;
  for (const char *at = std::strchr(format, '%'); at != nullptr; at = std::strchr(at + 2, '%')) {
    EXPECT_EQ(at[1], 's') << format;
    ++count;
  }
  return count;
}

// Copies any range of codes, whether an array or a span, into a sorted vector, so that two orders
// with the same codes in different sequences compare equal. Duplicates are kept, so an order that
// lists a code twice no longer equals the table's codes.
template <typename Codes> std::vector<uint32_t> Sorted(const Codes &codes) {
  std::vector<uint32_t> sorted(std::begin(codes), std::end(codes));
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// The three lookups must agree: ComponentFor returns the very row, not a copy, and ComponentIndex
// gives the same index whether it is given the row or its code.
TEST(FirmwareComponentsTest, EveryOrderNamesRowsOfTheTable) {
  std::vector<uint32_t> all;
  for (const Component &component : Components()) {
    all.push_back(component.code);
    EXPECT_EQ(ComponentFor(component.code), &component) << component.name;
    EXPECT_EQ(&Components()[ComponentIndex(component)], &component) << component.name;
    EXPECT_EQ(ComponentIndex(component.code), ComponentIndex(component)) << component.name;
  }
  // Every row must have a distinct code for the sorted list to match the orders below, and
  // kComponentCount must equal the number of rows.
  EXPECT_EQ(all.size(), kComponentCount);
  std::sort(all.begin(), all.end());
  // The upgrade and the short -c block take every component once.
  EXPECT_EQ(Sorted(kUpgradeOrder), all);
  EXPECT_EQ(Sorted(kShowShortOrder), all);
  // kShowOrder is only checked for membership here, not compared with the table as a set.
  for (const ShowPlace &place : kShowOrder) {
    EXPECT_NE(ComponentFor(place.code), nullptr) << place.code;
  }
  // The two cfg codes are accepted by BuildFlashCommand but have no row, so the lookup must return
  // nullptr for them.
  EXPECT_EQ(ComponentFor(FW_CFG_2P5G), nullptr);
  EXPECT_EQ(ComponentFor(FW_CFG_GEN2), nullptr);
}

TEST(FirmwareComponentsTest, EachUserFindsItsColumnsFilled) {
  // Both family lists of each backup-name order must name components that have backup letters and
  // a NIC bit.
  for (const BackupNameOrder *order :
       {&kBackupNamesOfBootCodeWrite, &kBackupNamesAfterBootCode, &kBackupNamesWithoutBootCode}) {
    for (std::span<const FwComponent> codes : {order->legacy, order->multi_function}) {
      for (const FwComponent code : codes) {
        const Component &component = *ComponentFor(code);
        EXPECT_NE(component.backup_letters, nullptr) << component.name;
        EXPECT_NE(component.nic_bit, 0u) << component.name;
      }
    }
  }
  // Every component in the report type order needs its report type text.
  for (const FwComponent code : kReportTypeOrder) {
    EXPECT_NE(ComponentFor(code)->report_type, nullptr) << code;
  }
  // A type the reader never tests would read as no component at all.
  std::vector<uint32_t> typed;
  // A component counts as typed if it has either report_type or report_also, and the typed set
  // must equal kReportTypeOrder exactly.
  for (const Component &component : Components()) {
    if (component.report_type != nullptr || component.report_also != nullptr) {
      typed.push_back(component.code);
    }
  }
  std::sort(typed.begin(), typed.end());
  EXPECT_EQ(Sorted(kReportTypeOrder), typed);
  // Each fw-info offset must lie strictly inside both the T4 and the T5 block; zero is rejected,
  // so it cannot serve as a real offset.
  for (const FwComponent code : kFwInfoOrder) {
    const Component &component = *ComponentFor(code);
    EXPECT_GT(component.fw_info_offset_t4, 0u) << component.name;
    EXPECT_LT(component.fw_info_offset_t4, kFwInfoT4Size) << component.name;
    EXPECT_GT(component.fw_info_offset_t5, 0u) << component.name;
    EXPECT_LT(component.fw_info_offset_t5, kFwInfoT5Size) << component.name;
    EXPECT_NE(component.nic_bit, 0u) << component.name;
  }
  for (const ShowPlace &place : kShowOrder) {
    const Component &component = *ComponentFor(place.code);
    // The family of the place picks the column: any uses show_line, legacy uses show_line_legacy,
    // and every other family uses the multi-function line.
    const char *line = place.family == ShowFamily::any      ? component.show_line
                       : place.family == ShowFamily::legacy ? component.show_line_legacy
                                                            : component.show_line_multi_function;
    ASSERT_NE(line, nullptr) << component.name;
    EXPECT_EQ(Conversions(line), 2) << component.name; // installed, package
    // An offered line with a null format is skipped; any other offered line takes exactly one %s.
    for (const OfferedLine &offered : component.show_offered) {
      if (offered.format != nullptr) {
        EXPECT_EQ(Conversions(offered.format), 1) << component.name;
      }
    }
  }
  // Every row, shown or not, needs a short line with one %s and a part count of 2 or 3.
  for (const Component &component : Components()) {
    ASSERT_NE(component.show_short_line, nullptr) << component.name;
    EXPECT_EQ(Conversions(component.show_short_line), 1) << component.name;
    EXPECT_TRUE(component.show_short_parts == 2 || component.show_short_parts == 3);
  }
}

TEST(FirmwareComponentsTest, EventNamesAreFilledAndUnique) {
  // std::set::insert reports false in .second when the name is already there, which flags a
  // duplicate event name.
  std::set<std::string> names;
  for (const Component &component : Components()) {
    ASSERT_NE(component.event_name, nullptr) << component.name;
    EXPECT_TRUE(names.insert(component.event_name).second) << component.name;
  }
}

// Each order of the boot agents takes each agent once, and only agents have
// their words.
TEST(FirmwareComponentsTest, AgentOrdersTakeEveryBootAgentWithItsWord) {
  std::vector<uint32_t> agents;
  for (const Component &component : Components()) {
    // agent_word must be set exactly when boot_agent is, and both agent orders must hold every
    // boot agent once.
    EXPECT_EQ(component.agent_word != nullptr, component.boot_agent) << component.name;
    if (component.boot_agent) {
      agents.push_back(component.code);
    }
  }
  EXPECT_EQ(Sorted(kDescribedAgentOrder), agents);
  EXPECT_EQ(Sorted(kRestoredAgentOrder), agents);
}

TEST(FirmwareComponentsTest, ReportItemsShowTypedComponentsInTheirFamilysParts) {
  std::set<uint32_t> placed;
  for (const ReportPlace &place : kReportItemOrder) {
    const Component &component = *ComponentFor(place.code);
    placed.insert(component.code);
    // When the shown-as or decided-as code is unset, value_or falls back to the component's own
    // code. Either way the code must resolve to a row that has a report type.
    const Component *shown = ComponentFor(component.report_shown_as.value_or(component.code));
    const Component *decided = ComponentFor(component.report_decided_as.value_or(component.code));
    ASSERT_NE(shown, nullptr) << component.name;
    ASSERT_NE(decided, nullptr) << component.name;
    EXPECT_NE(shown->report_type, nullptr) << component.name;
    EXPECT_NE(decided->report_type, nullptr) << component.name;
    // The part count is read from the column of the place's family; an "other" place uses
    // installed_parts.
    const uint32_t parts = place.family == ReportFamily::legacy ? component.legacy_parts
                           : place.family == ReportFamily::multi_function
                               ? component.multi_function_parts
                               : component.installed_parts;
    EXPECT_TRUE(parts == 2 || parts == 3) << component.name;
    // Only an item written without the component installed covers the
    // other families, where it shows no installed version.
    if (place.family == ReportFamily::other) {
      EXPECT_TRUE(component.report_always) << component.name;
    }
  }
  for (const Component &component : Components()) {
    // A component with items of its own, or with an agent item, has a place.
    if (component.report_type != nullptr || component.report_agent_item) {
      EXPECT_EQ(placed.count(component.code), 1u) << component.name;
    }
    // report_agent_item and report_shown_as must be set together: a row has both or neither.
    EXPECT_EQ(component.report_agent_item, component.report_shown_as.has_value()) << component.name;
    // The rule reads the item's action, so only a component with items has it.
    if (component.report_no_downgrade) {
      EXPECT_NE(component.report_type, nullptr) << component.name;
    }
  }
}

TEST(FirmwareComponentsTest, CatalogueAttributesAreSharedOnlyByTheTwoIscsiImages) {
  std::set<std::string> names;
  // Within a row the catalogue version and file names must differ. Across rows all names must be
  // unique, except for FW_ISCSI_BOOT, which is skipped and must instead equal FW_ISCSI's names.
  for (const Component &component : Components()) {
    ASSERT_NE(component.catalogue_version, nullptr) << component.name;
    ASSERT_NE(component.catalogue_file, nullptr) << component.name;
    EXPECT_STRNE(component.catalogue_version, component.catalogue_file) << component.name;
    if (component.code == FW_ISCSI_BOOT) {
      continue;
    }
    EXPECT_TRUE(names.insert(component.catalogue_version).second) << component.name;
    EXPECT_TRUE(names.insert(component.catalogue_file).second) << component.name;
  }
  const Component &boot_agent = *ComponentFor(FW_ISCSI_BOOT);
  const Component &separate = *ComponentFor(FW_ISCSI);
  EXPECT_STREQ(boot_agent.catalogue_version, separate.catalogue_version);
  EXPECT_STREQ(boot_agent.catalogue_file, separate.catalogue_file);
}

TEST(FirmwareComponentsTest, InstalledVersionsShareTheOptionRomSlotAmongBootAgents) {
  NicEntry entry{};
  // A third IPMI part is never read, whatever the slot holds.
  SetInstalled(entry, FW_IPMI, {6, 12, 5});
  // The 9s are placed first so the check proves that InstalledVersion writes 0 into the third part
  // instead of leaving the old value.
  uint32_t version[3] = {9, 9, 9};
  InstalledVersion(Row(FW_IPMI), entry, version);
  EXPECT_EQ(std::vector<uint32_t>(version, version + 3), (std::vector<uint32_t>{6, 12, 0}));
  EXPECT_EQ(InstalledParts(Row(FW_IPMI)), 2u);
  // Written through any boot agent, read through every one.
  uint32_t *rom = InstalledNumbers(Row(FW_CLP), entry);
  rom[0] = 7, rom[1] = 4, rom[2] = 2;
  for (const FwComponent agent : {FW_PXE, FW_CLP, FW_ISCSI_BOOT}) {
    EXPECT_EQ(InstalledSlot(Row(agent)), kOptionRomSlot);
    InstalledVersion(Row(agent), entry, version);
    EXPECT_EQ(std::vector<uint32_t>(version, version + 3), (std::vector<uint32_t>{7, 4, 2}));
    EXPECT_EQ(InstalledParts(Row(agent)), 3u);
  }
  // Every other component keeps a slot of its own.
  std::set<std::size_t> slots;
  for (const Component &component : Components()) {
    EXPECT_TRUE(component.installed_parts == 2 || component.installed_parts == 3);
    if (!component.boot_agent) {
      EXPECT_TRUE(slots.insert(InstalledSlot(component)).second) << component.name;
    }
  }
  // kOptionRomSlot is also used as a row index, and that row must be a boot agent. No non-agent
  // component may own that slot.
  EXPECT_TRUE(Row(kOptionRomSlot).boot_agent);
  EXPECT_EQ(slots.count(kOptionRomSlot), 0u);
}

TEST(FirmwareComponentsTest, SelectionKeepsEachComponentsImageInItsOwnPlace) {
  // Each row writes its name into its image path and its sel_bit into its first selected part; the
  // loop below reads them back through the const overloads. Since the sel bits are distinct, any
  // storage shared by two rows would show up as a later row's value.
  UpgradeSelection selection{};
  for (const Component &component : Components()) {
    std::snprintf(ImagePath(component, selection), kImagePathSize, "%s", component.name);
    SelectedVersion(component, selection)[0] = component.sel_bit;
  }
  for (const Component &component : Components()) {
    EXPECT_STREQ(ImagePath(component, std::as_const(selection)), component.name);
    EXPECT_EQ(SelectedVersion(component, std::as_const(selection))[0], component.sel_bit);
    EXPECT_LE(component.selected_parts, 3u);
  }
}

// The words these bits are kept in are tested by other rules, so a row may
// never change a value; each is a single bit of its own group.
TEST(FirmwareComponentsTest, BitsAreDistinctAndKeepTheirValues) {
  struct Bits {
    FwComponent code;
    uint32_t nic, sel, upg, force;
  };
  // These are the fixed values of each row's bits; any change to the table must fail here.
  constexpr Bits kValues[] = {
      {FW_BOOTCODE, 0x2, 0x1, 0x100, 0x10000},  {FW_PXE, 0x1, 0x2, 0x200, 0x20000},
      {FW_IPMI, 0x10, 0x4, 0x400, 0x40000},     {FW_UMP, 0x20, 0x8, 0x1000, 0x100000},
      {FW_CLP, 0x40, 0x10, 0x800, 0x80000},     {FW_ISCSI_BOOT, 0x80, 0x20, 0x2000, 0x200000},
      {FW_NCSI, 0x200, 0x80, 0x8000, 0x800000}, {FW_ISCSI, 0x100, 0x40, 0x4000, 0x400000},
  };
  // The list must cover every row, so a new component cannot slip past the checks.
  ASSERT_EQ(std::size(kValues), kComponentCount);
  // Seeding the accumulators with NIC_ANNOUNCED and RESTORE_CHOSEN makes a component bit that
  // collides with those flags fail too.
  uint32_t nic = NIC_ANNOUNCED, sel_flags = RESTORE_CHOSEN;
  for (const Bits &values : kValues) {
    const Component &row = Row(values.code);
    EXPECT_EQ(row.nic_bit, values.nic) << row.name;
    EXPECT_EQ(row.sel_bit, values.sel) << row.name;
    EXPECT_EQ(row.upg_bit, values.upg) << row.name;
    EXPECT_EQ(row.force_bit, values.force) << row.name;
    for (const uint32_t bit : {row.nic_bit}) {
      EXPECT_EQ(std::popcount(bit), 1) << row.name;
      EXPECT_EQ(nic & bit, 0u) << row.name;
      nic |= bit;
    }
    // The sel, upg and force bits share one accumulator, so all three kinds must be distinct
    // across every row.
    for (const uint32_t bit : {row.sel_bit, row.upg_bit, row.force_bit}) {
      EXPECT_EQ(std::popcount(bit), 1) << row.name;
      EXPECT_EQ(sel_flags & bit, 0u) << row.name;
      sel_flags |= bit;
    }
    // Chosen, confirmed and forced each have a byte of their own.
    EXPECT_LT(row.sel_bit, 0x100u) << row.name;
    // Force is the upg bit shifted by 8, and upg lives only in bits 8 to 15. For PXE, upg 0x200
    // gives force 0x20000.
    EXPECT_EQ(row.force_bit, row.upg_bit << 8) << row.name;
    EXPECT_EQ(row.upg_bit & 0xFF00u, row.upg_bit) << row.name;
  }
  // The names read the rows.
  EXPECT_EQ(NIC_HAS_ISCSI_BOOT, Row(FW_ISCSI_BOOT).nic_bit);
  EXPECT_EQ(UPG_CLP, Row(FW_CLP).upg_bit);
  // NicBits ORs the NIC bits of the rows in a ComponentSet built by SetOf. An empty set gives 0.
  EXPECT_EQ(NicBits(SetOf({FW_PXE, FW_NCSI})), NIC_HAS_PXE | NIC_HAS_NCSI);
  EXPECT_EQ(UpgBits(SetOf({FW_PXE, FW_CLP})), UPG_PXE | UPG_CLP);
  EXPECT_EQ(NicBits(0), 0u);
}

TEST(FirmwareComponentsTest, RowsNameOnlyRowsOfTheTable) {
  // One bit per row: with the eight rows listed above this is 0xFF.
  const ComponentSet all = (1u << kComponentCount) - 1;
  for (const Component &component : Components()) {
    for (const ComponentSet set :
         {component.gate_any, component.silent_gate, component.upg_clear, component.nic_clear,
          component.replaces, component.show_offered[0].needs, component.show_offered[1].needs}) {
      // No set may hold a bit beyond the last row.
      EXPECT_EQ(set & ~all, 0u) << component.name;
    }
    // An image never replaces, nor waits on, its own kind.
    EXPECT_EQ(component.replaces & SetOf({component.code}), 0u) << component.name;
    // Only boot agents replace other images.
    EXPECT_EQ(component.replaces != 0, component.boot_agent) << component.name;
    // gate_any must include the component itself or at least one of the components it replaces.
    EXPECT_NE(component.gate_any & (SetOf({component.code}) | component.replaces), 0u)
        << component.name;
  }
}

} // namespace
