// The package catalogue as the program reads it: the input is
// nic_fw/NICFWData.xml, in any encoding the reader takes. Checked against a
// second reading of the same text by the catalogue's rules (a text holding a
// NUL character of its encoding is refused with its own number): every row is found by its key with
// the last row of that key, a key no row can form is never found, and every image file name reaches
// a flash tool's command line as one word, unchanged.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/package_catalogue.h"
#include "catalogue/xml_file.h"
#include "encoding/ascii_text.h"
#include "encoding/byte_view.h"
#include "fuzz_support.h"
#include "platform/command_line.h"
#include "run/run_flags.h"
#include "upgrade/components.h"
#include "upgrade/flash_command.h"
#include "upgrade/selection.h"

namespace {

std::string Attribute(const pugi::xml_node &row, std::string_view name) {
  for (const pugi::xml_attribute &attribute : row.attributes()) {
    if (SameIgnoringCase(attribute.name(), name)) {
      return attribute.value();
    }
  }
  return " ";
}

std::string KeyOf(const pugi::xml_node &row) {
  std::string key;
  for (const char *id : {"venid", "devid", "subvenid", "subdevid"}) {
    const std::string text = Attribute(row, id);
    if (!key.empty()) {
      key += '-';
    }
    key += std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
  }
  return key;
}

// The rows by key, the last of each key, as the catalogue's rules read them.
std::map<std::string, pugi::xml_node> ExpectedRows(const pugi::xml_document &document) {
  std::map<std::string, pugi::xml_node> rows;
  const pugi::xml_node root = document.child("nic_fw_package");
  for (const pugi::xml_node &group : root.children()) {
    if (group.type() != pugi::node_element || std::string_view(group.name()) != "nic") {
      continue;
    }
    for (const pugi::xml_node &row : group.children()) {
      if (row.type() == pugi::node_element && std::string_view(row.name()) == "nic") {
        rows[KeyOf(row)] = row;
      }
    }
  }
  return rows;
}

// The attribute of each field, written out here rather than taken from the
// reader, so that a field the reader fills from the wrong attribute is found.
// The components' fields are their image's version (`file` false) or file
// name; a `field` names one of the row's own fields instead.
struct Field {
  const char *name;
  std::string FwPackageRecord::*field;
  uint32_t code;
  bool file;
};
const Field kFields[] = {
    {"name", &FwPackageRecord::name, 0, false},
    {"venid", &FwPackageRecord::venid, 0, false},
    {"devid", &FwPackageRecord::devid, 0, false},
    {"subvenid", &FwPackageRecord::subvenid, 0, false},
    {"subdevid", &FwPackageRecord::subdevid, 0, false},
    {"bootcode", nullptr, FW_BOOTCODE, false},
    {"bcFile", nullptr, FW_BOOTCODE, true},
    {"pxe", nullptr, FW_PXE, false},
    {"pxeFile", nullptr, FW_PXE, true},
    {"ipmi", nullptr, FW_IPMI, false},
    {"ipmiFile", nullptr, FW_IPMI, true},
    {"ump", nullptr, FW_UMP, false},
    {"umpFile", nullptr, FW_UMP, true},
    {"clp", nullptr, FW_CLP, false},
    {"clpFile", nullptr, FW_CLP, true},
    {"iscsi", nullptr, FW_ISCSI_BOOT, false},
    {"iscsiFile", nullptr, FW_ISCSI_BOOT, true},
    {"iscsi", nullptr, FW_ISCSI, false},
    {"iscsiFile", nullptr, FW_ISCSI, true},
    {"ncsi", nullptr, FW_NCSI, false},
    {"ncsiFile", nullptr, FW_NCSI, true},
};

const std::string &FieldOf(const FwPackageRecord &record, const Field &field) {
  if (field.field != nullptr) {
    return record.*field.field;
  }
  const FwComponent code = static_cast<FwComponent>(field.code);
  return field.file ? record.File(code) : record.Version(code);
}

// Each image of the row as the selection records it and a flash tool gets it.
void CheckCommandLines(::Run &run, const FwPackageRecord &row, uint8_t nic_type) {
  NicEntry entry{};
  entry.nic_type = nic_type;
  CopyToField(entry.mac_address, "00105A00C0DE");
  for (const Component &component : Components()) {
    UpgradeSelection selection{};
    if (!RecordImage(run, component, PackageImageOf(run, component, entry, row), selection)) {
      continue;
    }
    const std::vector<std::string> words =
        FlashCommandWords(run, entry, selection, "backup file.bin", component.code);
    fuzz::Check(platform::SplitCommandLine(JoinCommandLine(words, false)) == words,
                "a flash command line splits into the words it was made of");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  constexpr unsigned kOptions = pugi::parse_escapes | pugi::parse_wconv_attribute;
  // No XML text holds a NUL character; the reader would end the text there.
  // The encoding is the reader's own guess, in which a NUL is a zero unit.
  pugi::xml_document expected_document;
  const pugi::xml_parse_result second_reading = expected_document.load_buffer(data, size, kOptions);
  fuzz::Check(XmlEncodingOf(data, size) == second_reading.encoding,
              "the encoding found is the one the reader guesses");
  const bool holds_nul = fuzz::HoldsNulCharacter(data, size, second_reading.encoding);
  const bool parses = !holds_nul && second_reading;
  const std::map<std::string, pugi::xml_node> expected =
      parses ? ExpectedRows(expected_document) : std::map<std::string, pugi::xml_node>{};

  static fuzz::PrivateFolder folder("quorlin-fuzz-catalogue-");
  folder.InFolder([&] {
    std::filesystem::create_directory("nic_fw");
    fuzz::WriteFile("nic_fw/NICFWData.xml", data, size);
    fuzz::QuietRun quiet;
    CatalogueTable &catalogue = quiet.catalogue;
    LoadPackageCatalogue(quiet.run.output, catalogue);
    fuzz::Check(catalogue.loaded == !expected.empty(), "the catalogue is loaded when it has rows");
    pugi::xml_document document;
    const int error = LoadXmlFile("nic_fw/NICFWData.xml", document, kOptions);
    fuzz::Check((error == kXmlNulCharacter) == holds_nul,
                "a NUL character, and only that, has its number");
    fuzz::Check((error == 0) == parses, "the file parses where the second reading does");

    // Keys hold four fields of at least four characters: 18 are too few.
    FwPackageRecord record;
    fuzz::Check(ReadNICFwXmlFile(quiet.run.output, catalogue, "0000-0000-0000-000", record) == 1,
                "a key no row forms");
    std::size_t checked = 0;
    for (const auto &[key, row] : expected) {
      FwPackageRecord found;
      fuzz::Check(ReadNICFwXmlFile(quiet.run.output, catalogue, key, found) == 0,
                  "every row is found by its key");
      for (const auto &field : kFields) {
        fuzz::Check(FieldOf(found, field) == Attribute(row, field.name),
                    "the row found is the last of its key, every field as written");
      }
      // Enough rows for every shape of name, few enough to stay fast.
      if (++checked <= 8) {
        CheckCommandLines(quiet.run, found, NIC_TYPE_LEGACY);
        CheckCommandLines(quiet.run, found, NIC_TYPE_MF4);
      }
    }
  });
  return 0;
}
