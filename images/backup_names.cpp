#include "images/backup_names.h"

#include <cstdio>
#include <span>
#include <string_view>

#include "platform/system.h"
#include "runstate/version_text.h"

namespace {

// One installed component as a name may carry it.
struct NamedPart {
  uint32_t installed_bit;
  const char *letters;
  uint32_t NicEntry::*version[3];
  uint32_t parts;
};

constexpr NamedPart kPxe{
    NIC_HAS_PXE, "p", {&NicEntry::rom_major, &NicEntry::rom_minor, &NicEntry::rom_build}, 3};
constexpr NamedPart kClp{
    NIC_HAS_CLP, "c", {&NicEntry::rom_major, &NicEntry::rom_minor, &NicEntry::rom_build}, 3};
constexpr NamedPart kIscsiBoot{NIC_HAS_ISCSI_BOOT,
                               "iS",
                               {&NicEntry::rom_major, &NicEntry::rom_minor, &NicEntry::rom_build},
                               3};
constexpr NamedPart kIscsi{NIC_HAS_ISCSI,
                           "iS",
                           {&NicEntry::iscsi_major, &NicEntry::iscsi_minor, &NicEntry::iscsi_build},
                           3};
constexpr NamedPart kIpmi{
    NIC_HAS_IPMI, "i", {&NicEntry::ipmi_major, &NicEntry::ipmi_minor, nullptr}, 2};
constexpr NamedPart kUmp{
    NIC_HAS_UMP, "u", {&NicEntry::ump_major, &NicEntry::ump_minor, &NicEntry::ump_build}, 3};
constexpr NamedPart kNcsi{
    NIC_HAS_NCSI, "n", {&NicEntry::ncsi_major, &NicEntry::ncsi_minor, &NicEntry::ncsi_build}, 3};

// The order in which installed components are looked at; the first one
// installed names the file.
struct NameCase {
  const NamedPart *legacy[6];
  const NamedPart *multi_function[7];
};

// A: the boot code write itself; B: another write after a boot code write in
// this run (the name carries the selected boot code); C: another write alone.
constexpr NameCase kBootCodeWrite{{&kPxe, &kIpmi, &kClp, &kIscsiBoot, &kUmp},
                                  {&kPxe, &kClp, &kIscsiBoot, &kIscsi, &kUmp}};
constexpr NameCase kAfterBootCode{{&kPxe, &kClp, &kIscsiBoot, &kIpmi, &kUmp},
                                  {&kNcsi, &kUmp, &kIscsi, &kIscsiBoot, &kClp, &kPxe}};
constexpr NameCase kWithoutBootCode{{&kUmp, &kIpmi, &kIscsiBoot, &kClp, &kPxe},
                                    {&kNcsi, &kUmp, &kIscsi, &kIscsiBoot, &kClp, &kPxe}};

} // namespace

std::string BackupFileName(const std::string &folder, const NicEntry &entry,
                           const UpgradeSelection &selection, FwComponent component) {
  const bool legacy = entry.nic_type == NIC_TYPE_LEGACY;
  const bool boot_code_write = component == FW_BOOTCODE;
  const bool after_boot_code = !boot_code_write && (selection.sel_flags & UPG_BOOTCODE) != 0;
  const NameCase &name_case = boot_code_write   ? kBootCodeWrite
                              : after_boot_code ? kAfterBootCode
                                                : kWithoutBootCode;

  uint32_t boot_code[3] = {entry.bootcode_major, entry.bootcode_minor, entry.bootcode_build};
  if (after_boot_code) {
    for (int i = 0; i < 3; ++i) {
      boot_code[i] = selection.bootcode_ver[i];
    }
  }
  char mac[16];
  std::snprintf(mac, sizeof mac, "%-12s", entry.mac_address);
  std::string name = folder + mac + ".bc" + VersionNumbersText(boot_code, legacy ? 2 : 3);

  for (const NamedPart *part : legacy
                                   ? std::span<const NamedPart *const>(name_case.legacy)
                                   : std::span<const NamedPart *const>(name_case.multi_function)) {
    if (part == nullptr || (entry.flags & part->installed_bit) == 0) {
      continue;
    }
    uint32_t version[3] = {};
    for (uint32_t i = 0; i < part->parts; ++i) {
      version[i] = entry.*part->version[i];
    }
    name += std::string(".") + part->letters + VersionNumbersText(version, part->parts);
    break;
  }
  return name + ".bin";
}

std::string FirstFreeName(const std::string &name,
                          const std::function<bool(const std::string &)> &taken) {
  if (!taken(name)) {
    return name;
  }
  static constexpr std::string_view kEnd = ".bin";
  const bool has_end = name.size() >= kEnd.size() &&
                       std::string_view(name).substr(name.size() - kEnd.size()) == kEnd;
  const std::string stem = has_end ? name.substr(0, name.size() - kEnd.size()) : name;
  const std::string end = has_end ? std::string(kEnd) : std::string();
  // Ends: only finitely many names are ever taken.
  for (unsigned long number = 2;; ++number) {
    std::string candidate = stem + "-" + std::to_string(number) + end;
    if (!taken(candidate)) {
      return candidate;
    }
  }
}

std::string TakeBackupFileName(Run &run, const NicEntry &entry, const UpgradeSelection &selection,
                               FwComponent component) {
  std::string name = FirstFreeName(
      BackupFileName(run.paths.backup_folder, entry, selection, component),
      [&run](const std::string &candidate) {
        return run.backup_names.count(candidate) != 0 || platform::PathExists(candidate);
      });
  run.backup_names.insert(name);
  return name;
}
