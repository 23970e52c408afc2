// The legacy memory walk (ReadLegacyFwVersions) over a memory served by a
// fake management library. The input is a control block, then the memory:
//
//   byte 0     bit 0 diagnostic access cannot be opened, bit 2 header
//              checksums made right before the memory is served, bit 3 a
//              model whose option ROM version comes from the firmware
//              information, bit 4 the ASF table fails, bit 5 the firmware
//              information fails, bit 6 ASF enabled, bit 7 the NCSI text valid
//   byte 1     the n-th memory read fails (0: none)
//   byte 2     the n-th configuration register read fails (0: none)
//   byte 3     chip family (low four bits) and ASIC family (high four bits)
//   bytes 4-7  the flash configuration register, little-endian
//   8-23       the ASF table's UMP text, 24-83 the option ROM text, 84-99 the
//              NCSI text of the firmware information
//
// The fake serves an EEPROM as the part does, its start again past its end,
// refuses what a real library refuses and fails what it is told to; a call
// no library would accept (unknown handle or key, diagnostic access closed,
// an unaligned offset, a word count outside 1 to 128, a read past the
// memory's measured size or past 4 GB) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/adapter_table.h"
#include "fuzz_support.h"
#include "nvram/legacy_inventory.h"
#include "nvram/nvram.h"
#include "zorvi/zorvi.h"

namespace {

constexpr std::size_t kControlSize = 100;
constexpr uint32_t kHandle = 0x51;
constexpr uint32_t kRefused = 87, kFailed = 31;

struct Fake {
  std::vector<uint8_t> memory;
  uint8_t flags = 0;
  int fail_read = 0, fail_cfg1 = 0;
  bool init_diag_fails = false;
  uint32_t cfg1 = 0;
  const uint8_t *ump_text = nullptr, *rom_text = nullptr, *ncsi_text = nullptr;
  bool eeprom = false;
  bool diag_open = false;
  int reads = 0, cfg1_reads = 0;
};
Fake fake;

void CheckCall(uint32_t handle, const char *key) {
  fuzz::Check(handle == kHandle, "the adapter's handle");
  fuzz::Check(key == nullptr || std::strcmp(key, ZorviClientKey()) == 0, "the client key");
}

// The adapter under test, as the inventory holds it; the fake checks reads
// against its measured size.
Adapter fuzzed;

uint32_t ReadFirmware(uint32_t handle, uint32_t offset, void *buffer, uint32_t words,
                      const char *key) {
  CheckCall(handle, key);
  fuzz::Check(fake.diag_open, "memory read with diagnostic access open");
  fuzz::Check(offset % 4 == 0 && words >= 1 && words <= 128, "an aligned read of 1 to 128 words");
  const uint64_t end = uint64_t{offset} + uint64_t{words} * 4;
  const NicLibRecord &lib = fuzzed.lib;
  const bool measured = lib.nvram_size != 0 && (lib.nvram_flags & NVRAM_SIZE_MEASURED) != 0;
  fuzz::Check(end <= (uint64_t{1} << 32), "no read past 4 GB");
  fuzz::Check(!measured || end <= lib.nvram_size, "no read past the memory's measured size");
  if (++fake.reads == fake.fail_read) {
    return kFailed;
  }
  auto *out = static_cast<uint8_t *>(buffer);
  if (fake.eeprom && !fake.memory.empty()) {
    // A serial EEPROM answers past its end with its start again.
    for (uint64_t at = offset; at < end; ++at) {
      *out++ = fake.memory[at % fake.memory.size()];
    }
    return 0;
  }
  if (end > fake.memory.size()) {
    return kRefused; // the memory is shorter than its header says
  }
  std::memcpy(out, fake.memory.data() + offset, std::size_t{words} * 4);
  return 0;
}

uint32_t ReadNicMem(uint32_t handle, uint32_t space, uint32_t address, uint32_t *value,
                    const char *key) {
  CheckCall(handle, key);
  fuzz::Check(fake.diag_open, "register read with diagnostic access open");
  fuzz::Check(space == 0 && address == FLASH_CFG1_REGISTER, "the flash configuration register");
  if (++fake.cfg1_reads == fake.fail_cfg1) {
    return kFailed;
  }
  *value = fake.cfg1;
  return 0;
}

uint32_t InitDiag(uint32_t handle) {
  CheckCall(handle, nullptr);
  if (fake.init_diag_fails) {
    return kFailed;
  }
  fake.diag_open = true;
  return 0;
}

uint32_t GetAsfTable(uint32_t handle, void *record) {
  CheckCall(handle, nullptr);
  auto *bytes = static_cast<uint8_t *>(record);
  fuzz::Check(bytes[0] == kAsfTableVersion, "the ASF table's version");
  if ((fake.flags & 0x10) != 0) {
    return kFailed;
  }
  const uint32_t enabled = (fake.flags & 0x40) != 0 ? 1 : 0;
  std::memcpy(bytes + ASF_TABLE_ENABLED, &enabled, 4);
  std::memcpy(bytes + ASF_TABLE_FW_VER_DESC, fake.ump_text, kAsfFwVerDescWidth);
  return 0;
}

uint32_t GetLegacyFwInfo(uint32_t handle, void *record) {
  CheckCall(handle, nullptr);
  auto *bytes = static_cast<uint8_t *>(record);
  uint32_t version = 0;
  std::memcpy(&version, bytes, 4);
  fuzz::Check(version == kFwInfoT2Version, "the firmware information's version");
  if ((fake.flags & 0x20) != 0) {
    return kFailed;
  }
  std::memcpy(bytes + FWINFO_T2_ROM_TEXT, fake.rom_text, kFwInfoT2RomTextWidth);
  std::memcpy(bytes + FWINFO_T2_NCSI_TEXT, fake.ncsi_text, kFwInfoT2NcsiTextWidth);
  const uint32_t kind = (fake.flags & 0x80) != 0 ? kNcsiKindValid : 0;
  std::memcpy(bytes + FWINFO_T2_NCSI_KIND, &kind, 4);
  return 0;
}

void PutU32(NicLibRecord &lib, uint32_t at, uint32_t value) {
  std::memcpy(lib.nic_info + at, &value, sizeof value);
}

void StoreLe32At(std::vector<uint8_t> &memory, uint32_t at, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) {
    memory[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The two checksums of the header as a good memory holds them, so that the
// walk behind them is reached.
void MakeChecksumsRight(std::vector<uint8_t> &memory) {
  if (memory.size() < NVRAM_HEADER_SIZE) {
    return;
  }
  StoreLe32At(memory, NVRAM_HEADER_CRC, ~Crc32(memory.data(), NVRAM_HEADER_CRC, 0xFFFFFFFF));
  StoreLe32At(memory, NVRAM_MFG_CRC,
              ~Crc32(memory.data() + NVRAM_MFG_BLOCK, NVRAM_MFG_CRC - NVRAM_MFG_BLOCK, 0xFFFFFFFF));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < kControlSize) {
    return 0;
  }
  fake = Fake{};
  fake.flags = data[0];
  fake.fail_read = data[1];
  fake.fail_cfg1 = data[2];
  std::memcpy(&fake.cfg1, data + 4, 4);
  // No flash configuration register (families 0 and 7), or one in legacy
  // mode: a serial EEPROM.
  fake.eeprom = (data[3] & 0xF) == 0 || (data[3] & 0xF) == 7 || (fake.cfg1 >> 31) != 0;
  fake.init_diag_fails = (data[0] & 1) != 0;
  fake.ump_text = data + 8;
  fake.rom_text = data + 24;
  fake.ncsi_text = data + 84;
  fake.memory.assign(data + kControlSize, data + size);
  if ((fake.flags & 0x4) != 0) {
    MakeChecksumsRight(fake.memory);
  }

  zorvi = ZorviApi{};
  zorvi.ZorviReadFirmware = ReadFirmware;
  zorvi.ZorviReadNicMem = ReadNicMem;
  zorvi.ZorviInitDiag = InitDiag;
  zorvi.ZorviGetASFTable = GetAsfTable;
  zorvi.ZorviGetLegacyFwInfo = GetLegacyFwInfo;

  const bool rom_text_model = (fake.flags & 0x8) != 0;
  fuzzed = Adapter{};
  NicLibRecord &lib = fuzzed.lib;
  PutU32(lib, NIC_INFO_VERSION, kNicInfoVersion);
  PutU32(lib, NIC_INFO_TYPE, NIC_TYPE_LEGACY);
  PutU32(lib, NIC_INFO_HANDLE, kHandle);
  std::memcpy(lib.nic_info + NIC_INFO_DESCRIPTION, "Fuzzed NIC", 10);
  PutU32(lib, NIC_INFO_DEVICE, rom_text_model ? 0x7A05 : 0x7A01);
  PutU32(lib, NIC_INFO_SUBSYS_DEVICE, rom_text_model ? 0x0E01 : 0x0A11);
  PutU32(lib, NIC_INFO_CHIP_REV, static_cast<uint32_t>(data[3] & 0xF) << 12);
  PutU32(lib, NIC_INFO_ASIC_REV, static_cast<uint32_t>(data[3] >> 4) << 12);
  fuzz::QuietRun quiet;

  NicEntry &entry = fuzzed.entry;
  entry.flags = NIC_ANNOUNCED;
  ReadLegacyFwVersions(quiet.run, lib, entry);
  fuzz::Check((entry.flags & NIC_ANNOUNCED) != 0, "component bits are only added");
  fuzz::Check(std::memchr(entry.ipmi_state, 0, sizeof entry.ipmi_state) != nullptr,
              "the IPMI state ends in its field");
  return 0;
}
