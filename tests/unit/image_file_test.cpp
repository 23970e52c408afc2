/*
 * Drives TryInspectImageFile over files written into the test's work folder and checks which
 * firmware kinds it selects and what versions, MAC and PCI IDs it records. Memory images come from
 * nvimg::Build descriptions with wrapping turned off, while stand-alone option ROM and text images
 * are assembled byte by byte. Each check writes file.bin afresh through Inspect, so cases share
 * only the fixture's adapter, whose chip has no UMP firmware. Further cases cover truncated
 * images, the exact size limit and paths that are not regular files.
 */
#include "images/image_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/adapter_table.h"
#include "nvram_image.h"
#include "test_workdir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Fixture whose helpers write an image to file.bin and inspect it for adapter_, so each Inspect
// call replaces the file the previous one wrote.
class ImageFileTest : public WorkdirTest {
protected:
  // The adapter the image is inspected for: its chip decides whether a UMP
  // image counts.
  Adapter adapter_;
  // Truncates before writing, so a shorter image never keeps the tail of a longer one written
  // earlier; the temporary stream is closed, and so flushed, at the end of the statement, before
  // Inspect reads the file.
  void WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Prefixes "wrap no" to the description and returns the built bytes; a failed build is recorded
  // as a test failure carrying the builder's message.
  std::vector<uint8_t> Image(const std::string &description) {
    nvimg::Built built;
    std::string error;
    EXPECT_TRUE(nvimg::Build("wrap no\n" + description, built, error)) << error;
    return built.file;
  }
  // expected_read is what TryInspectImageFile must return; the selection starts zeroed, so every
  // field the inspection leaves alone stays 0, which is what the cases expect for kinds not found.
  UpgradeSelection Inspect(const std::vector<uint8_t> &bytes, bool expected_read = true) {
    WriteBytes("file.bin", bytes);
    UpgradeSelection selection{};
    EXPECT_EQ(TryInspectImageFile(run(), adapter_.lib, selection, "file.bin"), expected_read);
    return selection;
  }
};

// One memory-image case: a label for failure messages, the image description, and the expected
// flags and version parts, with zero for parts not found.
struct MemoryCase {
  const char *label;
  const char *description;
  uint32_t sel_flags;
  uint32_t bootcode[2], pxe[3], ipmi[2];
};

TEST_F(ImageFileTest, MemoryImagesOfBothLayouts) {
  // Below 2.6 the option ROM version is read from +8 to +10 of its image as patch, minor, major:
  // raw bytes 03 01 at 0x7FE and 0x7FF of a 2K memory give PXE {0, 1, 3}, the major at 0x800 lying
  // past the end, while an image whose +8 itself lies past the end selects no PXE.
  const MemoryCase cases[] = {
      // below 2.6: the signature layout, whose option ROM carries its version
      // at +8 to +10, as the installed memory is read
      {"2.5, option ROM version at +8",
       "memory eeprom 2K\nbootcode 2.5\nentry 0 oprom 4.2.7 at 0x400\n",
       SEL_BOOTCODE | SEL_PXE,
       {2, 5},
       {4, 2, 7},
       {0, 0}},
      {"2.5, bytes at +8 are the version, not a pointer to one",
       "memory eeprom 2K\nbootcode 2.5\nentry 0 rom 5.4.1 at 0x400 pointer 0x20\n",
       SEL_BOOTCODE | SEL_PXE,
       {2, 5},
       {0, 0, 0x20},
       {0, 0}},
      {"2.5, the major past the file's end reads as zero",
       "memory eeprom 2K\nbootcode 2.5\nentry 0 blank at 0x7F6 words 1\nraw 0x7F6 55 aa 00 00 00 "
       "00 00 00 03 01\n",
       SEL_BOOTCODE | SEL_PXE,
       {2, 5},
       {0, 1, 3},
       {0, 0}},
      {"2.5, version bytes past the file's end: no version",
       "memory eeprom 2K\nbootcode 2.5\nentry 0 blank at 0x7FA words 1\nraw 0x7FA 55 aa 00 00 00 "
       "00\n",
       SEL_BOOTCODE,
       {2, 5},
       {0, 0, 0},
       {0, 0}},
      {"2.5, an IPMI image is no option ROM",
       "memory eeprom 2K\nbootcode 2.5\nentry 1 ipmi \"ASFIPMI 1.05\" at 0x600\n",
       SEL_BOOTCODE,
       {2, 5},
       {0, 0, 0},
       {0, 0}},
      // from 2.6: the typed layout
      {"3.1 typed, PXE and IPMI",
       "memory flash 64K\nbootcode 3.1\nentry 0 pxe 7.1.3 at 0x1000\nentry 1 ipmi \"ASFIPMI 1.05\" "
       "at 0x4000\n",
       SEL_BOOTCODE | SEL_PXE | SEL_IPMI,
       {3, 1},
       {7, 1, 3},
       {1, 5}},
      {"2.6 typed",
       "memory flash 64K\nbootcode 2.6\nentry 0 clp 5.0.7 at 0x1000\n",
       SEL_BOOTCODE | SEL_PXE,
       {2, 6},
       {5, 0, 7},
       {0, 0}},
      {"IPMI text not ASFIPMI",
       "memory flash 64K\nbootcode 3.1\nentry 1 ipmi \"XSFIPMI 1.05\" at 0x4000\n",
       SEL_BOOTCODE,
       {3, 1},
       {0, 0, 0},
       {0, 0}},
      {"IPMI text without a dot",
       "memory flash 64K\nbootcode 3.1\nentry 1 ipmi \"ASFIPMI 105\" at 0x4000\n",
       SEL_BOOTCODE,
       {3, 1},
       {0, 0, 0},
       {0, 0}},
      {"type 21 and up skipped",
       "memory flash 64K\nbootcode 3.1\nentry 0 pxe 7.1.3 at 0x1000 type 21\n",
       SEL_BOOTCODE,
       {3, 1},
       {0, 0, 0},
       {0, 0}},
      // version bytes are unsigned
      {"version byte 0x80",
       "memory flash 64K\nbootcode 3.1\nentry 0 pxe 128.129.255 at 0x1000\n",
       SEL_BOOTCODE | SEL_PXE,
       {3, 1},
       {128, 129, 255},
       {0, 0}},
      // offsets past the file's end are skipped
      {"entry past the end",
       "memory flash 64K\nbootcode 3.1\nentry 0 blank at 0x20000 words 4\n",
       SEL_BOOTCODE,
       {3, 1},
       {0, 0, 0},
       {0, 0}},
      {"entry near 4 GB",
       "memory flash 64K\nbootcode 3.1\nentry 0 blank at 0xFFFFFFF0 words 4\n",
       SEL_BOOTCODE,
       {3, 1},
       {0, 0, 0},
       {0, 0}},
      {"pointer past the end",
       "memory flash 64K\nbootcode 3.1\nentry 0 blank at 0xFF00 words 4\nraw 0xFF00 55 aa 00 00 00 "
       "00 00 00 f0 ff\n",
       SEL_BOOTCODE,
       {3, 1},
       {0, 0, 0},
       {0, 0}},
  };
  // Every case appends the same MAC and PCI IDs, so the identity checks below must hold whatever
  // entries the image carries.
  for (const MemoryCase &c : cases) {
    const UpgradeSelection s =
        Inspect(Image(std::string(c.description) + "mac 00112233AABB\npci 1F2B 7A01 1E5A 0A21\n"));
    EXPECT_EQ(s.sel_flags, c.sel_flags) << c.label;
    EXPECT_EQ(s.image_version[FW_BOOTCODE][0], c.bootcode[0]) << c.label;
    EXPECT_EQ(s.image_version[FW_BOOTCODE][1], c.bootcode[1]) << c.label;
    // The boot code version has two parts, so its third slot must stay zero.
    EXPECT_EQ(s.image_version[FW_BOOTCODE][2], 0u) << c.label;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s.image_version[FW_PXE][i], c.pxe[i]) << c.label;
    }
    EXPECT_EQ(s.image_version[FW_IPMI][0], c.ipmi[0]) << c.label;
    EXPECT_EQ(s.image_version[FW_IPMI][1], c.ipmi[1]) << c.label;
    EXPECT_STREQ(s.image_mac, "00112233AABB") << c.label;
    EXPECT_EQ(s.image_vendor_id, 0x1F2B) << c.label;
    EXPECT_EQ(s.image_device_id, 0x7A01) << c.label;
    EXPECT_EQ(s.image_subsys_vendor_id, 0x1E5A) << c.label;
    EXPECT_EQ(s.image_subsys_device_id, 0x0A21) << c.label;
  }
}

// Boot code 13.10 puts the bytes 0x0D and 0x0A into the header, so a read that translated line
// ends would change or shift them and the MAC after them.
TEST_F(ImageFileTest, LineEndBytesInTheHeaderArriveUntranslated) {
  // CR, LF and the DOS end-of-file byte before offset 252, in the MAC and
  // the boot code version.
  const UpgradeSelection s = Inspect(
      Image("memory flash 64K\nbootcode 13.10\nmac 0D0A1A0D0A1A\npci 1F2B 7A01 1E5A 0A21\n"));
  EXPECT_EQ(s.image_version[FW_BOOTCODE][0], 13u);
  EXPECT_EQ(s.image_version[FW_BOOTCODE][1], 10u);
  EXPECT_STREQ(s.image_mac, "0D0A1A0D0A1A");
}

TEST_F(ImageFileTest, StandAloneImages) {
  // A bare option ROM: 55 AA at 0, a version pointer 0x30 at +8, and at pointer + 28 to + 30 the
  // patch, minor and major, so bytes 9, 4, 21 read back as 21.4.9.
  std::vector<uint8_t> rom(2048, 0);
  rom[0] = 0x55, rom[1] = 0xAA, rom[8] = 0x30, rom[0x30 + 28] = 9, rom[0x30 + 29] = 4,
  rom[0x30 + 30] = 21;
  UpgradeSelection s = Inspect(rom);
  EXPECT_EQ(s.sel_flags, static_cast<uint32_t>(SEL_PXE));
  EXPECT_EQ(s.image_version[FW_PXE][0], 21u);
  EXPECT_EQ(s.image_version[FW_PXE][1], 4u);
  EXPECT_EQ(s.image_version[FW_PXE][2], 9u);
  // the version pointer leads past the end
  rom.resize(0x30 + 28);
  // Cut to 0x30 + 28 bytes, all three version bytes lie past the end, so nothing is selected.
  EXPECT_EQ(Inspect(rom).sel_flags, 0u);

  // A 12-byte header, its first four bytes the magic and the rest zero, followed by the version
  // text without a terminator.
  auto text_image = [](const char *magic, const char *text) {
    // Built as a string first: GCC 12 at -O3 misreads a vector insert of a
    // C string as out of bounds.
    std::string raw(12, '\0');
    raw.replace(0, 4, magic, 4);
    raw += text;
    return std::vector<uint8_t>(raw.begin(), raw.end()); // unterminated text to the end
  };
  // With the ASF magic the text "XY 6.14" yields IPMI 6.14; the text "6" in the next check has no
  // dot and yields nothing.
  s = Inspect(text_image("ASF\x1a", "XY 6.14"));
  EXPECT_EQ(s.sel_flags, static_cast<uint32_t>(SEL_IPMI));
  EXPECT_EQ(s.image_version[FW_IPMI][0], 6u);
  EXPECT_EQ(s.image_version[FW_IPMI][1], 14u);
  EXPECT_EQ(Inspect(text_image("ASF\x1a", "6")).sel_flags, 0u);
  // UMP only where the chip has UMP firmware; this one has none
  EXPECT_EQ(Inspect(text_image("UMP\x1a", "1.03")).sel_flags, 0u);
  // unknown first bytes and an empty file: read, nothing found
  EXPECT_EQ(Inspect(text_image("ZIP\x1a", "1.03")).sel_flags, 0u);
  // An empty file and a one-byte file are both read successfully, since Inspect expects true by
  // default, yet select nothing.
  EXPECT_EQ(Inspect({}).sel_flags, 0u);
  EXPECT_EQ(Inspect({0x66}).sel_flags, 0u);
}

// Every cut from 4 bytes up to 0x1000 + 0x30 + 28 ends before the PXE version's patch byte, so no
// flag but the boot code may be set.
TEST_F(ImageFileTest, TruncatedMemoryImagesAreReadWithinTheirBytes) {
  std::vector<uint8_t> image =
      Image("memory flash 64K\nbootcode 3.1\nentry 0 pxe 7.1.3 at 0x1000\nmac 00112233AABB\n");
  for (std::size_t size : {4, 20, 100, 127, 151, 0x1000, 0x1000 + 0x30 + 28}) {
    const UpgradeSelection s = Inspect(std::vector<uint8_t>(image.begin(), image.begin() + size));
    EXPECT_EQ(s.sel_flags & ~static_cast<uint32_t>(SEL_BOOTCODE), 0u) << size;
  }
  // The version's first byte inside, the rest behind the end: read as zero.
  const UpgradeSelection s =
      Inspect(std::vector<uint8_t>(image.begin(), image.begin() + 0x1000 + 0x30 + 29));
  EXPECT_EQ(s.sel_flags, static_cast<uint32_t>(SEL_BOOTCODE | SEL_PXE));
  EXPECT_EQ(s.image_version[FW_PXE][0], 0u);
  EXPECT_EQ(s.image_version[FW_PXE][2], 3u);
}

// Exactly kImageFileMax bytes still load and keep boot code 3; one byte more, 1048577 against
// 1048576, is refused with both console lines and a false return.
TEST_F(ImageFileTest, TheSizeLimitIsExact) {
  std::vector<uint8_t> image = Image("memory flash 64K\nbootcode 3.1\n");
  image.resize(kImageFileMax);
  EXPECT_EQ(Inspect(image).image_version[FW_BOOTCODE][0], 3u);
  image.push_back(0);
  std::string console = Console([&] { Inspect(image, false); });
  EXPECT_EQ(console, "File size 1048577 is too big, max is 1048576!\r\nFailed to read file "
                     "(file.bin) into memory!\n");
}

// A folder, a missing path, a FIFO and a dangling link are each refused, and the selection stays
// zeroed after every refusal.
TEST_F(ImageFileTest, WhatIsNoRegularFileIsRefusedUnopened) {
  std::filesystem::create_directory("folder.bin");
  UpgradeSelection selection{};
  EXPECT_FALSE(TryInspectImageFile(run(), adapter_.lib, selection, "folder.bin"));
  EXPECT_FALSE(TryInspectImageFile(run(), adapter_.lib, selection, "missing.bin"));
#ifndef _WIN32
  // A FIFO with no writer would block a reading open for ever.
  ASSERT_EQ(::mkfifo("fifo.bin", 0600), 0);
  EXPECT_FALSE(TryInspectImageFile(run(), adapter_.lib, selection, "fifo.bin"));
  // The link's target never exists, so following it fails although the link itself is present.
  std::filesystem::create_symlink("nowhere.bin", "dangling.bin");
  EXPECT_FALSE(TryInspectImageFile(run(), adapter_.lib, selection, "dangling.bin"));
#endif
  EXPECT_EQ(selection.sel_flags, 0u);
}

} // namespace
