/*
 * Reads the installed firmware versions of a legacy adapter from its NVRAM into a NicEntry's
 * `installed` slots and `flags` bits. ReadLegacyFwVersions first loads the cached header with
 * LoadNvramInfo, takes the boot code version (which also picks the directory layout), and checks
 * the boot code bounds. It then walks the directory entries of the cached header: WalkTyped
 * dispatches on the image type and adds the UMP version from the ASF table, while WalkSignature
 * looks for images starting with 55 AA and then consults the legacy firmware info record. Every
 * NVRAM read goes through ReadImage, which reports a failure and lets the caller return
 * kReadFailed.
 */
#include "nvram/legacy_inventory.h"

#include <cstdio>
#include <cstring>

#include "adapters/adapter_table.h"
#include "adapters/models.h"
#include "encoding/byte_view.h"
#include "encoding/version_text.h"
#include "nvram/nvram.h"
#include "nvram/nvram_read.h"
#include "nvram/option_rom_signature.h"
#include "output/output.h"
#include "run/run.h"

namespace {

// WalkTyped skips any directory entry whose type is kTypeLimit or above, even when it has words.
constexpr uint32_t kTypeOptionRom = 0, kTypeManagement = 3, kTypeLimit = 21;
constexpr uint8_t kManagementHeader[8] = {0x0E, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};
constexpr char kIpmiPrefix[] = "ASFIPMI";
// Same value as the 4 that the header documents for a failed memory information load, memory read
// or ASF table.
constexpr int kReadFailed = 4;

// Type-0 image of the typed layout.
constexpr uint32_t ROM_VERSION_POINTER = 8, ROM_VERSION_BIAS = 28;
// Type-3 image.
constexpr uint32_t MGMT_TEXT_OFFSET = 10, kMgmtTextLength = 16;
// Option ROM of the signature layout.
constexpr uint32_t ROM55AA_VERSION = 8;

// One decoded directory entry; the zero-initialised value has `words` 0, which both walks treat as
// an empty slot.
struct DirEntry {
  uint32_t type;
  uint32_t words;
  uint32_t offset;
};

// Entry `index` sits at NVRAM_DIRECTORY + index * kNvramDirEntrySize in the cached header; type
// and word count are both split out of one big-endian word by NvramDirType and NvramDirWords, and
// the image offset is the next big-endian word.
DirEntry DirEntryOf(const NicLibRecord &lib, uint32_t index) {
  const ByteView header = ViewOf(lib.nvram_header);
  const uint32_t at = NVRAM_DIRECTORY + index * kNvramDirEntrySize;
  uint32_t type_length = 0, offset = 0;
  if (!header.Be32(uint64_t{at} + NVRAM_DIR_TYPE_LENGTH, type_length) ||
      !header.Be32(uint64_t{at} + NVRAM_DIR_OFFSET, offset)) {
    return DirEntry{}; // past the cached header: an empty entry
  }
  return DirEntry{NvramDirType(type_length), NvramDirWords(type_length), offset};
}

// Where a failed read is reported: detail line through debug_write or
// log_write, then the error line (if any).
enum class Detail { Debug, Log };

// Reads `count` bytes at `at`, reporting a failure in the given place.
bool ReadImage(Run &run, const NicLibRecord &lib, uint64_t at, void *out, uint32_t count,
               Detail detail, const char *error = "Failed to read NVRAM!\r\n") {
  // Only a status of 0 counts as success; any other status prints the detail line and then always
  // the error line.
  const uint32_t status = NvramReadAt(run, lib, at, out, count);
  if (status == 0) {
    return true;
  }
  if (detail == Detail::Debug) {
    debug_write(run.output, "ZorviReadFirmware() failed %lu\r\n",
                static_cast<unsigned long>(status));
  } else {
    log_write(run.output, "ZorviReadFirmware() failed %lu\r\n", static_cast<unsigned long>(status));
  }
  Output(run.output, MSG_ERROR, "%s", error);
  return false;
}

// The record is zeroed and tagged with kAsfTableVersion in byte 0 before the library fills it; the
// library's status is returned unchanged, and callers treat 0 as success.
uint32_t QueryAsfTable(Run &run, const NicLibRecord &lib, uint8_t (&record)[kAsfTableSize]) {
  std::memset(record, 0, sizeof record);
  record[0] = static_cast<uint8_t>(kAsfTableVersion);
  return run.library->api.ZorviGetASFTable(NicInfoU32(lib, NIC_INFO_HANDLE), record);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Type-0 image: version through the pointer at +8, kind from the signature.
int ReadOptionRomTyped(Run &run, const NicLibRecord &lib, NicEntry &entry, uint32_t image) {
  uint8_t pointer[2];
  if (!ReadImage(run, lib, uint64_t{image} + ROM_VERSION_POINTER, pointer, sizeof pointer,
                 Detail::Debug)) {
    return kReadFailed;
  }
  // The pointer is stored least significant byte first, for example bytes 0x34 0x12 give p =
  // 0x1234, so the version is read at image + 0x1234 + 28.
  const uint32_t p = static_cast<uint32_t>(pointer[1]) << 8 | pointer[0];
  uint8_t version[3];
  if (!ReadImage(run, lib, uint64_t{image} + p + ROM_VERSION_BIAS, version, sizeof version,
                 Detail::Debug)) {
    return kReadFailed;
  }
  // The three version bytes land in reverse order: bytes {3, 1, 2} become installed {2, 1, 3}.
  entry.installed[kOptionRomSlot][2] = version[0];
  entry.installed[kOptionRomSlot][1] = version[1];
  entry.installed[kOptionRomSlot][0] = version[2];

  uint8_t signature[kRomSignatureSize];
  if (!ReadImage(run, lib, uint64_t{image} + kRomSignatureOffset, signature, kRomSignatureWord,
                 Detail::Debug, "Failed to read NVRAM2!\r\n")) {
    return kReadFailed;
  }
  // Recognition starts from one word; `seen.needs` says how many bytes it wants, and the loop
  // below appends one word per pass and re-recognises the whole prefix until `have` covers it. The
  // PXE bit comes only from this first pass.
  RomSignature seen = RecogniseRomSignature({signature, kRomSignatureWord}, RomLayout::typed);
  if (seen.pxe) {
    entry.flags |= NIC_HAS_PXE;
  }
  for (uint32_t have = kRomSignatureWord; seen.needs > have; have += kRomSignatureWord) {
    if (!ReadImage(run, lib, uint64_t{image} + kRomSignatureOffset + have, signature + have,
                   kRomSignatureWord, Detail::Debug)) {
      return kReadFailed;
    }
    seen = RecogniseRomSignature({signature, have + kRomSignatureWord}, RomLayout::typed);
  }
  // The boot agent is taken from the final recognition, after all the words it asked for have been
  // read.
  if (seen.agent == BootAgent::iscsi_boot) {
    entry.flags |= NIC_HAS_ISCSI_BOOT;
  } else if (seen.agent == BootAgent::clp) {
    entry.flags |= NIC_HAS_CLP;
  }
  return 0;
}

// Type-3 image: IPMI version text and the ASF table's enabled bit.
int ReadManagementImage(Run &run, const NicLibRecord &lib, NicEntry &entry, uint32_t image) {
  // The first 8 bytes must equal kManagementHeader, and bytes 10 and 11 hold the big-endian text
  // offset, for example 0x01 0x20 puts the text at image + 0x120.
  uint8_t head[12];
  if (!ReadImage(run, lib, image, head, sizeof head, Detail::Log)) {
    return kReadFailed;
  }
  // A different header is not an error; the image is simply skipped.
  if (std::memcmp(head, kManagementHeader, sizeof kManagementHeader) != 0) {
    return 0;
  }
  const uint32_t text_offset =
      static_cast<uint32_t>(head[MGMT_TEXT_OFFSET]) << 8 | head[MGMT_TEXT_OFFSET + 1];
  uint8_t bytes[kMgmtTextLength];
  if (!ReadImage(run, lib, uint64_t{image} + text_offset, bytes, sizeof bytes, Detail::Log)) {
    return kReadFailed;
  }
  char text[kMgmtTextLength + 1];
  // The field and the buffer have the same size, so this always succeeds, and `text` is terminated
  // even when all 16 bytes are nonzero.
  if (!ByteView{bytes, sizeof bytes}.Text(0, sizeof bytes, text, sizeof text)) {
    return 0;
  }
  const char *dot = std::strchr(text, '.');
  if (std::strncmp(text, kIpmiPrefix, sizeof kIpmiPrefix - 1) != 0 || dot == nullptr) {
    return 0;
  }
  // "%d.%02d" from the character before the '.': one digit, then at most two.
  uint32_t major = 0, minor = 0;
  // The text begins with the 7-character prefix, which has no '.', so `dot` is at index 7 or later
  // and dot[-1] lies inside `text`. For example "ASFIPMI v1.05" gives major 1 and minor 5, and
  // "1.234" gives minor 23; a non-digit before the '.' leaves both 0 but the IPMI bit is still
  // set.
  if (IsDigit(dot[-1])) {
    major = static_cast<uint32_t>(dot[-1] - '0');
    for (int i = 1; i <= 2 && IsDigit(dot[i]); ++i) {
      minor = minor * 10 + static_cast<uint32_t>(dot[i] - '0');
    }
  }
  entry.installed[FW_IPMI][0] = major;
  entry.installed[FW_IPMI][1] = minor;
  entry.flags |= NIC_HAS_IPMI;

  uint8_t asf[kAsfTableSize];
  // On failure the IPMI version and bit written above stay in `entry`; only `ipmi_state` is left
  // unset.
  if (QueryAsfTable(run, lib, asf) != 0) {
    log_write(run.output, "ZorviGetASFTable() failed\n");
    return kReadFailed;
  }
  const uint32_t enabled = FieldLe32<ASF_TABLE_ENABLED>(asf);
  std::snprintf(entry.ipmi_state, sizeof entry.ipmi_state, "%s",
                (enabled & 1) != 0 ? "(Enabled)" : "(Disabled)");
  return 0;
}

// Visits every directory slot in order and stops at the first image whose read fails, returning
// kReadFailed; types other than 0 and 3 are passed over.
int WalkTyped(Run &run, NicEntry &entry, const NicLibRecord &lib) {
  for (uint32_t i = 0; i < kNvramDirEntries; ++i) {
    const DirEntry dir = DirEntryOf(lib, i);
    if (dir.words == 0 || dir.type >= kTypeLimit) {
      continue;
    }
    int result = 0;
    if (dir.type == kTypeOptionRom) {
      result = ReadOptionRomTyped(run, lib, entry, dir.offset);
    } else if (dir.type == kTypeManagement) {
      result = ReadManagementImage(run, lib, entry, dir.offset);
    }
    if (result != 0) {
      return result;
    }
  }
  uint32_t major = 0, minor = 0, found = 0;
  // The UMP slot is filled and flagged only for chip families with UMP firmware whose ASF text
  // parsed; otherwise all three fields are zeroed and no bit is added.
  if (HasUmpFirmware(lib) && GetAsfFwVersion(run, lib, major, minor, found) == 0 && found == 1) {
    entry.installed[FW_UMP][0] = major;
    entry.installed[FW_UMP][1] = minor;
    entry.installed[FW_UMP][2] = 0;
    entry.flags |= NIC_HAS_UMP;
  } else {
    entry.installed[FW_UMP][0] = entry.installed[FW_UMP][1] = entry.installed[FW_UMP][2] = 0;
  }
  return 0;
}

// Every nonempty entry is read at its offset regardless of type; a later 55 AA image overwrites
// the option ROM version of an earlier one. Only the first three of the four version bytes are
// used, in reverse order.
int WalkSignature(Run &run, NicEntry &entry, const NicLibRecord &lib) {
  for (uint32_t i = 0; i < kNvramDirEntries; ++i) {
    const DirEntry dir = DirEntryOf(lib, i);
    if (dir.words == 0) {
      continue;
    }
    uint8_t start[4], version[4];
    if (!ReadImage(run, lib, dir.offset, start, sizeof start, Detail::Debug)) {
      return kReadFailed;
    }
    if (start[0] != 0x55 || start[1] != 0xAA) {
      continue;
    }
    if (!ReadImage(run, lib, uint64_t{dir.offset} + ROM55AA_VERSION, version, sizeof version,
                   Detail::Debug)) {
      return kReadFailed;
    }
    entry.flags |= NIC_HAS_PXE;
    entry.installed[kOptionRomSlot][2] = version[0];
    entry.installed[kOptionRomSlot][1] = version[1];
    entry.installed[kOptionRomSlot][0] = version[2];
  }

  // The result is not looked at: an untouched record has empty texts.
  uint8_t info[kFwInfoT2Size] = {};
  // The version tag is copied in host byte order into the first four bytes.
  const uint32_t record_version = kFwInfoT2Version;
  std::memcpy(info, &record_version, sizeof record_version);
  run.library->api.ZorviGetLegacyFwInfo(NicInfoU32(lib, NIC_INFO_HANDLE), info);
  const ByteView view = ViewOf(info);
  char text[kFwInfoT2RomTextWidth + 1];
  // The ROM text replaces the option ROM version only on models that IsRomTextModel accepts and
  // only when it has at least 5 characters.
  if (IsRomTextModel(NicInfoU32(lib, NIC_INFO_DEVICE), NicInfoU32(lib, NIC_INFO_SUBSYS_DEVICE)) &&
      view.Text(FWINFO_T2_ROM_TEXT, kFwInfoT2RomTextWidth, text, sizeof text) &&
      std::strlen(text) >= 5) {
    ParseVersionText(run.output, text, entry.installed[kOptionRomSlot][0],
                     entry.installed[kOptionRomSlot][1], entry.installed[kOptionRomSlot][2]);
  }
  uint32_t ncsi_kind = 0;
  // `text` has room for 61 bytes, so the 16-byte NCSI field always fits whole.
  if (view.Le32(FWINFO_T2_NCSI_KIND, ncsi_kind) && ncsi_kind == kNcsiKindValid &&
      view.Text(FWINFO_T2_NCSI_TEXT, kFwInfoT2NcsiTextWidth, text, sizeof text) &&
      std::strlen(text) >= 5) {
    ParseVersionText(run.output, text, entry.installed[FW_NCSI][0], entry.installed[FW_NCSI][1],
                     entry.installed[FW_NCSI][2]);
    entry.flags |= NIC_HAS_NCSI;
  }
  return 0;
}

} // namespace

// Returns 2 on a failed library call, an unreadable field, text shorter than 5 characters or no
// '.'; in those cases `major` and `minor` are left unchanged as well as `found`.
int GetAsfFwVersion(Run &run, const NicLibRecord &lib, uint32_t &major, uint32_t &minor,
                    uint32_t &found) {
  uint8_t asf[kAsfTableSize];
  const uint32_t status = QueryAsfTable(run, lib, asf);
  if (status != 0) {
    debug_write(run.output, "ZorviGetASFTable() failed %lu\n", static_cast<unsigned long>(status));
    return 2;
  }
  char text[kAsfFwVerDescWidth + 1];
  if (!ViewOf(asf).Text(ASF_TABLE_FW_VER_DESC, kAsfFwVerDescWidth, text, sizeof text)) {
    return 2;
  }
  const int length = static_cast<int>(std::strlen(text));
  const char *dot = std::strchr(text, '.');
  if (length < 5 || dot == nullptr) {
    debug_write(run.output,
                "pNic_asf->firmware_ver_desc failed .. length = %d , decimal location = %d\n",
                length, dot == nullptr ? -1 : static_cast<int>(dot - text));
    return 2;
  }
  // The `dot > text` test covers a text that starts with '.'; for example "v2.10a" gives major 2
  // and minor 10.
  major = dot > text && IsDigit(dot[-1]) ? static_cast<uint32_t>(dot[-1] - '0') : 0;
  // At most 15 digits follow the '.'; the number saturates rather than wraps.
  uint64_t number = 0;
  for (const char *c = dot + 1; IsDigit(*c); ++c) {
    number = number * 10 + static_cast<uint64_t>(*c - '0');
    if (number > UINT32_MAX) {
      number = UINT32_MAX;
    }
  }
  // For example a run of ten 9s after the '.' clamps to 4294967295.
  minor = static_cast<uint32_t>(number);
  found = 1;
  return 0;
}

// LoadNvramInfo must run first, because ReadBootCodeVersion and DirEntryOf read the cached header
// and the boot text flag it sets. The boot code start, length and extension are discarded here;
// only the status matters.
int ReadLegacyFwVersions(Run &run, NicLibRecord &lib, NicEntry &entry) {
  if (LoadNvramInfo(run, lib) == 0) {
    Output(run.output, MSG_ERROR,
           "Failed to get NVRAM information!\r\nPlease make sure no other "
           "applications are excersizing the same NIC.\r\n");
    return kReadFailed;
  }
  const int layout = ReadBootCodeVersion(lib, entry);
  uint32_t start = 0, length = 0, extended = 0;
  const int status = DirNVRAMGetBootStartandLen(run, lib, start, length, extended);
  if (status != 0) {
    Output(run.output, MSG_ERROR, "Failed to get boot code information!\r\n");
    return status;
  }
  // A layout of 1 means the boot code is the typed kind (boot text present or version 2.6 or
  // later).
  return layout == 1 ? WalkTyped(run, entry, lib) : WalkSignature(run, entry, lib);
}
