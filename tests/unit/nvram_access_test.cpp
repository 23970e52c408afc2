// Checksums, byte order, page translation and the bounds of both readers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>
#include <string>
#include <vector>

#include "encoding/byte_view.h"
#include "nvram/nvram.h"
#include "nvram/nvram_read.h"
#include "nvram_fake.h"

namespace {

// Copies the characters as bytes with no terminator, so Bytes("123456789") has nine elements.
std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

// Fills count bytes from a linear congruential generator seeded with 12345, keeping bits 16 to 23
// of each state, so every run sees the same bytes.
std::vector<uint8_t> Pattern(std::size_t count) {
  std::vector<uint8_t> bytes(count);
  uint32_t x = 12345;
  for (uint8_t &b : bytes) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

// Crc32 takes and returns the running register without the final inversion: started at 0xFFFFFFFF
// and complemented at the end it must equal zlib's result, and the register one piece leaves must
// carry into the next. The empty input checks that a zero length leaves the register as given,
// since zlib gives 0 and ~0xFFFFFFFF is 0.
TEST(Crc32Test, MatchesZlibWhenRunInPieces) {
  const std::vector<std::vector<uint8_t>> inputs = {{},
                                                    Bytes("123456789"),
                                                    std::vector<uint8_t>(136, 0),
                                                    std::vector<uint8_t>(16, 0xFF),
                                                    Pattern(1000)};
  for (const std::vector<uint8_t> &input : inputs) {
    const uLong expected =
        crc32(crc32(0L, Z_NULL, 0), input.data(), static_cast<uInt>(input.size()));
    // whole, and split in two running pieces
    EXPECT_EQ(~Crc32(input.data(), input.size(), 0xFFFFFFFF), expected);
    // The split falls at a third of the length: 3 of 9 bytes, 333 of 1000, and 0 for the empty
    // input, whose two pieces are then both empty.
    const std::size_t half = input.size() / 3;
    const uint32_t running = Crc32(input.data(), half, 0xFFFFFFFF);
    EXPECT_EQ(~Crc32(input.data() + half, input.size() - half, running), expected);
  }
  EXPECT_EQ(~Crc32(Bytes("123456789").data(), 9, 0xFFFFFFFF), 0xCBF43926u);
}

// PageToLinear multiplies the page number in bits 9 and up by 264 and adds the low nine bits
// unchanged: 0x201 is page 1, byte 1, so 264 + 1 = 265, and 0x1FF gives 511 although it lies past
// 264.
TEST(PageToLinearTest, PagesOf264Bytes) {
  const struct {
    uint32_t page_address, linear;
  } cases[] = {
      {0x000, 0},
      {0x1FF, 511},
      {0x200, 264},
      {0x201, 265},
      {0x400, 528},
      {0x5FF, 528 + 511},
      // the largest page number still fits 32 bits
      {0xFFFFFFFF, 0x7FFFFFu * 264 + 511},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(PageToLinear(c.page_address), c.linear) << std::hex << c.page_address;
  }
}

// Each reader fails when offset plus width passes the 8 bytes: Be32 at 5 needs bytes 5..8, Le16 at
// 7 needs 7..8, U8 at 8 needs byte 8.
TEST(ByteViewTest, ReadsOnlyInsideTheBuffer) {
  const uint8_t data[8] = {0x66, 0x99, 0x55, 0xAA, 0x01, 0x02, 0x03, 0x04};
  const ByteView view{data, sizeof data};
  uint32_t value = 7;
  EXPECT_TRUE(view.Be32(0, value));
  EXPECT_EQ(value, 0x669955AAu);
  EXPECT_TRUE(view.Le32(4, value));
  EXPECT_EQ(value, 0x04030201u);
  EXPECT_TRUE(view.Le16(6, value));
  EXPECT_EQ(value, 0x0403u);
  EXPECT_TRUE(view.Be16(6, value));
  EXPECT_EQ(value, 0x0304u);
  // Reset, so the last check shows that no refused read wrote to value.
  value = 7;
  EXPECT_FALSE(view.Be32(5, value));
  EXPECT_FALSE(view.Le16(7, value));
  EXPECT_FALSE(view.U8(8, value));
  EXPECT_FALSE(view.Be32(UINT64_MAX - 1, value)); // no wrap-around of offset + width
  EXPECT_EQ(value, 7u);
}

// Text copies a field of the given width from the offset, cut to fit the destination with its
// terminator: 6 bytes into 4 chars give "ABC". A field reaching past the view (3 + 4 = 7 > 6) is
// refused and leaves an empty string where "CDEF" was.
TEST(ByteViewTest, TextIsCutAndTerminated) {
  const uint8_t field[6] = {'A', 'B', 'C', 'D', 'E', 'F'}; // no terminator in the field
  const ByteView view{field, sizeof field};
  char small[4];
  EXPECT_TRUE(view.Text(0, 6, small, sizeof small));
  EXPECT_STREQ(small, "ABC");
  char large[10];
  EXPECT_TRUE(view.Text(2, 4, large, sizeof large));
  EXPECT_STREQ(large, "CDEF");
  EXPECT_FALSE(view.Text(3, 4, large, sizeof large));
  EXPECT_STREQ(large, "");
}

// The memory reader: covering words, one call, nothing outside the memory.
class NvramReadTest : public nvfake::Fixture {
protected:
  // A 4K flash image with diagnostic access already open, so reads need no InitDiag call, and its
  // size marked measured, so NvramRead bounds reads by 4096.
  void SetUp() override {
    nvfake::Install("memory flash 4K\n", nvfake::kFlashChip);
    nvfake::state.diag_open = true;
    nvfake::adapter.lib.nvram_size = 4096;
    nvfake::adapter.lib.nvram_flags = NVRAM_SIZE_MEASURED;
  }
};

TEST_F(NvramReadTest, FieldsAtAnyOffsetComeFromTheCoveringWords) {
  // Memory byte n holds n mod 256, so each output byte shows which memory byte it came from.
  std::iota(nvfake::state.memory.begin(), nvfake::state.memory.end(), 0);
  const struct {
    uint32_t offset, count;
    uint32_t first_word, words;
  } cases[] = {
      {8, 4, 8, 1},   {9, 3, 8, 1},     {10, 3, 8, 2},
      {11, 16, 8, 5}, {0, 512, 0, 128}, {4092, 4, 4092, 1},
  };
  // Each field takes one firmware read of its aligned covering words: offset 11 with count 16
  // spans bytes 11..26, words 8 through 24, so 5 words from 8; offset 0 with count 512 takes 128
  // words, the most the fake serves in one call.
  for (const auto &c : cases) {
    nvfake::state.reads.clear();
    uint8_t out[512] = {};
    ASSERT_EQ(NvramRead(nvfake::adapter.lib, c.offset, out, c.count), 0u) << c.offset;
    ASSERT_EQ(nvfake::state.reads.size(), 1u);
    EXPECT_EQ(nvfake::state.reads[0].offset, c.first_word);
    EXPECT_EQ(nvfake::state.reads[0].words, c.words);
    for (uint32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(out[i], static_cast<uint8_t>(c.offset + i));
    }
  }
}

// Every refused range must come back NVRAM_READ_REFUSED with no firmware read; in the last case
// bytes 3..514 span words 0 through 512, which is 129 words.
TEST_F(NvramReadTest, RangesOutsideTheMemoryAreRefusedUnread) {
  const struct {
    uint64_t offset;
    uint32_t count;
  } cases[] = {
      {4093, 3},        // covering word ends inside, field too: fine below
      {4094, 4},        // runs past the end
      {4096, 1},        // starts at the end
      {0xFFFFFFFE, 4},  // would wrap around 32 bits
      {0x100000000, 1}, // a sum of memory values past 4 GB
      {3, 512},         // more than the library reads at once
  };
  uint8_t out[600];
  // The one accepted range is read first and the record cleared, so the last check sees only the
  // refused ranges.
  EXPECT_EQ(NvramReadAt(nvfake::adapter.lib, cases[0].offset, out, cases[0].count), 0u);
  nvfake::state.reads.clear();
  for (std::size_t i = 1; i < std::size(cases); ++i) {
    EXPECT_EQ(NvramReadAt(nvfake::adapter.lib, cases[i].offset, out, cases[i].count),
              NVRAM_READ_REFUSED)
        << cases[i].offset;
  }
  EXPECT_TRUE(nvfake::state.reads.empty());
}

TEST_F(NvramReadTest, UnknownSizeStillStopsAtFourGigabytes) {
  const struct {
    const char *label;
    uint32_t size, flags;
  } cases[] = {
      {"not yet known", 0, 0},
      {"assumed", 4096, 0},
      {"measured 0", 0, NVRAM_SIZE_MEASURED},
  };
  // Without a measured size, 0xFFFFFFFD plus 4 passes 2^32 and the 64-bit offset 2^32 lies past
  // it; reads is not cleared between cases, so a read in any case also fails the later ones.
  for (const auto &c : cases) {
    nvfake::adapter.lib.nvram_size = c.size;
    nvfake::adapter.lib.nvram_flags = c.flags;
    uint8_t out[4];
    EXPECT_EQ(NvramRead(nvfake::adapter.lib, 0xFFFFFFFD, out, 4), NVRAM_READ_REFUSED) << c.label;
    EXPECT_EQ(NvramReadAt(nvfake::adapter.lib, 0x100000000, out, 1), NVRAM_READ_REFUSED) << c.label;
    EXPECT_TRUE(nvfake::state.reads.empty()) << c.label;
  }
}

// Only a measured size bounds the reads: past a size assumed for the kind of
// part, the library decides (it serves a larger part, refuses past its end).
TEST_F(NvramReadTest, AnAssumedSizeLeavesTheBoundToTheLibrary) {
  // Install replaces SetUp's 4K image with a 256K one and resets the fake's state, so diagnostic
  // access must be opened again.
  nvfake::Install("memory flash 256K\n", nvfake::kFlashChip);
  nvfake::state.diag_open = true;
  std::iota(nvfake::state.memory.begin(), nvfake::state.memory.end(), 0);
  const struct {
    const char *label;
    uint32_t size, flags, offset;
    uint32_t status;
  } cases[] = {
      {"assumed 128K, read at 192K", 131072, 0, 0x30000, 0},
      {"assumed 128K, read at the last word", 131072, 0, 0x3FFFC, 0},
      {"measured 256K, read at 192K", 262144, NVRAM_SIZE_MEASURED, 0x30000, 0},
      {"measured 128K, read at 192K", 131072, NVRAM_SIZE_MEASURED, 0x30000, NVRAM_READ_REFUSED},
  };
  for (const auto &c : cases) {
    nvfake::adapter.lib.nvram_size = c.size;
    nvfake::adapter.lib.nvram_flags = c.flags;
    nvfake::state.reads.clear();
    uint8_t out[4] = {};
    // 0x30000 is 196608: past an assumed 131072 but inside the 262144-byte image, so only the
    // measured 128K size refuses it, with no read made.
    EXPECT_EQ(NvramRead(nvfake::adapter.lib, c.offset, out, 4), c.status) << c.label;
    EXPECT_EQ(nvfake::state.reads.size(), c.status == 0 ? 1u : 0u) << c.label;
    if (c.status == 0) {
      EXPECT_EQ(out[0], static_cast<uint8_t>(c.offset)) << c.label;
    }
  }
  // past the part itself the library refuses, whatever was assumed
  nvfake::adapter.lib.nvram_size = 131072;
  nvfake::adapter.lib.nvram_flags = 0;
  uint8_t out[4];
  // 0x40000 is 262144, the end of the image: with the size only assumed, NvramRead passes the read
  // on and the fake refuses one word at that offset.
  EXPECT_NE(NvramRead(nvfake::adapter.lib, 0x40000, out, 4), 0u);
  EXPECT_EQ(nvfake::state.faults, std::vector<std::string>{"ZorviReadFirmware(262144, 1) refused"});
  // Fixture's TearDown turns every recorded fault into a failure, so this expected refusal is
  // removed.
  nvfake::state.faults.clear(); // that refusal is the library's part here
}

TEST_F(NvramReadTest, NoReadOperationReadsNothing) {
  // With ZorviReadFirmware set to null, neither call reaches the fake: NvramRead refuses,
  // LoadNvramInfo returns 0, and no read is recorded.
  zorvi.ZorviReadFirmware = nullptr;
  uint8_t out[4];
  EXPECT_EQ(NvramRead(nvfake::adapter.lib, 0, out, 4), NVRAM_READ_REFUSED);
  EXPECT_EQ(LoadNvramInfo(nvfake::TheRun(), nvfake::adapter.lib), 0);
  EXPECT_TRUE(nvfake::state.reads.empty());
}

} // namespace
