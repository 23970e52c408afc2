// The lab file: one simulated machine in readable text (see lab/README.md).
// Shared by the simulated library and the simulated flash tools.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lab {

// What a flash tool run writes for an adapter and option (`write` keys).
enum class ToolWrites {
  kAll,        // the backup, then the image, restore or setting
  kBackupOnly, // the backup of an upgrade, nothing else
  kNothing,
};

struct Adapter {
  std::string label;   // the rest of the "[adapter ...]" line
  std::size_t section; // index of its section in Lab::sections
  uint32_t attributes = 0;
  uint32_t family = 0;
  uint32_t handle = 0;
  std::string description;
  std::string product;
  uint32_t ready = 1;
  std::string os_mac;
  std::string mac;
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  uint32_t subsys_vendor_id = 0;
  uint32_t subsys_device_id = 0;
  uint32_t bus = 0;
  uint32_t device = 0;
  uint32_t function = 0;
  uint32_t slot = 0;
  uint32_t chip_rev_id = 0;
  uint32_t asic_rev_id = 0;
  bool pci_readable = true;
  bool has_flash_cfg = false;
  uint32_t flash_cfg = 0;
  std::string memory; // full path, empty when the adapter has none
  bool memory_wrap = false;
  uint32_t asf_enabled = 0;
  std::string asf_version;
  std::string rom_text;
  std::string ncsi_text;
  uint32_t ncsi_kind = 0;
  std::string fw_bootcode;
  std::string fw_rom;
  std::string fw_ump;
  std::string fw_iscsi;
  std::string fw_ncsi;
  bool jumper_protect = false;
  std::vector<std::pair<std::string, uint32_t>> exit_codes;      // option word, code
  ToolWrites writes = ToolWrites::kAll;                          // every option
  std::vector<std::pair<std::string, ToolWrites>> option_writes; // option word, writes
  std::string hold; // full path of the release file, empty without
};

struct Fault {
  std::string operation;
  uint32_t status = 0;
  uint32_t call = 0; // 0: every call
  uint32_t from = 0; // 0: from the first call on
  bool has_handle = false;
  uint32_t handle = 0;
  bool has_offset = false;
  uint32_t offset = 0;
};

struct Line {
  std::string key;
  std::string value;
  std::size_t line; // index into Lab::lines
};

struct Section {
  std::string name;  // "library", "adapter", "faults"
  std::string label; // text after the name in the header
  std::size_t header_line;
  std::vector<Line> entries;
};

struct Lab {
  std::string path;
  std::string folder; // with a trailing separator, or empty
  std::vector<std::string> lines;
  std::vector<Section> sections;
  uint32_t version[3] = {7, 5, 6};
  uint32_t init_status = 0;
  std::string client_key; // the key memory calls must pass; empty: the first one seen
  std::vector<Adapter> adapters;
  std::vector<Fault> faults;
};

// Reads and checks the lab file; on failure `error` names the line.
bool LoadLab(const std::string &path, Lab *lab, std::string *error);

// Sets `key = value` in the adapter's section of the file (adding the line
// when absent) and writes the file back.
bool SetAdapterValue(Lab *lab, const Adapter &adapter, const std::string &key,
                     const std::string &value);

bool ParseNumber(const std::string &text, uint32_t *value);

bool ReadWholeFile(const std::string &path, std::string *bytes);
bool WriteWholeFile(const std::string &path, const std::string &bytes);

// A path from the lab file: absolute as it stands, else beside the lab file.
std::string ResolvePath(const std::string &folder, const std::string &path);

// Case-insensitive equality of two MAC texts.
bool SameMac(const std::string &a, const std::string &b);

// Whether a file can be opened for reading (a test's release file).
bool FileExists(const std::string &path);

// The step of the lab programs' waits for a test's release file.
void Pause20Milliseconds();

} // namespace lab
