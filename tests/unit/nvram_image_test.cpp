// The lab's memory image builder: what it writes and what it refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "nvram_image.h"

namespace {

// Reads four bytes little-endian with no bounds check, so at + 3 must lie inside b.
uint32_t Le32(const std::vector<uint8_t> &b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A 128K flash image whose first word read little-endian shows the magic reversed. The checksum at
// 16 covers bytes 0..15, and the one at 252 covers the 136 bytes from 116 that end just before it.
// The MAC fills bytes 126..131, the boot code version takes 150 and 151, and the PCI ids sit
// big-endian from 160, device before vendor, then subsystem device before subsystem vendor; bytes
// 242..243 hold 128.
TEST(NvramImageTest, HeaderFieldsAndChecksums) {
  nvimg::Built built;
  std::string error;
  ASSERT_TRUE(nvimg::Build("memory flash 128K\nmac 00:10:18:AA:BB:CC\npci 1F2B 7A05 1E5A 0E01\n"
                           "bootcode 3.1\nentry 2 oprom 1.2.3 at 0x1000 type 5\n",
                           built, error))
      << error;
  const std::vector<uint8_t> &m = built.file;
  ASSERT_EQ(m.size(), 131072u);
  EXPECT_EQ(Le32(m, 0), 0xAA559966u); // magic, big-endian
  EXPECT_EQ(Le32(m, 16), crc32(0, m.data(), 16));
  EXPECT_EQ(Le32(m, 252), crc32(0, m.data() + 116, 136));
  EXPECT_EQ(m[126], 0x00);
  EXPECT_EQ(m[131], 0xCC);
  EXPECT_EQ(m[150], 3);
  EXPECT_EQ(m[151], 1);
  const uint8_t ids[8] = {0x7A, 0x05, 0x1F, 0x2B, 0x0E, 0x01, 0x1E, 0x5A};
  EXPECT_EQ(std::memcmp(m.data() + 160, ids, 8), 0);
  EXPECT_EQ(m[242] | m[243] << 8, 128);
  // entry 2: type 5, 3 words, offset 0x1000
  const uint8_t entry[12] = {0, 0, 0, 0, 5, 0, 0, 3, 0, 0, 0x10, 0};
  // Entries are 12 bytes from offset 20, so entry 2 starts at 44: four zero bytes, then a
  // big-endian word with the type in its top byte and the word count in its low byte, then the
  // offset as a big-endian word.
  EXPECT_EQ(std::memcmp(m.data() + 20 + 24, entry, 12), 0);
  EXPECT_EQ(nvimg::StandardCrc32(m.data(), 16), crc32(0, m.data(), 16));
}

// An EEPROM smaller than 64K is written as copies that fill a 64K file unless 'wrap no' is given;
// a 2K part gets 31 more copies, each compared with the first memory_size bytes, and flash is
// never repeated.
TEST(NvramImageTest, EepromFileRepeatsThePartUpTo64K) {
  const struct {
    const char *description;
    std::size_t file_size;
    bool repeats;
  } cases[] = {
      {"memory eeprom 2K\n", 65536, true},          {"memory eeprom 32K\n", 65536, true},
      {"memory eeprom 2K\nwrap no\n", 2048, false}, {"memory eeprom 64K\n", 65536, false},
      {"memory flash 2K\n", 2048, false},
  };
  for (const auto &c : cases) {
    nvimg::Built built;
    std::string error;
    ASSERT_TRUE(nvimg::Build(c.description, built, error)) << error;
    EXPECT_EQ(built.file.size(), c.file_size) << c.description;
    if (c.repeats) {
      for (std::size_t at = built.memory_size; at < built.file.size(); at += built.memory_size) {
        EXPECT_EQ(std::memcmp(built.file.data(), built.file.data() + at, built.memory_size), 0);
      }
    }
  }
}

// Each refused description must leave an error that contains the listed fragment; in the last case
// the boot code at 0x700 with 128 words ends at 1792 + 512 = 2304, past 2048.
TEST(NvramImageTest, RefusedDescriptions) {
  const struct {
    const char *description;
    const char *error;
  } cases[] = {
      {"bootcode 2.6\n", "needs a 'memory' statement"},
      {"memory eeprom 2K\nentry 0 pxe 1.2.3 at 0x100\n", "line 2: entry 0 at 256 overlaps"},
      {"memory eeprom 2K\nentry 0 pxe 1.2.3 at 0x7F0\n", "lies outside the 2048-byte memory"},
      {"memory eeprom 2K\nentry 8 pxe 1.2.3 at 0x400\n", "line 2: entry number must be 0 to 7"},
      {"memory eeprom 2K\nentry 0 pxe 1.2 at 0x400\n", "needs three numbers"},
      {"memory eeprom 2K\nentry 0 pxe 1.2.256 at 0x400\n", "above 255"},
      {"memory eeprom 2K\nentry 0 pxe 1.2.3\n", "needs 'at <offset>'"},
      {"memory eeprom 2K\nentry 0 ipmi \"ASFIPMI 6.12 and more\" at 0x600\n", "longer than 16"},
      {"memory eeprom 2K\nbootcode-text \"unterminated\n", "unterminated quoted text"},
      {"memory eeprom 2K\nfrobnicate\n", "line 2: unknown statement 'frobnicate'"},
      {"memory eeprom 0x1FFFFFFFF\n", "does not fit 32 bits"},
      {"memory eeprom 2K\nbootcode-image at 0x700 words 128 load 0\n", "boot code at 1792"},
  };
  for (const auto &c : cases) {
    nvimg::Built built;
    std::string error;
    EXPECT_FALSE(nvimg::Build(c.description, built, error)) << c.description;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

} // namespace
