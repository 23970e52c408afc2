// What a backup or image file holds: read whole into memory, then the
// identity and versions found in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "run/run.h"

// The largest file restore reads.
constexpr uint32_t kImageFileMax = 0x100000;

// Bytes read from a file, followed by at least 100 zero bytes.
struct FileBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  std::size_t size = 0; // what was read, without the zero bytes behind it
};

// Reads `size` bytes from `offset` (0: the file's size) into `buffer`. A file
// larger than `maximum` is refused before anything is read. False on failure
// (reported).
bool ReadFileToBuffer(Run &run, const std::string &path, uint64_t offset, uint64_t size,
                      uint64_t maximum, uint64_t &count, FileBuffer &buffer);

// Fills `selection` (zero-filled by the caller) from the file at `path`: a
// legacy memory image, an option ROM, an ASF/IPMI or a UMP image (taken only
// for an adapter whose chip carries UMP firmware: `lib`'s). True when the file
// was read, whatever it held; false when it could not be read.
bool TryInspectImageFile(Run &run, const NicLibRecord &lib, UpgradeSelection &selection,
                         const std::string &path);

// The same for a file already read by ReadFileToBuffer.
void InspectImageBuffer(const NicLibRecord &lib, UpgradeSelection &selection,
                        const FileBuffer &buffer);
