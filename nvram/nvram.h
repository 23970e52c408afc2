// The legacy adapters' non-volatile memory: layout, checks, size probe, flash
// configuration tests and the header loader. Every routine is given the
// adapter's library record, and the run when it asks the run's library.
#pragma once

#include <cstddef>
#include <cstdint>

struct NicEntry;
struct NicLibRecord;
struct Run;

// NicLibRecord.nvram_flags
enum : uint32_t {
  NVRAM_BOOT_TEXT = 0x1, // the installed boot code carries its own version text
  // `nvram_size` was measured (the EEPROM's wrap found, or the size stored at
  // 242), not taken by default; only then does it bound the reads.
  NVRAM_SIZE_MEASURED = 0x2,
};

constexpr uint32_t NVRAM_MAGIC = 0x669955AA;
constexpr uint32_t NVRAM_CACHE_VALID = 9;
constexpr uint32_t FLASH_CFG1_REGISTER = 0x7014;

// Byte offsets in the memory (header and manufacturing block). Multi-byte
// fields are big-endian except the two CRCs and the size at 242.
enum NvramOffset : uint32_t {
  NVRAM_MAGIC_AT = 0,
  NVRAM_LOAD_ADDRESS = 4,
  NVRAM_BOOT_WORDS = 8,
  NVRAM_BOOT_LOCATION = 12,
  NVRAM_HEADER_CRC = 16,
  NVRAM_DIRECTORY = 20,
  NVRAM_MFG_BLOCK = 116,
  NVRAM_MAC = 126,
  NVRAM_BOOT_MAJOR = 150,
  NVRAM_BOOT_MINOR = 151,
  NVRAM_DEVICE_ID = 160,
  NVRAM_VENDOR_ID = 162,
  NVRAM_SUBSYS_DEVICE_ID = 164,
  NVRAM_SUBSYS_VENDOR_ID = 166,
  NVRAM_SIZE_WORD = 240,
  NVRAM_SIZE_KB = 242,
  NVRAM_MFG_CRC = 252,
  NVRAM_HEADER_SIZE = 512,
};

// Image directory: entry i at NVRAM_DIRECTORY + i * kNvramDirEntrySize.
constexpr uint32_t kNvramDirEntries = 8;
constexpr uint32_t kNvramDirEntrySize = 12;
constexpr uint32_t NVRAM_DIR_LOAD = 0, NVRAM_DIR_TYPE_LENGTH = 4, NVRAM_DIR_OFFSET = 8;
constexpr uint32_t NvramDirType(uint32_t type_length) { return type_length >> 24; }
constexpr uint32_t NvramDirWords(uint32_t type_length) { return type_length & 0x3FFFFF; }

// Running reflected CRC-32 (0xEDB88320), bit by bit.
uint32_t Crc32(const uint8_t *data, std::size_t count, uint32_t crc);

// Buffered flash: page number in bits 9 and up, byte in the 264-byte page in
// bits 0-8.
uint32_t PageToLinear(uint32_t page_address);

bool HasFlashConfigRegister(const NicLibRecord &lib);
bool HasExtendedFlashConfig(const NicLibRecord &lib);
bool HasUmpFirmware(const NicLibRecord &lib);

// Probes of the flash configuration: 1 with the answer in `value` or `flag`;
// 0 when the register could not be read (the out-parameter then unset).
int GetFlashCFG1(Run &run, const NicLibRecord &lib, uint32_t &value);
int ProbeLegacyNvramMode(Run &run, const NicLibRecord &lib, bool &flag);
int ProbeBufferedFlash(Run &run, const NicLibRecord &lib, bool &flag);
int ProbeUnbufferedFlash(Run &run, const NicLibRecord &lib, bool &flag);

// Size of the memory in bytes; 0 on failure (reported). `measured` tells a
// size found in the memory from one assumed for its kind of part.
uint32_t GetNvramSize(Run &run, const NicLibRecord &lib);
uint32_t GetNvramSize(Run &run, const NicLibRecord &lib, bool &measured);

// Fetches, checks and caches the header; 1 on success, 0 on failure.
int LoadNvramInfo(Run &run, NicLibRecord &lib);

// Copies the boot code version from the adapter's cached header into its
// entry; 1 for the typed directory layout, 0 for the signature layout.
int ReadBootCodeVersion(const NicLibRecord &lib, NicEntry &entry);

// Boot code location (linear) and length in bytes, the appended block
// included (`extended` 1). 0, 4 (memory read failed) or 33 (configuration
// register read failed).
int DirNVRAMGetBootStartandLen(Run &run, const NicLibRecord &lib, uint32_t &start, uint32_t &length,
                               uint32_t &extended);
