#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runstate/firmware_components.h"

namespace {

int Conversions(const char *format) {
  int count = 0;
  for (const char *at = std::strchr(format, '%'); at != nullptr; at = std::strchr(at + 2, '%')) {
    EXPECT_EQ(at[1], 's') << format;
    ++count;
  }
  return count;
}

template <typename Codes> std::vector<uint32_t> Sorted(const Codes &codes) {
  std::vector<uint32_t> sorted(std::begin(codes), std::end(codes));
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

TEST(FirmwareComponentsTest, EveryOrderNamesRowsOfTheTable) {
  std::vector<uint32_t> all;
  for (const Component &component : Components()) {
    all.push_back(component.code);
    EXPECT_EQ(ComponentFor(component.code), &component) << component.name;
    EXPECT_EQ(&Components()[ComponentIndex(component)], &component) << component.name;
    EXPECT_EQ(ComponentIndex(component.code), ComponentIndex(component)) << component.name;
  }
  EXPECT_EQ(all.size(), kComponentCount);
  std::sort(all.begin(), all.end());
  // The upgrade and the short -c block take every component once.
  EXPECT_EQ(Sorted(kUpgradeOrder), all);
  EXPECT_EQ(Sorted(kShowShortOrder), all);
  for (const ShowPlace &place : kShowOrder) {
    EXPECT_NE(ComponentFor(place.code), nullptr) << place.code;
  }
  EXPECT_EQ(ComponentFor(FW_CFG_2P5G), nullptr);
  EXPECT_EQ(ComponentFor(FW_CFG_GEN2), nullptr);
}

TEST(FirmwareComponentsTest, EachUserFindsItsColumnsFilled) {
  for (const BackupNameOrder *order :
       {&kBackupNamesOfBootCodeWrite, &kBackupNamesAfterBootCode, &kBackupNamesWithoutBootCode}) {
    for (std::span<const FwComponent> codes : {order->legacy, order->multi_function}) {
      for (const FwComponent code : codes) {
        const Component &component = *ComponentFor(code);
        EXPECT_NE(component.backup_letters, nullptr) << component.name;
        EXPECT_NE(component.installed[0], nullptr) << component.name;
      }
    }
  }
  for (const FwComponent code : kReportTypeOrder) {
    EXPECT_NE(ComponentFor(code)->report_type, nullptr) << code;
  }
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
    const char *line = place.family == ShowFamily::any      ? component.show_line
                       : place.family == ShowFamily::legacy ? component.show_line_legacy
                                                            : component.show_line_multi_function;
    ASSERT_NE(line, nullptr) << component.name;
    EXPECT_EQ(Conversions(line), 2) << component.name; // installed, package
    for (const OfferedLine &offered : component.show_offered) {
      if (offered.format != nullptr) {
        EXPECT_EQ(Conversions(offered.format), 1) << component.name;
      }
    }
  }
  for (const Component &component : Components()) {
    ASSERT_NE(component.show_short_line, nullptr) << component.name;
    EXPECT_EQ(Conversions(component.show_short_line), 1) << component.name;
    EXPECT_TRUE(component.show_short_parts == 2 || component.show_short_parts == 3);
  }
}

TEST(FirmwareComponentsTest, CatalogueAttributesAreSharedOnlyByTheTwoIscsiImages) {
  std::set<std::string> names;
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

TEST(FirmwareComponentsTest, InstalledPartsFollowTheEntryFields) {
  NicEntry entry{};
  entry.ipmi_major = 6, entry.ipmi_minor = 12;
  entry.rom_major = 7, entry.rom_minor = 4, entry.rom_build = 2;
  uint32_t version[3] = {9, 9, 9};
  InstalledVersion(*ComponentFor(FW_IPMI), entry, version);
  EXPECT_EQ(std::vector<uint32_t>(version, version + 3), (std::vector<uint32_t>{6, 12, 0}));
  EXPECT_EQ(InstalledParts(*ComponentFor(FW_IPMI)), 2u);
  for (const FwComponent agent : {FW_PXE, FW_CLP, FW_ISCSI_BOOT}) {
    InstalledVersion(*ComponentFor(agent), entry, version);
    EXPECT_EQ(std::vector<uint32_t>(version, version + 3), (std::vector<uint32_t>{7, 4, 2}));
    EXPECT_EQ(InstalledParts(*ComponentFor(agent)), 3u);
  }
}

} // namespace
