#include "inventory/multi_function_versions.h"

#include <string>

#include "adapters/adapter_table.h"
#include "adapters/firmware_components.h"
#include "adapters/models.h"
#include "encoding/byte_view.h"
#include "encoding/version_text.h"
#include "nvram/option_rom_signature.h"
#include "output/output.h"
#include "run/run.h"
#include "zorvi/diagnostic_access.h"

namespace {

// Texts shorter than this mean the component is not installed.
constexpr std::size_t kShortestVersionText = 5;

// Memory directory: sixteen 12-byte entries from byte 20.
constexpr uint32_t kDirectoryStart = 20, kDirectoryEntrySize = 12, kDirectoryEntries = 16;

enum class RomKind { none, pxe, iscsi_boot, clp };

// Status of a read refused before the library was asked.
constexpr uint32_t kReadPastFourGigabytes = 0xFFFFFFFFu;

// One word through the library. The raw form takes the bytes as they arrive
// as a little-endian number; the swapped form reverses them (the memory
// stores big-endian words).
// An offset past 4 GB, a sum of values read from the memory, lies past any
// memory: a failed read, never a wrapped one.
bool ReadWord(Run &run, uint32_t handle, uint64_t offset, uint32_t &raw) {
  const ZorviLibrary &library = *run.library;
  uint8_t bytes[4] = {};
  const uint32_t status = offset > UINT32_MAX
                              ? kReadPastFourGigabytes
                              : library.api.ZorviReadFirmware(handle, static_cast<uint32_t>(offset),
                                                              bytes, 1, library.client_key.c_str());
  if (status != 0) {
    debug_write(run.output, "ZorviReadFirmware() failed %lu\r\n",
                static_cast<unsigned long>(status));
    Output(run.output, MSG_ERROR, "Failed to read NVRAM!\r\n");
    return false;
  }
  raw = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

// The signature's word at `have` into `signature`, in text order: this
// memory holds it reversed. False when the read failed.
bool ReadSignatureWord(Run &run, uint32_t handle, uint64_t start, uint32_t have,
                       uint8_t *signature) {
  uint32_t raw = 0;
  if (!ReadWord(run, handle, start + kRomSignatureOffset + have, raw)) {
    return false;
  }
  for (uint32_t i = 0; i < kRomSignatureWord; ++i) {
    signature[have + i] = static_cast<uint8_t>(raw >> (8 * (kRomSignatureWord - 1 - i)));
  }
  return true;
}

// Reads the words after the first as far as `seen` needs them.
bool FollowSignature(Run &run, uint32_t handle, uint64_t start, uint8_t *signature,
                     RomSignature &seen) {
  for (uint32_t have = kRomSignatureWord; seen.needs > have; have += kRomSignatureWord) {
    if (!ReadSignatureWord(run, handle, start, have, signature)) {
      return false;
    }
    seen = RecogniseRomSignature({signature, have + kRomSignatureWord}, RomLayout::multi_function);
  }
  return true;
}

// The kind of the image starting at `start`; false when a read failed. The
// iSCSI form is followed first; the first word is read again before the CLP
// form is.
bool ImageKind(Run &run, uint32_t handle, uint64_t start, RomKind &kind) {
  kind = RomKind::none;
  uint8_t signature[kRomSignatureSize] = {};
  if (!ReadSignatureWord(run, handle, start, 0, signature)) {
    return false;
  }
  RomSignature seen =
      RecogniseRomSignature({signature, kRomSignatureWord}, RomLayout::multi_function);
  if (seen.pxe) {
    kind = RomKind::pxe;
    return true;
  }
  if (seen.agent == BootAgent::iscsi_boot) {
    if (!FollowSignature(run, handle, start, signature, seen)) {
      return false;
    }
    if (seen.agent == BootAgent::iscsi_boot) {
      kind = RomKind::iscsi_boot;
      return true;
    }
  }
  if (!ReadSignatureWord(run, handle, start, 0, signature)) {
    return false;
  }
  seen = RecogniseRomSignature({signature, kRomSignatureWord}, RomLayout::multi_function);
  if (seen.agent == BootAgent::clp) {
    if (!FollowSignature(run, handle, start, signature, seen)) {
      return false;
    }
    if (seen.agent == BootAgent::clp) {
      kind = RomKind::clp;
    }
  }
  return true;
}

} // namespace

void ReadOptionRomKind(Run &run, Adapter &adapter) {
  const ZorviLibrary &library = *run.library;
  NicLibRecord &lib = adapter.lib;
  NicEntry &entry = adapter.entry;
  uint32_t handle = FieldLe32<NIC_INFO_HANDLE>(lib.nic_info);

  for (uint32_t i = 0; i < kDirectoryEntries; ++i) {
    uint32_t directory_entry = kDirectoryStart + i * kDirectoryEntrySize;
    if (uint32_t status = OpenDiagnosticAccess(library, lib); status != 0) {
      log_write(run.output, "ZorviInitDiag() failed %lu\n", static_cast<unsigned long>(status));
      return;
    }
    uint32_t word = 0;
    if (!ReadWord(run, handle, directory_entry + 4, word)) {
      return;
    }
    if (ByteSwap32(word) >> 28 != 1) {
      continue;
    }
    if (!ReadWord(run, handle, directory_entry + 8, word)) {
      return;
    }
    RomKind kind = RomKind::none;
    if (!ImageKind(run, handle, ByteSwap32(word), kind)) {
      return;
    }
    if (kind == RomKind::none) {
      continue;
    }
    entry.flags |= kind == RomKind::pxe          ? NIC_HAS_PXE
                   : kind == RomKind::iscsi_boot ? NIC_HAS_ISCSI_BOOT
                                                 : NIC_HAS_CLP;
    if (uint32_t status = CloseDiagnosticAccess(library, lib); status != 0) {
      if (kind == RomKind::clp) {
        log_write(run.output, "ZorviUnInitDiag() failed %lu\n", static_cast<unsigned long>(status));
      } else {
        debug_write(run.output, "ZorviUnInitDiag() failed %lu\n",
                    static_cast<unsigned long>(status));
      }
    }
    return;
  }

  if (uint32_t status = CloseDiagnosticAccess(library, lib); status != 0) {
    log_write(run.output, "ZorviUnInitDiag() failed %lu\n", static_cast<unsigned long>(status));
  }
}

void ReadMultiFunctionVersions(Run &run, Adapter &adapter, std::span<const uint8_t> fw_info) {
  NicEntry &entry = adapter.entry;
  const bool family4 = entry.nic_type == NIC_TYPE_MF4;
  for (const FwComponent code : kFwInfoOrder) {
    const Component &row = *ComponentFor(code);
    // Family 4 keeps the separate iSCSI image's text only on some devices.
    if (family4 && code == FW_ISCSI && !HasSeparateIscsiRecord(entry.device_id)) {
      continue;
    }
    std::string_view found;
    if (!ByteView{fw_info.data(), fw_info.size()}.TextUpTo(
            family4 ? row.fw_info_offset_t4 : row.fw_info_offset_t5, fw_info.size(), found)) {
      continue;
    }
    const std::string text(found);
    if (text.size() < kShortestVersionText) {
      continue;
    }
    uint32_t *installed = InstalledNumbers(row, entry);
    ParseVersionText(run.output, text.c_str(), installed[0], installed[1], installed[2]);
    // The option ROM's text is the boot agent's, whichever it is: family 4
    // tells which from the memory, family 5 takes it for PXE.
    if (family4 && code == FW_PXE) {
      ReadOptionRomKind(run, adapter);
    } else {
      entry.flags |= row.nic_bit;
    }
  }
}
