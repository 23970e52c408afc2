/*
 * Turns a text into its escaped, length-limited form one piece at a time. ShownText classifies
 * each byte and asks Utf8Sequence to read a whole UTF-8 sequence at any byte of 0x80 or above.
 * Escape formats the hexadecimal escapes. A byte that starts no valid sequence is copied as it
 * stands, alone.
 */
#include "encoding/shown_text.h"

#include <cstdio>

namespace {

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kDel = 0x7F;

bool IsC1(unsigned code) { return code >= 0x80 && code <= 0x9F; }

// The length of the UTF-8 sequence at the start of `rest` and its code
// point; 0 when it is not one (a lone or cut byte, or a byte that starts no
// sequence).
std::size_t Utf8Sequence(std::string_view rest, unsigned &code) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 0;
  // Leads 0x80 to 0xC1 and 0xF5 to 0xFF start no sequence here and return 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (rest.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(rest[i]);
    if ((next & 0xC0u) != 0x80u) {
      return 0;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  return length;
}

std::string Escape(const char *format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

} // namespace

std::string ShownText(std::string_view text, std::size_t limit, Tabs tabs) {
  std::string shown;
  shown.reserve(text.size() < limit ? text.size() : limit);
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::string_view piece = text.substr(at, 1);
    std::string escape;
    unsigned code = 0;
    if (byte == '\n') {
      escape = "\\n";
    } else if (byte == '\r') {
      escape = "\\r";
    } else if (byte == kTab) {
      escape = tabs == Tabs::escaped ? "\\t" : "";
    } else if (byte < 0x20 || byte == kDel) {
      escape = Escape("\\x%02x", byte);
    } else if (byte >= 0x80) {
      if (const std::size_t length = Utf8Sequence(text.substr(at), code); length != 0) {
        piece = text.substr(at, length);
        if (IsC1(code)) {
          escape = Escape("\\u%04x", code);
        }
      }
    }
    const std::string_view out = escape.empty() ? piece : std::string_view(escape);
    // shown never exceeds limit, so the subtraction cannot wrap, even with npos; a piece that does
    // not fit ends the text uncut.
    if (out.size() > limit - shown.size()) {
      break;
    }
    shown += out;
    at += piece.size();
  }
  return shown;
}
