// What the events say of an adapter and of a run's end, from the records the
// run holds.
#include "run/event_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/package_catalogue.h"
#include "events_schema.h"
#include "output/output.h"

namespace {

// Builds a NicEntry with fixed identity fields and installed numbers for four components; only the
// type and flags change between cases.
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
  // Writes the three numbers into this entry's slot for the component. The lambda dereferences
  // ComponentFor's result unchecked, so each code given must have a table row.
  const auto set = [&entry](FwComponent code, uint32_t major, uint32_t minor, uint32_t build) {
    uint32_t *numbers = InstalledNumbers(*ComponentFor(code), entry);
    numbers[0] = major;
    numbers[1] = minor;
    numbers[2] = build;
  };
  set(FW_BOOTCODE, 3, 1, 9);
  set(FW_PXE, 7, 1, 3); // the option ROM, which every boot agent shares
  set(FW_IPMI, 6, 12, 0);
  set(FW_UMP, 4000000000u, 2, 5); // past 31 bits: shown unsigned
  return entry;
}

// Returns the version of the first record whose component name matches. If no record matches, it
// reports a test failure, so a case expecting nullopt passes only when the component is listed
// with no version.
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
  // The legacy cases show the shortening rule: boot code set to 3.1.9 is expected as "3.1" on a
  // legacy adapter but "3.1.9" on MF4. UMP's first number also tests unsigned formatting of a
  // value past 31 bits.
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
    // The type is printed through int, because a uint8_t would stream as a character.
    EXPECT_EQ(Installed(facts, c.component), c.version) << c.component << " " << int(c.nic_type);
  }
  const events::AdapterFacts facts = AdapterFactsOf(Entry(NIC_TYPE_LEGACY, flags));
  // Every table component gets a record, with or without a version, so the count equals the
  // table's.
  EXPECT_EQ(facts.installed.size(), kComponentCount);
  EXPECT_EQ(facts.mac, "001F2B4C1A20");
  EXPECT_EQ(facts.model, "K1220T");
  EXPECT_EQ(facts.family, 2);
  EXPECT_EQ(facts.subsystem_device_id, 0x0A11);
}

// The schema names the components as the table's rows do, in their order,
// and the settings a tool event may name beside them.
TEST(EventFacts, SchemaListsTheTablesComponentNames) {
  const nlohmann::json schema = nlohmann::json::parse(kEventsSchema);
  std::vector<std::string> rows;
  for (const Component &component : Components()) {
    rows.push_back(EventComponentName(component));
    EXPECT_STREQ(EventComponentName(component.code), component.event_name);
  }
  // The schema's component enum must equal the table's names exactly, order included; at() throws
  // if a key is absent, failing the test.
  EXPECT_EQ(schema.at("$defs").at("component").at("enum").get<std::vector<std::string>>(), rows);
  const nlohmann::json &written = schema.at("$defs").at("tool").at("properties").at("component");
  EXPECT_EQ(written.at("anyOf").at(0).at("$ref"), "#/$defs/component");
  // The tool event's component accepts the shared enum or a second list, and both settings codes
  // must be in that second list.
  const auto others = written.at("anyOf").at(1).at("enum").get<std::vector<std::string>>();
  for (const FwComponent setting : {FW_CFG_2P5G, FW_CFG_GEN2}) {
    EXPECT_NE(std::find(others.begin(), others.end(), EventComponentName(setting)), others.end());
  }
}

TEST(EventFacts, FieldWithoutTerminatorStaysInside) {
  // The field has no terminator, so EventText must stop at the array's four bytes.
  char field[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ(EventText(field), "ABCD");
}

TEST(EventFacts, SummaryIsThePrintedLineWithoutItsLineEnds) {
  struct Case {
    const char *line;
    const char *summary;
  };
  // Line ends are trimmed only at the ends of the text, and a space before the last line feed goes
  // too. The last case ends in ".", not a line end, so its inner line feed stays.
  const Case cases[] = {
      {"\nNIC firmware update complete.\n", "NIC firmware update complete."},
      {"\nNIC firmware update completed with errors. \n",
       "NIC firmware update completed with errors."},
      {"\nNIC firmware update is recommended.\r\n", "NIC firmware update is recommended."},
      {"\nSuccessfully generated NIC discovery report to r.xml\n.",
       "Successfully generated NIC discovery report to r.xml\n."},
  };
  for (const Case &c : cases) {
    // A fresh catalogue and run per case makes sure the summary starts empty.
    CatalogueTable catalogue;
    ::Run run(RunOptions{RUN_SILENT, ""}, RunPaths{}, catalogue);
    EXPECT_FALSE(run.summary.has_value());
    PrintSummary(run, MSG_SUCCESS, c.line);
    EXPECT_EQ(run.summary, std::optional<std::string>(c.summary)) << c.line;
  }
}

} // namespace
