// The firmware package catalogue: adapter identity -> model name and the
// version and file name of every component image the package holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/firmware_components.h"
#include "output/output.h"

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
  // Each image's SHA-256 text as the row gives it; none when the row has no
  // such attribute (an empty text is kept: it is malformed, not absent).
  std::array<std::optional<std::string>, kComponentCount> hashes;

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
  std::optional<std::string> &Hash(const Component &component) {
    return hashes[ComponentIndex(component)];
  }
  const std::optional<std::string> &Hash(const Component &component) const {
    return hashes[ComponentIndex(component)];
  }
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
  // The catalogue bytes a package signature was verified over, which the
  // table is then parsed from; none when no signature was asked for.
  std::unique_ptr<const std::string> verified;
  // Whether the bytes the catalogue was first read from were told.
  bool package_told = false;
  // The error number of the last load that failed; 0 when none did.
  int load_error = 0;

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
void LoadPackageCatalogue(OutputTargets &output, CatalogueTable &table);

// Whether a catalogue version or file name says the package has no image of
// the component ("n/a").
inline bool NotInPackage(std::string_view text) {
  return text.find("n/a") != std::string_view::npos;
}

// Looks `key` up in the table the catalogue was read into (no file is read
// here): 0 and the row copied into `record` when it is listed; otherwise
// prints the not-found message and returns 1 with `record` unchanged.
int ReadNICFwXmlFile(OutputTargets &output, CatalogueTable &table, const std::string &key,
                     FwPackageRecord &record);

// The same lookup in a table already loaded, printing nothing and loading
// nothing: false when the key is not listed.
bool FindPackageRow(const CatalogueTable &table, const std::string &key, FwPackageRecord &record);
