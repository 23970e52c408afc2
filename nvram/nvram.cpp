/*
 * Loads an adapter's NVRAM header into its library record, checks it, and works out the memory's
 * kind and size. LoadNvramInfo opens diagnostic access, reads the header, checks the magic and two
 * CRCs, marks the cache valid, sizes the memory with GetNvramSize, and finally looks for a boot
 * code version text. The flash probes read the FLASH_CFG1 register through GetFlashCFG1 and
 * interpret it by chip family, taken from the top bits of a revision value. The probes return 1
 * and set `flag` when they could decide, and 0 when the register read failed.
 */
#include "nvram/nvram.h"

#include "adapters/adapter_table.h"
#include "encoding/byte_view.h"
#include "nvram/nvram_read.h"
#include "output/output.h"
#include "run/run.h"
#include "zorvi/diagnostic_access.h"

namespace {

constexpr uint32_t kCfgBit0 = 0x1, kCfgBit1 = 0x2, kCfgBit25 = 0x2000000, kCfgBit31 = 0x80000000;
constexpr uint32_t kCfgTypeMask = 0x3000003;
// The first of these offsets whose word reads back as NVRAM_MAGIC is taken as the size; if none
// matches, kEepromLargest is assumed.
constexpr uint32_t kEepromProbeOffsets[] = {2048, 4096, 8192, 16384, 32768};
constexpr uint32_t kEepromLargest = 65536;
constexpr uint32_t kFlashUnbufferedSmall = 65536;
constexpr uint32_t kFlashDefault = 131072;

// For example a revision of 0x5001 gives family 5.
uint32_t ChipFamily(uint32_t revision) { return revision >> 12; }

bool BothLowBits(uint32_t value) {
  return (value & (kCfgBit0 | kCfgBit1)) == (kCfgBit0 | kCfgBit1);
}

void ReportFailedRead(Run &run, uint32_t status) {
  debug_write(run.output, "ZorviReadFirmware() failed %lu\r\n", static_cast<unsigned long>(status));
  Output(run.output, MSG_ERROR, "Failed to read NVRAM!\r\n");
}

// CRC of `count` header bytes at `from` against the value stored least
// significant byte first at `stored_at`.
bool HeaderCrcMatches(const NicLibRecord &lib, uint32_t from, uint32_t count, uint32_t stored_at) {
  const ByteView header = ViewOf(lib.nvram_header);
  uint32_t stored = 0;
  if (!header.Has(from, count) || !header.Le32(stored_at, stored)) {
    return false;
  }
  return ~Crc32(lib.nvram_header + from, count, 0xFFFFFFFF) == stored;
}

// Reads the boot code head and, when it names a version text, the text.
// Only the flag is kept; failures are debug messages and do not fail the load.
void DetectBootCodeText(Run &run, NicLibRecord &lib) {
  // The boot location and load address come from the cached header; on buffered flash the location
  // is a page address and is converted to a linear one first.
  uint32_t location = FieldBe32<NVRAM_BOOT_LOCATION>(lib.nvram_header);
  const uint32_t load_address = FieldBe32<NVRAM_LOAD_ADDRESS>(lib.nvram_header);
  bool buffered = false;
  if (ProbeBufferedFlash(run, lib, buffered) == 0) {
    debug_write(run.output, "Failed to get NVRM type.\r\n");
    return;
  }
  if (buffered) {
    location = PageToLinear(location);
  }
  uint8_t head[12];
  uint32_t status = NvramRead(run, lib, location, head, sizeof head);
  if (status != 0) {
    debug_write(run.output, "ZorviReadFirmware() failed %lu\r\n",
                static_cast<unsigned long>(status));
    return;
  }
  // Unless bits 2 and up of byte 3 equal 3 and the word at 4 is zero, there is no version text and
  // the flag stays cleared.
  if ((head[3] >> 2) != 3 || FieldBe32<4>(head) != 0) {
    return;
  }
  // location + text address - load address, which must stay inside 0..4 GB
  const int64_t text_at = int64_t{location} + int64_t{FieldBe32<8>(head)} - int64_t{load_address};
  uint8_t text[16];
  // A negative position is reported as the refused-read status, the same way a failed read is;
  // positions above 4 GB are left to NvramReadAt.
  status = text_at < 0 ? NVRAM_READ_REFUSED
                       : NvramReadAt(run, lib, static_cast<uint64_t>(text_at), text, sizeof text);
  if (status != 0) {
    debug_write(run.output, "ZorviReadFirmware() failed %lu\r\n",
                static_cast<unsigned long>(status));
    return;
  }
  lib.nvram_flags |= NVRAM_BOOT_TEXT;
}

} // namespace

// Bitwise, least-significant-bit-first CRC-32 with the reflected polynomial 0xEDB88320; the caller
// chooses the starting value and any final inversion, as HeaderCrcMatches does.
uint32_t Crc32(const uint8_t *data, std::size_t count, uint32_t crc) {
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return crc;
}

// Turns a 512-byte page address into a linear address of 264-byte pages, for example 0x403 (page
// 2, byte 3) becomes 2 * 264 + 3 = 531.
uint32_t PageToLinear(uint32_t page_address) {
  return (page_address >> 9) * 264 + (page_address & 0x1FF);
}

// Chip families 0 and 7 have no flash configuration register, so the probes decide for them
// without reading it.
bool HasFlashConfigRegister(const NicLibRecord &lib) {
  const uint32_t family = ChipFamily(NicInfoU32(lib, NIC_INFO_CHIP_REV));
  return family != 0 && family != 7;
}

bool HasExtendedFlashConfig(const NicLibRecord &lib) {
  const uint32_t family = ChipFamily(NicInfoU32(lib, NIC_INFO_ASIC_REV));
  return family == 4 || family == 5;
}

bool HasUmpFirmware(const NicLibRecord &lib) {
  const uint32_t family = ChipFamily(NicInfoU32(lib, NIC_INFO_ASIC_REV));
  return family == 5 || family == 8 || family == 9;
}

// `value` is written only by the library; on failure the debug message names the adapter, and 0 is
// returned.
int GetFlashCFG1(Run &run, const NicLibRecord &lib, uint32_t &value) {
  const ZorviLibrary &library = *run.library;
  const uint32_t status = library.api.ZorviReadNicMem(
      NicInfoU32(lib, NIC_INFO_HANDLE), 0, FLASH_CFG1_REGISTER, &value, library.client_key.c_str());
  if (status != 0) {
    debug_write(run.output, "GetFlashCFG1() ZorviReadNicMem() failed %lu(%s)\r\n",
                static_cast<unsigned long>(status), NicDescription(lib).c_str());
    return 0;
  }
  return 1;
}

// Without the register the memory is assumed to be in legacy mode; otherwise bit 31 of the
// register decides.
int ProbeLegacyNvramMode(Run &run, const NicLibRecord &lib, bool &flag) {
  if (!HasFlashConfigRegister(lib)) {
    flag = true;
    return 1;
  }
  uint32_t value = 0;
  if (GetFlashCFG1(run, lib, value) == 0) {
    return 0;
  }
  flag = (value & kCfgBit31) != 0;
  return 1;
}

int ProbeBufferedFlash(Run &run, const NicLibRecord &lib, bool &flag) {
  bool legacy = false;
  // A failed read inside the legacy probe also ends here with `flag` false and a return of 1, so
  // only the second register read below can make this probe return 0.
  if (ProbeLegacyNvramMode(run, lib, legacy) == 0 || legacy) {
    flag = false;
    return 1;
  }
  uint32_t value = 0;
  if (GetFlashCFG1(run, lib, value) == 0) {
    return 0;
  }
  // Buffered means both low bits are set and, on extended families, bit 25 as well.
  flag = BothLowBits(value) && (!HasExtendedFlashConfig(lib) || (value & kCfgBit25) != 0);
  return 1;
}

int ProbeUnbufferedFlash(Run &run, const NicLibRecord &lib, bool &flag) {
  if (!HasFlashConfigRegister(lib)) {
    flag = false;
    return 1;
  }
  uint32_t value = 0;
  if (GetFlashCFG1(run, lib, value) == 0) {
    return 0;
  }
  // Non-extended families are unbuffered when the low two bits read 01; extended families are
  // first checked for legacy mode.
  if (!HasExtendedFlashConfig(lib)) {
    flag = (value & 3) == 1;
    return 1;
  }
  bool legacy = false;
  if (ProbeLegacyNvramMode(run, lib, legacy) == 0 || legacy) {
    flag = false;
    return 1;
  }
  flag = (BothLowBits(value) && (value & kCfgBit25) == 0) || (value & kCfgTypeMask) == 0x3000001;
  return 1;
}

uint32_t GetNvramSize(Run &run, const NicLibRecord &lib) {
  bool measured = false;
  return GetNvramSize(run, lib, measured);
}

uint32_t GetNvramSize(Run &run, const NicLibRecord &lib, bool &measured) {
  measured = false;
  bool buffered = false, unbuffered = false;
  if (ProbeBufferedFlash(run, lib, buffered) == 0 ||
      ProbeUnbufferedFlash(run, lib, unbuffered) == 0) {
    Output(run.output, MSG_ERROR, "Failed to get NVRAM type!\r\n");
    return 0;
  }
  uint8_t word[4];
  if (buffered || unbuffered) {
    uint32_t value = 0;
    if (GetFlashCFG1(run, lib, value) == 0) {
      Output(run.output, MSG_ERROR, "Failed to get reg 0x7014!\r\n");
      return 0;
    }
    const bool extended = HasExtendedFlashConfig(lib);
    bool stored = false;
    // On extended families with bit 25 clear, only the masked type 0x1000003 reads a stored size,
    // and any other type is 65536 bytes; the masked type 0x3000001 (bit 25 set) also reads it, and
    // everything else gets kFlashDefault.
    if (extended && (value & kCfgBit25) == 0) {
      if ((value & kCfgTypeMask) != 0x1000003) {
        return kFlashUnbufferedSmall;
      }
      stored = true;
    } else if (extended && (value & kCfgTypeMask) == 0x3000001) {
      stored = true;
    }
    if (!stored) {
      return kFlashDefault;
    }
    const uint32_t status = NvramRead(run, lib, NVRAM_SIZE_WORD, word, sizeof word);
    if (status != 0) {
      ReportFailedRead(run, status);
      return 0;
    }
    measured = true;
    // The stored size is in kilobytes, for example a stored 256 gives 262144 bytes; `measured` is
    // set only here and in the EEPROM probe.
    return FieldLe16<NVRAM_SIZE_KB - NVRAM_SIZE_WORD>(word) * 1024;
  }
  // A serial EEPROM answers past its end with its start again.
  for (uint32_t offset : kEepromProbeOffsets) {
    const uint32_t status = NvramRead(run, lib, offset, word, sizeof word);
    if (status != 0) {
      ReportFailedRead(run, status);
      return 0;
    }
    if (FieldBe32<0>(word) == NVRAM_MAGIC) {
      measured = true;
      return offset;
    }
  }
  return kEepromLargest;
}

int LoadNvramInfo(Run &run, NicLibRecord &lib) {
  // A valid cache is reused unless a reread is requested.
  if (lib.nvram_reread == 0 && lib.nvram_cache_tag != 0) {
    return 1;
  }
  if (const uint32_t status = OpenDiagnosticAccess(*run.library, lib); status != 0) {
    debug_write(run.output, "ZorviInitDiag() failed %lu\r\n", static_cast<unsigned long>(status));
    return 0;
  }
  // Whatever an earlier load found no longer stands.
  lib.nvram_flags &= ~(NVRAM_BOOT_TEXT | NVRAM_SIZE_MEASURED);
  lib.nvram_size = 0;

  const uint32_t status = NvramRead(run, lib, 0, lib.nvram_header, NVRAM_HEADER_SIZE);
  if (status != 0) {
    ReportFailedRead(run, status);
    return 0;
  }
  if (FieldBe32<0>(lib.nvram_header) != NVRAM_MAGIC) {
    Output(run.output, MSG_ERROR, "Bootstrap bad magic value!\r\n");
    return 0;
  }
  // The header CRC covers bytes 0 up to NVRAM_HEADER_CRC and is stored right after them; the
  // manufacturing block CRC likewise covers NVRAM_MFG_BLOCK up to its stored value.
  if (!HeaderCrcMatches(lib, 0, NVRAM_HEADER_CRC, NVRAM_HEADER_CRC)) {
    Output(run.output, MSG_ERROR, "Bootstrap bad checksum!\r\n");
    return 0;
  }
  if (!HeaderCrcMatches(lib, NVRAM_MFG_BLOCK, NVRAM_MFG_CRC - NVRAM_MFG_BLOCK, NVRAM_MFG_CRC)) {
    Output(run.output, MSG_ERROR, "Manufactory block bad checksum!\r\n");
    return 0;
  }
  lib.nvram_cache_tag = NVRAM_CACHE_VALID;

  bool measured = false;
  const uint32_t size = GetNvramSize(run, lib, measured);
  if (size == 0) {
    Output(run.output, MSG_ERROR, "Failed to get NVRAM size!\r\n");
    return 0;
  }
  lib.nvram_size = size;
  if (measured) {
    lib.nvram_flags |= NVRAM_SIZE_MEASURED;
  }
  // Runs last, after the header and size are in place; it never fails the load.
  DetectBootCodeText(run, lib);
  return 1;
}

// Only major and minor are set from the header; the third boot code field is left as it was.
// Returns 1 when the boot text flag is set or the version is at least 2.6, for example 2.5 gives 0
// and 3.0 gives 1.
int ReadBootCodeVersion(const NicLibRecord &lib, NicEntry &entry) {
  uint32_t(&boot_code)[3] = entry.installed[FW_BOOTCODE];
  boot_code[0] = lib.nvram_header[NVRAM_BOOT_MAJOR];
  boot_code[1] = lib.nvram_header[NVRAM_BOOT_MINOR];
  entry.flags |= NIC_HAS_BOOTCODE;
  const bool typed = (lib.nvram_flags & NVRAM_BOOT_TEXT) != 0 || boot_code[0] > 2 ||
                     (boot_code[0] == 2 && boot_code[1] >= 6);
  return typed ? 1 : 0;
}

// Reads the first 20 bytes live rather than from the cached header. Returns 0 on success, 4 after
// a failed read or an out-of-range boot code or extension, and 33 when the buffered probe failed.
int DirNVRAMGetBootStartandLen(Run &run, const NicLibRecord &lib, uint32_t &start, uint32_t &length,
                               uint32_t &extended) {
  const auto failed = [&run, &lib](uint32_t status) {
    debug_write(run.output, "DirNVRAMGetBootStartandLen() ZorviReadFirmware() failed %lu(%s)\r\n",
                static_cast<unsigned long>(status), NicDescription(lib).c_str());
    return 4;
  };
  uint8_t head[20];
  uint32_t status = NvramRead(run, lib, 0, head, sizeof head);
  if (status != 0) {
    return failed(status);
  }
  uint32_t location = FieldBe32<NVRAM_BOOT_LOCATION>(head);
  const uint32_t words = FieldBe32<NVRAM_BOOT_WORDS>(head);
  bool buffered = false;
  if (ProbeBufferedFlash(run, lib, buffered) == 0) {
    return 33;
  }
  if (buffered) {
    location = PageToLinear(location);
  }
  // The boot code must lie inside the memory (inside 4 GB while its size is
  // not measured); what follows it is only looked at where there is room for it.
  const uint64_t limit = NvramReadLimit(lib);
  // For example a location of 0x200 and 0x100 words give an end of 0x600 and a length of 0x400.
  const uint64_t end = uint64_t{location} + uint64_t{words} * 4;
  if (end > limit || end > UINT32_MAX) {
    return failed(NVRAM_READ_REFUSED);
  }
  start = location;
  length = words * 4;
  extended = 0;
  // With fewer than 8 bytes left after the boot code there is no room for an extension block, and
  // the plain length stands.
  if (end + 8 > limit) {
    return 0;
  }
  uint8_t block[8];
  status = NvramReadAt(run, lib, end, block, sizeof block);
  if (status != 0) {
    return failed(status);
  }
  if (FieldBe32<0>(block) == NVRAM_MAGIC) {
    const uint64_t block_end = end + 8 + FieldBe32<4>(block);
    if (block_end > limit || block_end > UINT32_MAX) {
      return failed(NVRAM_READ_REFUSED);
    }
    // A magic block right after the boot code adds its 8-byte head and the length stored at +4,
    // for example 0x40 turns a length of 0x400 into 0x448.
    length = static_cast<uint32_t>(block_end - location);
    extended = 1;
  }
  return 0;
}
