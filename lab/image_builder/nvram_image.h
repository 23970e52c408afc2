// Builds a legacy adapter's memory image from a readable description (see
// README.md). Shared by the qnvimg command and the unit tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nvimg {

struct Built {
  std::vector<uint8_t> file; // what the simulated library serves: byte N = address N
  uint32_t memory_size = 0;  // size of the part itself
};

// Parses `description` and builds the image. On failure returns false with
// `error` naming the line ("line 4: ...").
bool Build(const std::string &description, Built &built, std::string &error);

// Standard CRC-32 (as stored in the header), table-driven.
uint32_t StandardCrc32(const uint8_t *data, std::size_t count);

} // namespace nvimg
