// Bounds-checked access to the library's records. The library fills them in
// its host order, little-endian on every platform the program runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The 32-bit field at `offset`; 0 when it does not lie inside the record.
inline uint32_t RecordU32(std::span<const uint8_t> record, std::size_t offset) {
  if (offset > record.size() || record.size() - offset < 4) {
    return 0;
  }
  return static_cast<uint32_t>(record[offset]) | static_cast<uint32_t>(record[offset + 1]) << 8 |
         static_cast<uint32_t>(record[offset + 2]) << 16 |
         static_cast<uint32_t>(record[offset + 3]) << 24;
}

// Stores a 32-bit field; does nothing when it does not fit the record.
inline void StoreRecordU32(std::span<uint8_t> record, std::size_t offset, uint32_t value) {
  if (offset > record.size() || record.size() - offset < 4) {
    return;
  }
  for (int i = 0; i < 4; ++i) {
    record[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The text at `offset` up to its terminator, at most `width` bytes and never
// past the record's end.
inline std::string_view RecordText(std::span<const uint8_t> record, std::size_t offset,
                                   std::size_t width) {
  if (offset >= record.size()) {
    return {};
  }
  std::size_t limit = record.size() - offset < width ? record.size() - offset : width;
  const char *start = reinterpret_cast<const char *>(record.data() + offset);
  std::size_t length = 0;
  while (length < limit && start[length] != '\0') {
    ++length;
  }
  return std::string_view(start, length);
}

// Copies a text into a fixed field, cut to fit, always terminated; the rest
// of the field is zero.
template <std::size_t N> void CopyToField(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
  for (std::size_t i = 0; i < N; ++i) {
    field[i] = i < length ? text[i] : '\0';
  }
}
