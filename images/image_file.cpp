#include "images/image_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "encoding/byte_view.h"
#include "nvram/nvram.h"
#include "output/output.h"
#include "platform/files.h"

namespace {

// Zero bytes behind the data, so that a text search always ends.
constexpr std::size_t kZeroTail = 100;

constexpr uint32_t kTypeOptionRom = 0, kTypeManagement = 3, kTypeLimit = 21;
constexpr uint32_t kRomVersionPointer = 8, kRomVersionBias = 28, kMgmtTextOffset = 10;
constexpr uint32_t kOlderRomVersion = 8;
constexpr uint32_t kStandAloneText = 12;
constexpr char kIpmiPrefix[] = "ASFIPMI";

// Closes the file on every way out.
struct OpenFile {
  platform::InputFile *file;
  ~OpenFile() { platform::Close(file); }
};

enum class FileKind { memory, option_rom, ipmi, ump, other };

FileKind KindOf(const ByteView &file) {
  uint32_t magic = 0;
  if (file.Be32(0, magic) && magic == NVRAM_MAGIC) {
    return FileKind::memory;
  }
  uint32_t first = 0;
  if (file.Be16(0, first) && first == 0x55AA) {
    return FileKind::option_rom;
  }
  if (file.Be32(0, magic) && magic == 0x4153461A) {
    return FileKind::ipmi;
  }
  if (file.Be32(0, magic) && magic == 0x554D501A) {
    return FileKind::ump;
  }
  return FileKind::other;
}

// The text at `at` up to its first zero byte or the file's end (the bytes
// behind the file read as zero).
std::string_view TextAt(const ByteView &file, uint64_t at) {
  std::string_view text;
  if (!file.TextUpTo(at, file.size, text)) {
    return {};
  }
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "%d.%02d" read from the character before the text's first '.': one digit,
// then at most two. False when the text holds no '.'.
bool ReadDottedVersion(const ByteView &file, uint64_t text_at, uint32_t &major, uint32_t &minor) {
  const std::string_view text = TextAt(file, text_at);
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  uint32_t before = 0;
  const uint64_t digit_at = text_at + dot - 1;
  if (text_at + dot == 0 || !file.U8(digit_at, before) || !IsDigit(static_cast<char>(before))) {
    return true; // nothing a number could be read from: 0.0
  }
  major = before - '0';
  minor = 0;
  for (std::size_t i = dot + 1; i < text.size() && i <= dot + 2 && IsDigit(text[i]); ++i) {
    minor = minor * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return true;
}

// Build, minor and major stored from `at` on; false when `at` lies past the
// file. A byte behind the file's end reads as zero.
bool ReadVersionBytes(const ByteView &file, uint64_t at, uint32_t (&version)[3]) {
  if (at >= file.size) {
    return false;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t byte = 0;
    version[2 - i] = file.U8(at + i, byte) ? byte : 0;
  }
  return true;
}

// The option ROM version of the image at `image`: build, minor and major at
// image + P + 28 with P the little-endian 16 bits at image + 8.
bool ReadRomVersion(const ByteView &file, uint64_t image, uint32_t (&version)[3]) {
  uint32_t pointer = 0;
  if (!file.Le16(image + kRomVersionPointer, pointer)) {
    return false;
  }
  return ReadVersionBytes(file, image + pointer + kRomVersionBias, version);
}

// The version an option ROM of the older (signature) directory layout
// carries itself: build, minor and major at image + 8 to + 10, where the
// installed memory's inventory reads them. Such a ROM holds no version
// pointer.
bool ReadOlderRomVersion(const ByteView &file, uint64_t image, uint32_t (&version)[3]) {
  return ReadVersionBytes(file, image + kOlderRomVersion, version);
}

// The boot code version, the identity and the MAC of the manufacturing
// block; a file cut short of it reads as zeros.
void ReadMemoryIdentity(const ByteView &file, UpgradeSelection &selection) {
  uint32_t major = 0, minor = 0, word = 0;
  if (!file.U8(NVRAM_BOOT_MAJOR, major) || !file.U8(NVRAM_BOOT_MINOR, minor)) {
    major = minor = 0;
  }
  selection.image_version[FW_BOOTCODE][0] = major;
  selection.image_version[FW_BOOTCODE][1] = minor;
  selection.sel_flags |= SEL_BOOTCODE;
  const struct {
    uint32_t offset;
    uint16_t UpgradeSelection::*field;
  } identity[] = {
      {NVRAM_DEVICE_ID, &UpgradeSelection::image_device_id},
      {NVRAM_VENDOR_ID, &UpgradeSelection::image_vendor_id},
      {NVRAM_SUBSYS_DEVICE_ID, &UpgradeSelection::image_subsys_device_id},
      {NVRAM_SUBSYS_VENDOR_ID, &UpgradeSelection::image_subsys_vendor_id},
  };
  for (const auto &id : identity) {
    selection.*id.field = file.Be16(id.offset, word) ? static_cast<uint16_t>(word) : 0;
  }
  uint32_t mac[6] = {};
  for (uint32_t i = 0; i < 6; ++i) {
    if (!file.U8(NVRAM_MAC + i, mac[i])) {
      mac[i] = 0;
    }
  }
  std::snprintf(selection.image_mac, sizeof selection.image_mac, "%02X%02X%02X%02X%02X%02X", mac[0],
                mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// The management image of the typed layout: its IPMI version text.
void ReadManagementImage(const ByteView &file, uint32_t offset, UpgradeSelection &selection) {
  uint32_t text_offset = 0;
  if (!file.Be16(uint64_t{offset} + kMgmtTextOffset, text_offset)) {
    return;
  }
  const uint64_t text_at = uint64_t{offset} + text_offset;
  if (text_at >= file.size ||
      TextAt(file, text_at).substr(0, sizeof kIpmiPrefix - 1) != std::string_view(kIpmiPrefix)) {
    return;
  }
  if (ReadDottedVersion(file, text_at, selection.image_version[FW_IPMI][0],
                        selection.image_version[FW_IPMI][1])) {
    selection.sel_flags |= SEL_IPMI;
  }
}

// The images the directory lists: option ROM and management versions.
void ReadMemoryDirectory(const ByteView &file, bool signature_layout, UpgradeSelection &selection) {
  for (uint32_t i = 0; i < kNvramDirEntries; ++i) {
    const uint64_t entry = NVRAM_DIRECTORY + uint64_t{i} * kNvramDirEntrySize;
    uint32_t type_length = 0, offset = 0;
    if (!file.Be32(entry + NVRAM_DIR_TYPE_LENGTH, type_length) ||
        !file.Be32(entry + NVRAM_DIR_OFFSET, offset)) {
      continue;
    }
    const uint32_t type = NvramDirType(type_length);
    if (NvramDirWords(type_length) == 0 || offset >= file.size) {
      continue;
    }
    if (signature_layout) {
      uint32_t mark = 0;
      if (file.Be16(offset, mark) && mark == 0x55AA &&
          ReadOlderRomVersion(file, offset, selection.image_version[FW_PXE])) {
        selection.sel_flags |= SEL_PXE;
      }
      continue;
    }
    if (type >= kTypeLimit) {
      continue;
    }
    if (type == kTypeOptionRom && ReadRomVersion(file, offset, selection.image_version[FW_PXE])) {
      selection.sel_flags |= SEL_PXE;
    } else if (type == kTypeManagement) {
      ReadManagementImage(file, offset, selection);
    }
  }
}

void InspectMemoryImage(const ByteView &file, UpgradeSelection &selection) {
  ReadMemoryIdentity(file, selection);
  const uint32_t major = selection.image_version[FW_BOOTCODE][0],
                 minor = selection.image_version[FW_BOOTCODE][1];
  ReadMemoryDirectory(file, major < 2 || (major == 2 && minor < 6), selection);
}

} // namespace

bool ReadFileToBuffer(Run &run, const std::string &path, uint64_t offset, uint64_t size,
                      uint64_t maximum, uint64_t &count, FileBuffer &buffer) {
  unsigned long error = 0;
  OpenFile file{platform::OpenForReading(path, error)};
  if (file.file == nullptr) {
    debug_write(run.output, "UtilReadFileMemAlloc() open() %s failed %lu\r\n", path.c_str(), error);
    return false;
  }
  uint64_t file_size = 0;
  if (!platform::FileSize(file.file, file_size, error)) {
    debug_write(run.output, "UtilReadFileMemAlloc() fstat() %s failed %lu\r\n", path.c_str(),
                error);
    return false;
  }
  if (file_size > maximum) {
    Output(run.output, MSG_ERROR, "File size %lu is too big, max is %lu!\r\n",
           static_cast<unsigned long>(file_size), static_cast<unsigned long>(maximum));
    return false;
  }
  debug_write(run.output, "File Name   : %s\r\n", path.c_str());
  debug_write(run.output, "File Size   : %lu\r\n", static_cast<unsigned long>(file_size));
  if (size == 0) {
    size = file_size;
  }
  // Only the tail needs zeroing: the read fills the rest.
  buffer.bytes.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(size) + kZeroTail]);
  if (buffer.bytes == nullptr) {
    Output(run.output, MSG_ERROR, "Cannot allocate memory for size %lu\r\n",
           static_cast<unsigned long>(size));
    return false;
  }
  std::memset(buffer.bytes.get() + size, 0, kZeroTail);
  if (!platform::Seek(file.file, offset, error)) {
    debug_write(run.output, "UtilReadFileMemAlloc() lseek() %s failed %lu\r\n", path.c_str(),
                error);
    return false;
  }
  if (!platform::ReadExactly(file.file, buffer.bytes.get(), static_cast<std::size_t>(size),
                             error)) {
    debug_write(run.output, "UtilReadFileMemAlloc() read() %s failed %lu\r\n", path.c_str(), error);
    return false;
  }
  count = size;
  buffer.size = static_cast<std::size_t>(size);
  debug_write(run.output, "Offset      : 0x%08x\n", static_cast<unsigned>(offset));
  debug_write(run.output, "Bytes Read  : %lu\n", static_cast<unsigned long>(size));
  return true;
}

bool TryInspectImageFile(Run &run, const NicLibRecord &lib, UpgradeSelection &selection,
                         const std::string &path) {
  FileBuffer buffer;
  uint64_t count = 0;
  if (!ReadFileToBuffer(run, path, 0, 0, kImageFileMax, count, buffer)) {
    Output(run.output, MSG_PLAIN, "Failed to read file (%s) into memory!\n", path.c_str());
    return false;
  }
  InspectImageBuffer(lib, selection, buffer);
  return true;
}

void InspectImageBuffer(const NicLibRecord &lib, UpgradeSelection &selection,
                        const FileBuffer &buffer) {
  const ByteView file{buffer.bytes.get(), buffer.size};
  switch (KindOf(file)) {
  case FileKind::memory:
    InspectMemoryImage(file, selection);
    break;
  case FileKind::option_rom:
    if (ReadRomVersion(file, 0, selection.image_version[FW_PXE])) {
      selection.sel_flags |= SEL_PXE;
    }
    break;
  case FileKind::ipmi:
    if (ReadDottedVersion(file, kStandAloneText, selection.image_version[FW_IPMI][0],
                          selection.image_version[FW_IPMI][1])) {
      selection.sel_flags |= SEL_IPMI;
    }
    break;
  case FileKind::ump:
    if (HasUmpFirmware(lib) &&
        ReadDottedVersion(file, kStandAloneText, selection.image_version[FW_UMP][0],
                          selection.image_version[FW_UMP][1])) {
      selection.sel_flags |= SEL_UMP;
    }
    break;
  case FileKind::other:
    break;
  }
}
