#include "catalogue/package_catalogue.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/xml_file.h"
#include "encoding/ascii_text.h"
#include "output/output.h"

const char *const kCataloguePath = "./nic_fw/NICFWData.xml";

// The index costs little beside the document: all keys in one text, and per
// key only where it lies there and its row, sorted by key.
struct CatalogueTable::Parsed {
  struct Entry {
    std::size_t key_start;
    std::size_t key_size;
    pugi::xml_node row;
  };

  pugi::xml_document document;
  std::string keys;
  std::vector<Entry> index;

  std::string_view Key(const Entry &entry) const {
    return std::string_view(keys).substr(entry.key_start, entry.key_size);
  }

  // Sorts the entries, indexed in file order, and keeps the last row of each key.
  void Sort() {
    std::sort(index.begin(), index.end(), [this](const Entry &a, const Entry &b) {
      const std::string_view key_a = Key(a), key_b = Key(b);
      // Keys lie in file order, so a later start is a later row.
      return key_a != key_b ? key_a < key_b : a.key_start > b.key_start;
    });
    index.erase(std::unique(index.begin(), index.end(),
                            [this](const Entry &a, const Entry &b) { return Key(a) == Key(b); }),
                index.end());
  }

  pugi::xml_node Find(std::string_view key) const {
    auto found = std::lower_bound(
        index.begin(), index.end(), key,
        [this](const Entry &entry, std::string_view wanted) { return Key(entry) < wanted; });
    return found != index.end() && Key(*found) == key ? found->row : pugi::xml_node();
  }
};

CatalogueTable::CatalogueTable() = default;
CatalogueTable::~CatalogueTable() = default;
void CatalogueTable::clear() {
  parsed.reset();
  loaded = false;
  verified.reset();
  load_error = 0;
}

namespace {

constexpr const char *kRootName = "nic_fw_package";
constexpr const char *kRowName = "nic";

// Only attribute values are ever read, and they keep their entity references
// and white space conversion; text and CDATA content is skipped, though still
// checked for errors.
constexpr unsigned kParseOptions = pugi::parse_escapes | pugi::parse_wconv_attribute;

// The loading message's error numbers are the XML file's
// (catalogue/xml_file.h); 10, a missing file, is the one callers and
// operators know, and 11 also stands for a root other than "nic_fw_package".
// The row's own attributes; the components' follow from the component table.
struct RowAttribute {
  const char *name;
  std::string FwPackageRecord::*field;
};

constexpr RowAttribute kRowAttributes[] = {
    {"name", &FwPackageRecord::name},         {"venid", &FwPackageRecord::venid},
    {"devid", &FwPackageRecord::devid},       {"subvenid", &FwPackageRecord::subvenid},
    {"subdevid", &FwPackageRecord::subdevid},
};

// The first attribute of that name in any letter case, or one space.
const char *AttributeText(const pugi::xml_node &row, const char *name) {
  for (const pugi::xml_attribute &attribute : row.attributes()) {
    if (SameIgnoringCase(attribute.name(), name)) {
      return attribute.value();
    }
  }
  return " ";
}

// Right-aligned in four characters, padded with '0'; longer texts stay whole.
void AppendPaddedId(std::string &key, std::string_view id) {
  if (id.size() < 4) {
    key.append(4 - id.size(), '0');
  }
  key += id;
}

// Vendor, device, subsystem vendor, subsystem device: the key's order.
constexpr const char *kIdNames[] = {"venid", "devid", "subvenid", "subdevid"};
constexpr std::size_t kIdCount = std::size(kIdNames);
// Four ids of four digits and three dashes.
constexpr std::size_t kUsualKeySize = 19;

// Appends the row's PciIdString, formed as AttributeText would give each id.
void AppendRowKey(std::string &key, const pugi::xml_node &row) {
  const char *ids[kIdCount] = {};
  std::size_t found = 0;
  // One pass that ends once all four are seen: rows put the ids first.
  for (pugi::xml_attribute attribute = row.first_attribute(); attribute && found < kIdCount;
       attribute = attribute.next_attribute()) {
    for (std::size_t i = 0; i < kIdCount; ++i) {
      if (ids[i] == nullptr && SameIgnoringCase(attribute.name(), kIdNames[i])) {
        ids[i] = attribute.value();
        ++found;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < kIdCount; ++i) {
    if (i > 0) {
      key += '-';
    }
    AppendPaddedId(key, ids[i] != nullptr ? ids[i] : " ");
  }
}

// Every "nic" element in a "nic" element under the root, in file order.
template <typename Visit> void ForEachRow(const pugi::xml_node &root, Visit visit) {
  for (pugi::xml_node group = root.first_child(); group; group = group.next_sibling()) {
    if (group.type() != pugi::node_element || std::string_view(group.name()) != kRowName) {
      continue;
    }
    for (pugi::xml_node row = group.first_child(); row; row = row.next_sibling()) {
      if (row.type() == pugi::node_element && std::string_view(row.name()) == kRowName) {
        visit(row);
      }
    }
  }
}

} // namespace

std::string PciIdString(uint32_t vendor, uint32_t device, uint32_t subsys_vendor,
                        uint32_t subsys_device) {
  char key[64];
  std::snprintf(key, sizeof key, "%04X-%04X-%04X-%04X", vendor, device, subsys_vendor,
                subsys_device);
  return key;
}

void LoadPackageCatalogue(OutputTargets &output, CatalogueTable &table) {
  auto parsed = std::make_unique<CatalogueTable::Parsed>();
  // One read into one buffer, which the document parses in place and keeps;
  // or the very bytes a signature was verified over.
  const std::string *verified = table.verified.get();
  // The run hears of the bytes the first time only.
  const auto tell = [&output, &table, verified](std::string_view bytes) {
    table.package_told = true;
    output.Tell(PackageRead{kCataloguePath, bytes, verified != nullptr});
  };
  int error = 0;
  if (verified != nullptr) {
    if (!table.package_told) {
      tell(*verified);
    }
    error = LoadXmlText(*verified, parsed->document, kParseOptions);
  } else {
    error = LoadXmlFile(kCataloguePath, parsed->document, kParseOptions,
                        table.package_told ? BytesRead() : BytesRead(tell));
  }
  pugi::xml_node root = parsed->document.child(kRootName);
  if (error == 0 && !root) {
    error = kXmlNoRoot;
  }
  table.load_error = error;
  if (error != 0) {
    std::string message = std::string("\n\nLoading configuration file ") + kCataloguePath +
                          " failed.Error code: " + std::to_string(error) + "\n";
    if (error == kXmlFileNotFound) {
      message +=
          std::string("File Not found!- Please make sure ") + kCataloguePath + " is available.";
    }
    Output(output, MSG_PLAIN, "%s", message.c_str());
    return;
  }

  // Counted first, so that the index is allocated once: with growth by
  // doubling it would touch about twice the memory.
  std::size_t rows = 0;
  ForEachRow(root, [&rows](const pugi::xml_node &) { ++rows; });
  parsed->index.reserve(rows);
  parsed->keys.reserve(rows * kUsualKeySize);
  ForEachRow(root, [&parsed](const pugi::xml_node &row) {
    const std::size_t key_start = parsed->keys.size();
    AppendRowKey(parsed->keys, row);
    parsed->index.push_back({key_start, parsed->keys.size() - key_start, row});
  });
  // A file without rows is read again by the next lookup, so nothing of it is kept.
  if (!parsed->index.empty()) {
    parsed->Sort();
    table.parsed = std::move(parsed);
    table.loaded = true;
  }
}

bool FindPackageRow(const CatalogueTable &table, const std::string &key, FwPackageRecord &record) {
  const CatalogueTable::Parsed *parsed = table.parsed.get();
  const pugi::xml_node row = parsed != nullptr ? parsed->Find(key) : pugi::xml_node();
  if (!row) {
    return false;
  }
  for (const RowAttribute &attribute : kRowAttributes) {
    record.*attribute.field = AttributeText(row, attribute.name);
  }
  for (const Component &component : Components()) {
    record.Version(component) = AttributeText(row, component.catalogue_version);
    record.File(component) = AttributeText(row, component.catalogue_file);
    record.Hash(component).reset();
    for (pugi::xml_attribute attribute =
             component.hash_attribute != nullptr ? row.first_attribute() : pugi::xml_attribute();
         attribute; attribute = attribute.next_attribute()) {
      if (SameIgnoringCase(attribute.name(), component.hash_attribute)) {
        record.Hash(component) = attribute.value();
        break;
      }
    }
  }
  return true;
}

int ReadNICFwXmlFile(OutputTargets &output, CatalogueTable &table, const std::string &key,
                     FwPackageRecord &record) {
  if (!table.loaded) {
    LoadPackageCatalogue(output, table);
  }
  if (!FindPackageRow(table, key, record)) {
    std::string message = "PCI Id " + key + " details could not find with " + kCataloguePath + "\n";
    Output(output, MSG_PLAIN, "%s", message.c_str());
    return 1;
  }
  return 0;
}
