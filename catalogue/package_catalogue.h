// The firmware package catalogue: adapter identity -> model name and the
// version and file name of every component image the package holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "runstate/firmware_components.h"

// One catalogue row. A missing attribute is held as one space.
struct FwPackageRecord {
  std::string name;
  std::string venid;
  std::string devid;
  std::string subvenid;
  std::string subdevid;
  // Each component's image version and file name, read from the attributes
  // its table row names; kept in the table's order.
  std::array<std::string, kComponentCount> versions;
  std::array<std::string, kComponentCount> files;

  std::string &Version(const Component &component) { return versions[ComponentIndex(component)]; }
  const std::string &Version(const Component &component) const {
    return versions[ComponentIndex(component)];
  }
  const std::string &Version(FwComponent code) const { return versions[ComponentIndex(code)]; }
  std::string &File(const Component &component) { return files[ComponentIndex(component)]; }
  const std::string &File(const Component &component) const {
    return files[ComponentIndex(component)];
  }
  const std::string &File(FwComponent code) const { return files[ComponentIndex(code)]; }
};

extern const char *const kCataloguePath; // "./nic_fw/NICFWData.xml"

// The catalogue table: the parsed file, kept for the run that owns it, with
// each PciIdString pointing at its row; a lookup reads the row it finds.
// Filled on first lookup; never cleared by the program itself.
struct CatalogueTable {
  struct Parsed; // the document and its index
  std::unique_ptr<Parsed> parsed;
  // Whether a row was ever stored in the table.
  bool loaded = false;

  CatalogueTable();
  ~CatalogueTable();
  CatalogueTable(const CatalogueTable &) = delete;
  CatalogueTable &operator=(const CatalogueTable &) = delete;
  void clear();
};

// "%04X-%04X-%04X-%04X" of vendor, device, subsystem vendor, subsystem device.
std::string PciIdString(uint32_t vendor, uint32_t device, uint32_t subsys_vendor,
                        uint32_t subsys_device);

// Parses the catalogue file and indexes its rows; prints the loading message
// on failure and then leaves the table as it was.
void LoadPackageCatalogue(CatalogueTable &table);

// 0 and the row copied into `record` when `key` is listed; otherwise prints
// the not-found message and returns 1 with `record` unchanged.
int ReadNICFwXmlFile(CatalogueTable &table, const std::string &key, FwPackageRecord &record);
