/*
 * Matches the signature's first bytes against "UNDI" and a table of longer forms chosen by layout
 * and by the first word's last byte. A caller hands over 4, then 8, then 12 bytes, and stops once
 * `needs` comes back 0.
 */
#include "nvram/option_rom_signature.h"

namespace {

constexpr std::size_t kWord = kRomSignatureWord;

// After its opener (the first word's last byte) a longer form continues with
// one word, then ends with a word compared where `end_mask` is set.
struct LongForm {
  RomLayout layout;
  uint8_t opener;
  uint8_t more[kWord];
  uint8_t end[kWord];
  uint8_t end_mask[kWord];
  BootAgent agent;
};

// Only the first row whose layout and opener fit is tried. Typed iSCSI ignores byte 8, needs bytes
// 9 and 10 to be 0x20 and byte 11 to be 0. The multi-function form needs bytes 8 to 10 to be 0x20
// and ignores byte 11.
constexpr LongForm kLongForms[] = {
    {RomLayout::typed,
     'I',
     {'S', 'B', 'T', ' '},
     {0, 0x20, 0x20, 0},
     {0, 0xFF, 0xFF, 0xFF},
     BootAgent::iscsi_boot},
    {RomLayout::typed,
     'C',
     {'L', 'P', ' ', 'H'},
     {'D', 'R', ' ', 0},
     {0xFF, 0xFF, 0xFF, 0},
     BootAgent::clp},
    {RomLayout::multi_function,
     'I',
     {'S', 'B', 'T', ' '},
     {0x20, 0x20, 0x20, 0},
     {0xFF, 0xFF, 0xFF, 0},
     BootAgent::iscsi_boot},
    {RomLayout::multi_function,
     'C',
     {'L', 'P', ' ', 'H'},
     {'D', 'R', ' ', 0},
     {0xFF, 0xFF, 0xFF, 0},
     BootAgent::clp},
};

// A byte whose mask is 0 matches only when its expected value is 0 as well, which each zero-mask
// column in the table keeps.
bool WordMatches(std::span<const uint8_t> word, const uint8_t (&expected)[kWord],
                 const uint8_t (&mask)[kWord]) {
  for (std::size_t i = 0; i < kWord; ++i) {
    if ((word[i] & mask[i]) != expected[i]) {
      return false;
    }
  }
  return true;
}

constexpr uint8_t kWhole[kWord] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kPxe[kWord] = {'U', 'N', 'D', 'I'};

} // namespace

RomSignature RecogniseRomSignature(std::span<const uint8_t> bytes, RomLayout layout) {
  RomSignature seen;
  if (bytes.size() < kWord) {
    seen.needs = kWord;
    return seen;
  }
  // Worked out apart from the long forms: "UNDI" ends in 'I', so a PXE first word can also open
  // the iSCSI form.
  seen.pxe = WordMatches(bytes.first(kWord), kPxe, kWhole);
  for (const LongForm &form : kLongForms) {
    if (form.layout != layout || bytes[kWord - 1] != form.opener) {
      continue;
    }
    // Too short to settle it: the agent is only the one opened, and `needs` asks for the next
    // word.
    if (bytes.size() < 2 * kWord) {
      seen.agent = form.agent;
      seen.needs = 2 * kWord;
      return seen;
    }
    // A second word that does not match ends the search with no agent; no later row is tried.
    if (!WordMatches(bytes.subspan(kWord, kWord), form.more, kWhole)) {
      return seen;
    }
    if (bytes.size() < 3 * kWord) {
      seen.agent = form.agent;
      seen.needs = 3 * kWord;
      return seen;
    }
    // The third word decides alone: on a mismatch the agent stays none and `needs` stays 0.
    if (WordMatches(bytes.subspan(2 * kWord, kWord), form.end, form.end_mask)) {
      seen.agent = form.agent;
    }
    return seen;
  }
  return seen;
}
