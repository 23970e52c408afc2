// The firmware package catalogue: adapter identity -> model name and the
// version and file name of every component image the package holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One catalogue row. A missing attribute is held as one space.
struct FwPackageRecord {
  std::string name;
  std::string venid;
  std::string devid;
  std::string subvenid;
  std::string subdevid;
  std::string bootcode;
  std::string bcFile;
  std::string pxe;
  std::string pxeFile;
  std::string ipmi;
  std::string ipmiFile;
  std::string ump;
  std::string umpFile;
  std::string clp;
  std::string clpFile;
  std::string iscsi;
  std::string iscsiFile;
  std::string ncsi;
  std::string ncsiFile;
};

extern const char *const kCataloguePath; // "./nic_fw/NICFWData.xml"

// The catalogue table: the parsed file, kept for the process, with each
// PciIdString pointing at its row; a lookup reads the row it finds. Filled on
// first lookup; never cleared by the program itself.
struct CatalogueTable {
  struct Parsed; // the document and its index
  std::unique_ptr<Parsed> parsed;

  CatalogueTable();
  ~CatalogueTable();
  void clear();
};
extern CatalogueTable catalogue_table;
// Whether a row was ever stored in the table.
extern bool catalogue_loaded;

// "%04X-%04X-%04X-%04X" of vendor, device, subsystem vendor, subsystem device.
std::string PciIdString(uint32_t vendor, uint32_t device, uint32_t subsys_vendor,
                        uint32_t subsys_device);

// Parses the catalogue file and indexes its rows; prints the loading message
// on failure and then leaves the table as it was.
void LoadPackageCatalogue();

// 0 and the row copied into `record` when `key` is listed; otherwise prints
// the not-found message and returns 1 with `record` unchanged.
int ReadNICFwXmlFile(const std::string &key, FwPackageRecord &record);

// The text of the attribute `name` (any letter case) of the row that the
// loaded table lists under `key`. False, printing nothing and loading
// nothing, when the key is not listed or the row has no such attribute.
bool CatalogueRowAttribute(const std::string &key, const char *name, std::string &value);
