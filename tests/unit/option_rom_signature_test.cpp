// The option ROM signature recogniser both memory layouts share: every form,
// the layouts' two iSCSI ends, and input cut short at every word.
#include <gtest/gtest.h>

#include <string_view>

#include "nvram/option_rom_signature.h"

namespace {

using namespace std::string_view_literals;

struct RomSignatureCase {
  std::string_view bytes; // in text order
  RomLayout layout;
  bool pxe;
  BootAgent agent;
  std::size_t needs;
};

constexpr RomLayout kTypedRom = RomLayout::typed, kMultiRom = RomLayout::multi_function;
constexpr BootAgent kNoAgent = BootAgent::none, kIscsiAgent = BootAgent::iscsi_boot,
                    kClpAgent = BootAgent::clp;

TEST(OptionRomSignatureTest, EveryFormInBothLayouts) {
  const RomSignatureCase cases[] = {
      // cut short before the first word is whole
      {""sv, kTypedRom, false, kNoAgent, 4},
      {"UND"sv, kMultiRom, false, kNoAgent, 4},
      // PXE; its 'I' also opens the iSCSI form
      {"UNDI"sv, kTypedRom, true, kIscsiAgent, 8},
      {"UNDI"sv, kMultiRom, true, kIscsiAgent, 8},
      {"UNDIxxxx"sv, kTypedRom, true, kNoAgent, 0},
      // no opener: settled on the first word
      {"ABCD"sv, kTypedRom, false, kNoAgent, 0},
      {"ABCD"sv, kMultiRom, false, kNoAgent, 0},
      // iSCSI: the typed end is ? 0x20 0x20 0x00, the multi-function end 0x20 0x20 0x20 ?
      {"xxxISB"sv, kTypedRom, false, kIscsiAgent, 8},
      {"xxxISBT "sv, kTypedRom, false, kIscsiAgent, 12},
      {"xxxISBT \x7F\x20\x20\x00"sv, kTypedRom, false, kIscsiAgent, 0},
      {"xxxISBT \x20\x20\x20\x7F"sv, kTypedRom, false, kNoAgent, 0},
      {"xxxISBT \x20\x20\x20\x7F"sv, kMultiRom, false, kIscsiAgent, 0},
      {"xxxISBT \x7F\x20\x20\x00"sv, kMultiRom, false, kNoAgent, 0},
      {"xxxISBTX"sv, kMultiRom, false, kNoAgent, 0},
      // CLP: the same in both
      {"xxxCLP H"sv, kMultiRom, false, kClpAgent, 12},
      {"xxxCLP HDR"sv, kTypedRom, false, kClpAgent, 12},
      {"xxxCLP HDR \x01"sv, kTypedRom, false, kClpAgent, 0},
      {"xxxCLP HDR \x01"sv, kMultiRom, false, kClpAgent, 0},
      {"xxxCLP HDRX\x01"sv, kMultiRom, false, kNoAgent, 0},
      {"xxxCLP I"sv, kTypedRom, false, kNoAgent, 0},
      // bytes past the signature change nothing
      {"xxxCLP HDR \x01tail"sv, kTypedRom, false, kClpAgent, 0},
  };
  for (const RomSignatureCase &c : cases) {
    const RomSignature seen = RecogniseRomSignature(
        {reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size()}, c.layout);
    const std::string shown(c.bytes);
    EXPECT_EQ(seen.pxe, c.pxe) << shown;
    EXPECT_EQ(seen.agent, c.agent) << shown;
    EXPECT_EQ(seen.needs, c.needs) << shown;
  }
}

} // namespace
