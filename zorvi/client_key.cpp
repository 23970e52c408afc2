/*
 * Turns a key file's bytes, or the key setting, into the client key. The file is read only up to
 * kClientKeyFileLimit. AsciiOf maps those bytes to one char per unit, and any unit that is not
 * ASCII, or is NUL, becomes kNotAscii, so it fails the braced-GUID test instead of vanishing.
 * ClientKeyFromFileText keeps the trimmed first line, and ReadClientKey picks the file, the
 * setting or the default.
 */
#include "zorvi/client_key.h"

#include <cstdint>

#include "platform/files.h"
#include "zorvi/zorvi.h"

namespace {

// Any character a key cannot hold stands for a unit that is not ASCII, so
// that it fails the form test instead of being dropped.
constexpr char kNotAscii = '\x7f';

// The text as 8-bit characters: ASCII kept, NUL and anything else kNotAscii.
std::string AsciiOf(std::string_view bytes) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
  std::string text;
  if (bytes.size() >= 2 &&
      ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // Example: FF FE 41 00 gives unit 0x41, 'A', and FE FF 00 41 gives the same.
      const unsigned unit = little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
      text += unit != 0 && unit < 0x80 ? static_cast<char>(unit) : kNotAscii;
    }
    // An odd length leaves one byte unpaired, and it becomes kNotAscii so the text cannot pass as
    // a key.
    if (bytes.size() % 2 != 0) {
      text += kNotAscii;
    }
    return text;
  }
  std::size_t start = 0;
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    start = 3;
  }
  for (std::size_t i = start; i < bytes.size(); ++i) {
    text += byte(i) != 0 && byte(i) < 0x80 ? bytes[i] : kNotAscii;
  }
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The file's first bytes, up to the limit; false when it cannot be read.
bool ReadKeyFile(const char *path, std::string &bytes) {
  unsigned long error = 0;
  platform::InputFile *file = platform::OpenForReading(path, error);
  if (file == nullptr) {
    return false;
  }
  uint64_t size = 0;
  bool read = platform::FileSize(file, size, error);
  if (read) {
    // A longer file is read only up to the limit; an empty file succeeds with no bytes and skips
    // the read.
    bytes.resize(static_cast<std::size_t>(size < kClientKeyFileLimit ? size : kClientKeyFileLimit));
    read = bytes.empty() || platform::ReadExactly(file, bytes.data(), bytes.size(), error);
  }
  platform::Close(file);
  return read;
}

} // namespace

std::optional<std::string> ClientKeyFromFileText(std::string_view bytes) {
  std::string text = AsciiOf(bytes);
  // With no newline, find gives npos and the whole text is kept; a CRLF's '\r' is trimmed below.
  text = text.substr(0, text.find('\n'));
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return std::nullopt;
  }
  std::size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) {
    --last;
  }
  text = text.substr(first, last - first);
  if (!IsValidClientKey(text.c_str())) {
    return std::nullopt;
  }
  return text;
}

ClientKey ReadClientKey(const std::optional<std::string> &setting,
                        const std::optional<std::string> &file) {
  ClientKey key;
  // Both set is refused outright with usable false, so the loader can report the conflict.
  if (setting && file) {
    key.both_set = true;
    return key;
  }
  if (file) {
    std::string bytes;
    if (ReadKeyFile(file->c_str(), bytes)) {
      if (std::optional<std::string> found = ClientKeyFromFileText(bytes)) {
        key.key = *found;
        key.usable = true;
      }
    }
    return key;
  }
  key.key = setting ? *setting : kDefaultClientKey;
  key.usable = IsValidClientKey(key.key.c_str());
  return key;
}
