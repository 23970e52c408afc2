// Installed firmware versions of a legacy adapter, read from its memory.
#pragma once

#include <cstdint>

struct NicEntry;
struct NicLibRecord;
struct Run;

// AsfTableRecord (kAsfTableSize bytes, byte 0 = kAsfTableVersion).
constexpr uint32_t ASF_TABLE_ENABLED = 188;      // u32, bit 0: ASF/IPMI enabled
constexpr uint32_t ASF_TABLE_FW_VER_DESC = 1576; // char[16], UMP version text
constexpr uint32_t kAsfFwVerDescWidth = 16;

// FwInfoT2 (kFwInfoT2Size bytes, u32 at 0 = kFwInfoT2Version).
constexpr uint32_t FWINFO_T2_ROM_TEXT = 532; // char[60]
constexpr uint32_t kFwInfoT2RomTextWidth = 60;
constexpr uint32_t FWINFO_T2_NCSI_TEXT = 592; // char[16]
constexpr uint32_t kFwInfoT2NcsiTextWidth = 16;
constexpr uint32_t FWINFO_T2_NCSI_KIND = 608; // u32, 0x20 when ncsi_text is valid
constexpr uint32_t kNcsiKindValid = 0x20;

// Fills the version fields and component bits of `entry` from the memory of
// the adapter whose library record is `lib`. 0 on success; 4 when the memory information, a memory
// read or the ASF table failed; else the failed status of DirNVRAMGetBootStartandLen. Bits are only
// added.
int ReadLegacyFwVersions(Run &run, NicLibRecord &lib, NicEntry &entry);

// UMP version from the ASF table's firmware description: 0 with `found` set
// to 1, or 2 when there is none (`found` untouched).
int GetAsfFwVersion(Run &run, const NicLibRecord &lib, uint32_t &major, uint32_t &minor,
                    uint32_t &found);
