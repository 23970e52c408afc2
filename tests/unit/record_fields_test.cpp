/*
 * Checks the byte-record helpers in inventory/record_fields.h against small hand-built buffers.
 * The layout test requires every NIC info field's offset plus width to fit in kNicInfoSize. Word
 * reads are little-endian and give 0 past the end, and word stores that would overrun write
 * nothing. Text reads stop at a zero byte, at the given width or at the record's end, and
 * CopyToField truncates and zero-pads. Each test builds its own buffer, so no state is shared
 * between them.
 */
#include "inventory/record_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "inventory/adapter_table.h"

namespace {

TEST(RecordFieldsTest, NicInfoFieldsLieInsideTheRecord) {
  struct Field {
    uint32_t offset, width;
  };
  // Words are 4 bytes wide, the description and product texts 80, and the two MAC texts 13. A
  // field overrunning kNicInfoSize fails the check, and the streamed offset identifies it.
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

TEST(RecordFieldsTest, WordsAreLittleEndianAndBounded) {
  std::array<uint8_t, 8> record{0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0xCC, 0xDD};
  // Bytes 78 56 34 12 read least significant first give 0x12345678.
  EXPECT_EQ(RecordU32(record, 0), 0x12345678u);
  EXPECT_EQ(RecordU32(record, 4), 0xDDCCBBAAu);
  // Offset 5 needs bytes 5..8 of an 8-byte record, so the read yields 0 instead of a partial word.
  EXPECT_EQ(RecordU32(record, 5), 0u); // would run past the end
  EXPECT_EQ(RecordU32(record, 100), 0u);
  StoreRecordU32(record, 6, 0xFFFFFFFF); // does not fit: nothing written
  // Offset 6 would need bytes 6..9, and rereading offset 4 shows that bytes 6 and 7 still hold
  // 0xCC and 0xDD.
  EXPECT_EQ(RecordU32(record, 4), 0xDDCCBBAAu);
  StoreRecordU32(record, 0, 0x01020304);
  EXPECT_EQ(record[0], 0x04);
  EXPECT_EQ(record[3], 0x01);
}

TEST(RecordFieldsTest, TextsStopAtTerminatorWidthOrRecordEnd) {
  std::array<uint8_t, 8> record{'a', 'b', 'c', 0, 'd', 'e', 'f', 'g'};
  EXPECT_EQ(RecordText(record, 0, 80), "abc");
  // A width of 2 cuts the text before the terminator at index 3.
  EXPECT_EQ(RecordText(record, 0, 2), "ab");
  EXPECT_EQ(RecordText(record, 4, 80), "defg"); // unterminated: the record's end
  // Offset 8 equals the record size, so no bytes remain and the text is empty.
  EXPECT_EQ(RecordText(record, 8, 80), "");
}

TEST(RecordFieldsTest, CopiesAreCutToFit) {
  char field[5];
  // A 5-byte field holds at most 4 characters plus its terminator.
  CopyToField(field, "abcdefgh");
  EXPECT_EQ(std::string(field), "abcd");
  CopyToField(field, "xy");
  // All 5 bytes are compared, so the shorter copy must zero the leftover "cd" from the earlier
  // copy.
  EXPECT_EQ(std::string(field, sizeof field), std::string("xy\0\0\0", 5));
}

} // namespace
