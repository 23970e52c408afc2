// Image file inspection (restore's view of a backup or image file): the
// input is the file's bytes, handed over as ReadFileToBuffer hands them
// back. Inspected for an adapter with UMP firmware and for one without, the
// two results may differ in the UMP version alone.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "adapters/adapter_table.h"
#include "fuzz_support.h"
#include "images/image_file.h"

namespace {

// Inspected for an adapter of this ASIC family: 5 has UMP firmware, 4 has
// not. The record is cleared whole, padding included, so that two can be
// compared byte for byte.
void InspectFor(const FileBuffer &buffer, uint32_t asic_family, UpgradeSelection &selection) {
  NicLibRecord lib{};
  const uint32_t asic_rev = asic_family << 12;
  std::memcpy(lib.nic_info + NIC_INFO_ASIC_REV, &asic_rev, sizeof asic_rev);
  std::memset(&selection, 0, sizeof selection);
  InspectImageBuffer(lib, selection, buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > kImageFileMax) {
    return 0; // refused before it is read
  }
  FileBuffer buffer;
  buffer.bytes.reset(new uint8_t[size + 100]);
  std::memcpy(buffer.bytes.get(), data, size);
  std::memset(buffer.bytes.get() + size, 0, 100);
  buffer.size = size;
  fuzz::QuietRun quiet;

  UpgradeSelection with_ump, without_ump;
  InspectFor(buffer, 5, with_ump);
  InspectFor(buffer, 4, without_ump);
  fuzz::Check((without_ump.sel_flags & SEL_UMP) == 0, "no UMP version without UMP firmware");
  with_ump.sel_flags &= ~static_cast<uint32_t>(SEL_UMP);
  std::memset(with_ump.image_version[FW_UMP], 0, sizeof with_ump.image_version[FW_UMP]);
  fuzz::Check(std::memcmp(&with_ump, &without_ump, sizeof with_ump) == 0,
              "the UMP firmware changes nothing but the UMP version");
  return 0;
}
