// What the events say of an adapter and of a run's end, from the records the
// run holds.
#include "runstate/event_facts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/package_catalogue.h"
#include "runstate/output.h"

namespace {

NicEntry Entry(uint8_t nic_type, uint32_t flags) {
  NicEntry entry{};
  entry.nic_type = nic_type;
  entry.flags = flags;
  std::snprintf(entry.mac_address, sizeof entry.mac_address, "%s", "001F2B4C1A20");
  std::snprintf(entry.model_name, sizeof entry.model_name, "%s", "K1220T");
  entry.vendor_id = 0x1F2B;
  entry.device_id = 0x7A01;
  entry.subsys_vendor_id = 0x1E5A;
  entry.subsys_device_id = 0x0A11;
  entry.bootcode_major = 3;
  entry.bootcode_minor = 1;
  entry.bootcode_build = 9;
  entry.rom_major = 7;
  entry.rom_minor = 1;
  entry.rom_build = 3;
  entry.ipmi_major = 6;
  entry.ipmi_minor = 12;
  entry.ump_major = 4000000000u; // past 31 bits: shown unsigned
  entry.ump_minor = 2;
  entry.ump_build = 5;
  return entry;
}

std::optional<std::string> Installed(const events::AdapterFacts &facts, const char *component) {
  for (const events::InstalledVersion &installed : facts.installed) {
    if (installed.component == component) {
      return installed.version;
    }
  }
  ADD_FAILURE() << "no " << component;
  return std::nullopt;
}

TEST(EventFacts, AdapterInstalledVersions) {
  struct Case {
    uint8_t nic_type;
    const char *component;
    std::optional<std::string> version;
  };
  const uint32_t flags = NIC_HAS_BOOTCODE | NIC_HAS_PXE | NIC_HAS_IPMI | NIC_HAS_UMP;
  const Case cases[] = {
      // Legacy adapters compare two parts of the boot code and UMP.
      {NIC_TYPE_LEGACY, "bootcode", "3.1"},
      {NIC_TYPE_LEGACY, "ump", "4000000000.2"},
      {NIC_TYPE_MF4, "bootcode", "3.1.9"},
      {NIC_TYPE_MF4, "ump", "4000000000.2.5"},
      {NIC_TYPE_LEGACY, "pxe", "7.1.3"},
      {NIC_TYPE_LEGACY, "ipmi", "6.12"},
      // The boot agents share the option ROM: only the one installed shows.
      {NIC_TYPE_LEGACY, "clp", std::nullopt},
      {NIC_TYPE_LEGACY, "iscsi_boot", std::nullopt},
      {NIC_TYPE_LEGACY, "ncsi", std::nullopt},
      {NIC_TYPE_LEGACY, "iscsi", std::nullopt},
  };
  for (const Case &c : cases) {
    const events::AdapterFacts facts = AdapterFactsOf(Entry(c.nic_type, flags));
    EXPECT_EQ(Installed(facts, c.component), c.version) << c.component << " " << int(c.nic_type);
  }
  const events::AdapterFacts facts = AdapterFactsOf(Entry(NIC_TYPE_LEGACY, flags));
  EXPECT_EQ(facts.installed.size(), kComponentCount);
  EXPECT_EQ(facts.mac, "001F2B4C1A20");
  EXPECT_EQ(facts.model, "K1220T");
  EXPECT_EQ(facts.family, 2);
  EXPECT_EQ(facts.subsystem_device_id, 0x0A11);
}

TEST(EventFacts, FieldWithoutTerminatorStaysInside) {
  char field[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ(EventText(field), "ABCD");
}

TEST(EventFacts, SummaryIsThePrintedLineWithoutItsLineEnds) {
  struct Case {
    const char *line;
    const char *summary;
  };
  const Case cases[] = {
      {"\nNIC firmware update complete.\n", "NIC firmware update complete."},
      {"\nNIC firmware update completed with errors. \n",
       "NIC firmware update completed with errors."},
      {"\nNIC firmware update is recommended.\r\n", "NIC firmware update is recommended."},
      {"\nSuccessfully generated NIC discovery report to r.xml\n.",
       "Successfully generated NIC discovery report to r.xml\n."},
  };
  for (const Case &c : cases) {
    CatalogueTable catalogue;
    ::Run run(RunOptions{RUN_SILENT, ""}, RunPaths{}, catalogue);
    EXPECT_FALSE(run.summary.has_value());
    PrintSummary(run, MSG_SUCCESS, c.line);
    EXPECT_EQ(run.summary, std::optional<std::string>(c.summary)) << c.line;
  }
}

} // namespace
