// The boot agent an option ROM's signature names. The signature is the 12
// bytes from the image's start + 32, taken here in the order its text reads
// ("UNDI" first); a memory that stores its words the other way round hands
// each word over reversed. Callers read the words themselves, one at a time,
// as far as the answer needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Where the signature lies from the image's start, its words and its whole
// length.
constexpr uint32_t kRomSignatureOffset = 32;
constexpr uint32_t kRomSignatureWord = 4;
constexpr std::size_t kRomSignatureSize = 12;

// The two memory layouts end the iSCSI form differently.
enum class RomLayout { typed, multi_function };

enum class BootAgent { none, iscsi_boot, clp };

struct RomSignature {
  bool pxe = false; // the first word is "UNDI"
  // With `needs` 0, the agent the longer form names, if any. Otherwise the
  // agent the first word opens and `needs` the length that settles it.
  BootAgent agent = BootAgent::none;
  std::size_t needs = 0;
};

// What `bytes`, the signature's first bytes, say for `layout`.
RomSignature RecogniseRomSignature(std::span<const uint8_t> bytes, RomLayout layout);
