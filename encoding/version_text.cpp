/*
 * Reads up to three version numbers out of free text and prints them back. ParseVersionText drops
 * what precedes the first space and a leading NCSI tag, splits at dots through DotPieces, and
 * strips v from the first piece. LeadingNumber turns each piece into a number, and
 * VersionNumbersText prints two or three of them as signed decimals.
 */
#include "encoding/version_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/output.h"

namespace {

std::string Trimmed(const std::string &text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return std::string();
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Splits as a tokenizer does: runs of dots are one separator, no empty pieces.
std::vector<std::string> DotPieces(const std::string &text) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of('.', at);
    if (start == std::string::npos) {
      break;
    }
    std::size_t end = text.find('.', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    pieces.push_back(text.substr(start, end - start));
    at = end;
  }
  return pieces;
}

// As strtol reads it where long is 32 bits, as on Windows, the product's
// platform: a number out of that range stops at its limit, so both builds
// give the same numbers.
uint32_t LeadingNumber(const std::string &piece) {
  // Example: "4294967295" clamps to 2147483647, while "-1" is stored as 4294967295 and prints
  // again as -1.
  const long long number =
      std::clamp(std::strtoll(piece.c_str(), nullptr, 10), static_cast<long long>(INT32_MIN),
                 static_cast<long long>(INT32_MAX));
  return static_cast<uint32_t>(static_cast<int32_t>(number));
}

} // namespace

void ParseVersionText(OutputTargets &output, const char *text, uint32_t &major, uint32_t &minor,
                      uint32_t &build) {
  // A null or empty text changes no number and logs nothing.
  if (text == nullptr || text[0] == '\0') {
    return;
  }
  std::string version(text);
  const std::size_t space = version.find(' ');
  if (space != std::string::npos) {
    version.erase(0, space);
  }
  // Only the first four characters are searched, so "NCSI2.1.5" loses its tag and gives 2, 1, 5.
  if (Trimmed(version.substr(0, 4)).find("NCSI") != std::string::npos) {
    version.erase(0, 4);
  }
  std::vector<std::string> pieces = DotPieces(version);
  uint32_t *targets[3] = {&major, &minor, &build};
  for (std::size_t i = 0; i < pieces.size() && i < 3; ++i) {
    std::string &piece = pieces[i];
    if (i == 0) {
      // Erases from the front until no v remains anywhere in the piece, so "v5" becomes "5".
      while (!piece.empty() && piece.find('v') != std::string::npos) {
        piece.erase(0, 1);
      }
    }
    *targets[i] = LeadingNumber(piece);
  }
  debug_write(output, "Parsed version to be %d.%d.%d \r\n", static_cast<int>(major),
              static_cast<int>(minor), static_cast<int>(build));
}

std::string VersionNumbersText(const uint32_t *numbers, uint32_t parts) {
  char text[48];
  // Any other count prints three numbers, so numbers must then hold three.
  if (parts == 2) {
    std::snprintf(text, sizeof text, "%d.%d", static_cast<int>(numbers[0]),
                  static_cast<int>(numbers[1]));
  } else {
    std::snprintf(text, sizeof text, "%d.%d.%d", static_cast<int>(numbers[0]),
                  static_cast<int>(numbers[1]), static_cast<int>(numbers[2]));
  }
  return text;
}
