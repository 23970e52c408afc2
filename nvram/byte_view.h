// Bounds-checked reads of fixed-layout fields from a byte buffer already in
// memory (the cached header, a library record, a backup file). Every read
// says whether the field lay inside the buffer; nothing is read otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteView {
  const uint8_t *data;
  std::size_t size;

  // True when `count` bytes starting at `offset` lie inside the buffer.
  constexpr bool Has(uint64_t offset, uint64_t count) const {
    return offset <= size && count <= size - offset;
  }
  bool U8(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 1)) {
      return false;
    }
    value = data[offset];
    return true;
  }
  bool Be16(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 2)) {
      return false;
    }
    value = static_cast<uint32_t>(data[offset]) << 8 | data[offset + 1];
    return true;
  }
  bool Le16(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 2)) {
      return false;
    }
    value = static_cast<uint32_t>(data[offset + 1]) << 8 | data[offset];
    return true;
  }
  bool Be32(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 4)) {
      return false;
    }
    value = static_cast<uint32_t>(data[offset]) << 24 |
            static_cast<uint32_t>(data[offset + 1]) << 16 |
            static_cast<uint32_t>(data[offset + 2]) << 8 | data[offset + 3];
    return true;
  }
  bool Le32(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 4)) {
      return false;
    }
    value = static_cast<uint32_t>(data[offset + 3]) << 24 |
            static_cast<uint32_t>(data[offset + 2]) << 16 |
            static_cast<uint32_t>(data[offset + 1]) << 8 | data[offset];
    return true;
  }
  // Copies the text of a fixed field of `width` bytes into `out` (room
  // `out_size`), stopping at the field's first zero byte or its end and
  // cutting it to fit; `out` is always terminated. False when the field does
  // not lie inside the buffer (then `out` is empty).
  bool Text(uint64_t offset, std::size_t width, char *out, std::size_t out_size) const {
    if (out_size == 0) {
      return false;
    }
    out[0] = '\0';
    if (!Has(offset, width)) {
      return false;
    }
    std::size_t length = 0;
    while (length < width && length + 1 < out_size && data[offset + length] != 0) {
      out[length] = static_cast<char>(data[offset + length]);
      ++length;
    }
    out[length] = '\0';
    return true;
  }
};

template <std::size_t N> constexpr ByteView ViewOf(const uint8_t (&buffer)[N]) {
  return ByteView{buffer, N};
}
