// Files of the unit tests, the same on both targets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

// A new, empty folder in the system's temporary folder. Creating a folder
// fails when the name is taken, so test processes running side by side never
// share one.
inline std::filesystem::path MakeTempFolder(const std::string &prefix) {
  static std::mt19937_64 names{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder = base / (prefix + std::to_string(names()));
    if (std::filesystem::create_directory(folder)) {
      return folder;
    }
  }
  throw std::runtime_error("no free temporary folder name in " + base.string());
}

// The text the program formatted into a file it wrote (the log): the
// expected texts are those bytes, as the Linux build writes them. The Windows
// C runtime writes text mode, a "\r" before each "\n"; that "\r" is taken off
// again, and a "\n" without it means the file was not written in text mode.
inline std::string FormattedText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
#ifdef _WIN32
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      text += '\n';
      ++i;
      continue;
    }
    if (bytes[i] == '\n') {
      ADD_FAILURE() << path.string() << ": a line end without \"\\r\" at byte " << i;
    }
    text += bytes[i];
  }
  return text;
#else
  return bytes;
#endif
}

// An XML text in a wider encoding: each byte of `latin1` is one character,
// written as a `unit`-byte unit (2 or 4), little- or big-endian, after a
// byte order mark when `bom`.
inline std::string Widened(const std::string &latin1, std::size_t unit, bool big_endian, bool bom) {
  std::string wide;
  const auto put = [&](unsigned code) {
    for (std::size_t i = 0; i < unit; ++i) {
      const std::size_t shift = 8 * (big_endian ? unit - 1 - i : i);
      wide += static_cast<char>((code >> shift) & 0xFFu);
    }
  };
  if (bom) {
    put(0xFEFFu);
  }
  for (const char c : latin1) {
    put(static_cast<unsigned char>(c));
  }
  return wide;
}
