// Reading a legacy adapter's memory through the management library, and the
// chip facts the memory routines take from its NicInfoRecord. Each routine
// is given the adapter's library record; a read is given the run too, whose
// library it asks.
#pragma once

#include <cstdint>
#include <string>

struct NicLibRecord;
struct Run;

// Status of a read that was refused before the library was asked: the range
// lies outside the memory (or past 4 GB).
constexpr uint32_t NVRAM_READ_REFUSED = 0xFFFFFFFFu;

// The library reads at most this many words per call.
constexpr uint32_t kNvramMaxWords = 128;

// Little-endian 32-bit field of the adapter's NicInfoRecord.
uint32_t NicInfoU32(const NicLibRecord &lib, uint32_t offset);

// The adapter's description text, up to its first zero byte.
std::string NicDescription(const NicLibRecord &lib);

// The end of the bytes a read may reach: the memory's size where it was
// measured, else 4 GB. A size assumed for the kind of part (131072 or 65536)
// bounds nothing: a larger part's library serves what lies past it, and
// refuses what lies past the part.
uint64_t NvramReadLimit(const NicLibRecord &lib);

// Reads `count` bytes of the adapter's memory at byte offset `offset` into
// `out` with one library call for the 32-bit words that cover them. The
// covering range must lie below NvramReadLimit; otherwise nothing is read and
// NVRAM_READ_REFUSED is returned. Returns 0 or the library's status; `out` is
// written only on success.
uint32_t NvramRead(const Run &run, const NicLibRecord &lib, uint32_t offset, void *out,
                   uint32_t count);

// As NvramRead, for a byte offset given as a 64-bit sum of values taken from
// the memory: refused when the sum does not fit 32 bits.
uint32_t NvramReadAt(const Run &run, const NicLibRecord &lib, uint64_t offset, void *out,
                     uint32_t count);
