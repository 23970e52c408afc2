// The one reader of binary layouts: library records, the cached memory
// header, memory words and image files. Every read says whether the field lay
// inside the buffer and reads nothing otherwise; the result cannot be
// ignored, so a field past the end never passes for a real zero. Offsets are
// 64-bit, so a sum of values taken from a file or memory cannot wrap before
// it is checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// A 32-bit word with its bytes in the opposite order.
constexpr uint32_t ByteSwap32(uint32_t value) {
  return value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
}

struct ByteView {
  const uint8_t *data;
  std::size_t size;

  // True when `count` bytes starting at `offset` lie inside the buffer.
  [[nodiscard]] constexpr bool Has(uint64_t offset, uint64_t count) const {
    return offset <= size && count <= size - offset;
  }
  [[nodiscard]] bool U8(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 1)) {
      return false;
    }
    value = data[offset];
    return true;
  }
  [[nodiscard]] bool Be16(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 2)) {
      return false;
    }
    value = static_cast<uint32_t>(data[offset]) << 8 | data[offset + 1];
    return true;
  }
  [[nodiscard]] bool Le16(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 2)) {
      return false;
    }
    value = static_cast<uint32_t>(data[offset + 1]) << 8 | data[offset];
    return true;
  }
  [[nodiscard]] bool Be32(uint64_t offset, uint32_t &value) const {
    if (!Has(offset, 4)) {
      return false;
    }
    value = static_cast<uint32_t>(data[offset]) << 24 |
            static_cast<uint32_t>(data[offset + 1]) << 16 |
            static_cast<uint32_t>(data[offset + 2]) << 8 | data[offset + 3];
    return true;
  }
  [[nodiscard]] bool Le32(uint64_t offset, uint32_t &value) const {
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
  [[nodiscard]] bool Text(uint64_t offset, std::size_t width, char *out,
                          std::size_t out_size) const {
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
  // The text at `offset` up to its terminator, at most `width` bytes and
  // never past the buffer's end. False when `offset` lies outside the buffer.
  [[nodiscard]] bool TextUpTo(uint64_t offset, std::size_t width, std::string_view &text) const {
    text = {};
    if (offset >= size) {
      return false;
    }
    const std::size_t room = size - static_cast<std::size_t>(offset);
    const std::size_t limit = room < width ? room : width;
    const char *start = reinterpret_cast<const char *>(data + offset);
    std::size_t length = 0;
    while (length < limit && start[length] != '\0') {
      ++length;
    }
    text = std::string_view(start, length);
    return true;
  }
};

template <std::size_t N> constexpr ByteView ViewOf(const uint8_t (&buffer)[N]) {
  return ByteView{buffer, N};
}
template <std::size_t N> constexpr ByteView ViewOf(const std::array<uint8_t, N> &buffer) {
  return ByteView{buffer.data(), N};
}

// Stores a little-endian 32-bit field; false, with nothing written, when it
// does not fit the buffer.
[[nodiscard]] inline bool StoreLe32(std::span<uint8_t> buffer, uint64_t offset, uint32_t value) {
  if (offset > buffer.size() || buffer.size() - offset < 4) {
    return false;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    buffer[static_cast<std::size_t>(offset) + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return true;
}

// Fields of the library's fixed-size records at constant offsets: whether
// the field lies inside the record is checked when the program is built, so
// these reads cannot fail at run time.
template <uint64_t Offset, std::size_t N> uint32_t FieldLe32(const uint8_t (&record)[N]) {
  static_assert(Offset + 4 <= N, "field lies outside the record");
  uint32_t value = 0;
  [[maybe_unused]] const bool inside = ViewOf(record).Le32(Offset, value);
  return value;
}
template <uint64_t Offset, std::size_t N> uint32_t FieldLe32(const std::array<uint8_t, N> &record) {
  static_assert(Offset + 4 <= N, "field lies outside the record");
  uint32_t value = 0;
  [[maybe_unused]] const bool inside = ViewOf(record).Le32(Offset, value);
  return value;
}
template <uint64_t Offset, std::size_t N> uint32_t FieldBe32(const uint8_t (&buffer)[N]) {
  static_assert(Offset + 4 <= N, "field lies outside the buffer");
  uint32_t value = 0;
  [[maybe_unused]] const bool inside = ViewOf(buffer).Be32(Offset, value);
  return value;
}
template <uint64_t Offset, std::size_t N> uint32_t FieldLe16(const uint8_t (&buffer)[N]) {
  static_assert(Offset + 2 <= N, "field lies outside the buffer");
  uint32_t value = 0;
  [[maybe_unused]] const bool inside = ViewOf(buffer).Le16(Offset, value);
  return value;
}
template <uint64_t Offset, std::size_t Width, std::size_t N>
std::string_view FieldText(const uint8_t (&record)[N]) {
  static_assert(Offset + Width <= N, "field lies outside the record");
  std::string_view text;
  [[maybe_unused]] const bool inside = ViewOf(record).TextUpTo(Offset, Width, text);
  return text;
}
template <uint64_t Offset, std::size_t N> void SetFieldLe32(uint8_t (&record)[N], uint32_t value) {
  static_assert(Offset + 4 <= N, "field lies outside the record");
  [[maybe_unused]] const bool inside = StoreLe32(record, Offset, value);
}
template <uint64_t Offset, std::size_t N>
void SetFieldLe32(std::array<uint8_t, N> &record, uint32_t value) {
  static_assert(Offset + 4 <= N, "field lies outside the record");
  [[maybe_unused]] const bool inside = StoreLe32(record, Offset, value);
}

// Copies a text into a fixed field, cut to fit, always terminated; the rest
// of the field is zero.
template <std::size_t N> void CopyToField(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
  for (std::size_t i = 0; i < N; ++i) {
    field[i] = i < length ? text[i] : '\0';
  }
}
