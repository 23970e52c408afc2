/*
 * Checks the same record rules through the ByteView reader from encoding/byte_view.h, plus
 * StoreLe32, FieldLe32 and CopyToField. Reads report success as a bool and hand their result back
 * through an out-parameter. Offsets are 64-bit, so both huge offsets and offsets whose sum wraps
 * must be refused. FieldLe32<N> reads a word at an offset fixed at compile time.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "adapters/adapter_table.h"
#include "encoding/byte_view.h"

namespace {

TEST(RecordLayoutTest, NicInfoFieldsLieInsideTheRecord) {
  struct Field {
    uint32_t offset, width;
  };
  // These offsets and widths are the same as in the record_fields test, so both headers must agree
  // on the NIC info layout.
  const Field fields[] = {
      {NIC_INFO_VERSION, 4},       {NIC_INFO_ATTRIBUTES, 4},   {NIC_INFO_TYPE, 4},
      {NIC_INFO_HANDLE, 4},        {NIC_INFO_DESCRIPTION, 80}, {NIC_INFO_PRODUCT, 80},
      {NIC_INFO_READY, 4},         {NIC_INFO_OS_MAC, 13},      {NIC_INFO_MAC, 13},
      {NIC_INFO_VENDOR, 4},        {NIC_INFO_DEVICE, 4},       {NIC_INFO_SUBSYS_VENDOR, 4},
      {NIC_INFO_SUBSYS_DEVICE, 4}, {NIC_INFO_BUS, 4},          {NIC_INFO_DEVNUM, 4},
      {NIC_INFO_FUNCTION, 4},      {NIC_INFO_SLOT, 4},         {NIC_INFO_CHIP_REV, 4},
      {NIC_INFO_ASIC_REV, 4},
  };
  for (const Field &field : fields) {
    EXPECT_LE(field.offset + field.width, kNicInfoSize) << field.offset;
  }
}

TEST(RecordLayoutTest, WordsAreLittleEndianAndAFieldPastTheEndIsNoZero) {
  std::array<uint8_t, 8> record{0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD};
  const ByteView view = ViewOf(record);
  // Starting from 7, a value that survives the failed reads below shows that they left it
  // untouched.
  uint32_t value = 7;
  EXPECT_TRUE(view.Le32(0, value));
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_TRUE(view.Le32(4, value));
  EXPECT_EQ(value, 0xDDCCBBAAu);
  value = 7;
  EXPECT_FALSE(view.Le32(5, value)); // would run past the end
  // Cut to 32 bits, this offset would become 0 and read bytes 0..3, so the call must refuse it at
  // its full width.
  EXPECT_FALSE(view.Le32(uint64_t{1} << 32, value));
  // Here (2^64 - 2) + 4 wraps to 2, which is below the size of 8, so an end check on the wrapped
  // sum alone would accept it.
  EXPECT_FALSE(view.Le32(UINT64_MAX - 1, value)); // a wrapped sum is no small offset
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(StoreLe32(record, 6, 0xFFFFFFFF)); // does not fit: nothing written
  // Bytes 4..7 still read 0xDDCCBBAA after the refused store.
  EXPECT_EQ(FieldLe32<4>(record), 0xDDCCBBAAu);
  EXPECT_TRUE(StoreLe32(record, 0, 0x01020304));
  EXPECT_EQ(record[0], 0x04);
  EXPECT_EQ(record[3], 0x01);
}

TEST(RecordLayoutTest, TextsStopAtTerminatorWidthOrRecordEnd) {
  std::array<uint8_t, 8> record{'a', 'b', 'c', 0, 'd', 'e', 'f', 'g'};
  const ByteView view = ViewOf(record);
  std::string_view text;
  // On success the out-parameter views the bytes up to the first zero, so "abc" is returned
  // without the terminator.
  EXPECT_TRUE(view.TextUpTo(0, 80, text));
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(view.TextUpTo(0, 2, text));
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(view.TextUpTo(4, 80, text));
  EXPECT_EQ(text, "defg"); // unterminated: the record's end
  // Offset 8 is the record size, and unlike RecordText the call reports failure; it also empties
  // the out-parameter.
  EXPECT_FALSE(view.TextUpTo(8, 80, text));
  EXPECT_EQ(text, "");
}

// CopyToField keeps the same cut-and-pad rule as in the record_fields test.
TEST(RecordLayoutTest, CopiesAreCutToFit) {
  char field[5];
  CopyToField(field, "abcdefgh");
  EXPECT_EQ(std::string(field), "abcd");
  CopyToField(field, "xy");
  EXPECT_EQ(std::string(field, sizeof field), std::string("xy\0\0\0", 5));
}

} // namespace
