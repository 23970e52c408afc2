/*
 * Reads XML files and texts whole into a pugixml document and turns every failure into one of the
 * header's error numbers. Both entry points place the bytes in a buffer from pugixml's own
 * allocator and pass it to ParseOwnedBuffer. ParseOwnedBuffer settles the encoding with
 * XmlEncodingOf, refuses a text that holds a NUL character, and otherwise lets the document parse
 * the buffer in place and own it. XmlEncodingOf tries a table of byte order marks and start
 * patterns, then falls back to a declaration read by DeclaredEncoding and NamesLatin1. Any failure
 * before parsing frees the buffer here; once parsing starts, the document frees it.
 */
#include "catalogue/xml_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/files.h"

namespace {

struct StatusNumber {
  pugi::xml_parse_status status;
  int number;
};

// Maps each reader status to its number from the header's table. XmlErrorNumber gives 40 for any
// status not listed here.
constexpr StatusNumber kStatusNumbers[] = {
    {pugi::status_ok, 0},
    {pugi::status_file_not_found, kXmlFileNotFound},
    {pugi::status_no_document_element, kXmlNoRoot},
    {pugi::status_io_error, 20},
    {pugi::status_out_of_memory, 21},
    {pugi::status_internal_error, 22},
    {pugi::status_unrecognized_tag, 30},
    {pugi::status_bad_pi, 31},
    {pugi::status_bad_comment, 32},
    {pugi::status_bad_cdata, 33},
    {pugi::status_bad_doctype, 34},
    {pugi::status_bad_pcdata, 35},
    {pugi::status_bad_start_element, 36},
    {pugi::status_bad_attribute, 37},
    {pugi::status_bad_end_element, 38},
    {pugi::status_end_element_mismatch, 39},
};

// The four XML space characters. In a declaration, '<?xml' must be followed by one of them.
bool IsXmlSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A character the reader takes into an encoding's name.
bool IsNameSymbol(uint8_t c) {
  // Every byte at or above 0x80 counts as a name symbol, so a name with UTF-8 or Latin-1 letters
  // is taken whole and then fails to match.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '-' || c == '.' || c >= 0x80;
}

// The encoding a declaration at the very start names, as the reader finds it:
// the first "en" of the declaration must begin its encoding field. Empty
// when there is none.
std::string_view DeclaredEncoding(const uint8_t *data, std::size_t size) {
  // At least six bytes are needed: '<?xml' followed by a space. Text that does not begin exactly
  // this way has no declaration here.
  if (size < 6 || std::memcmp(data, "<?xml", 5) != 0 || !IsXmlSpace(data[5])) {
    return {};
  }
  // The bound i + 1 < size keeps data[i + 1] inside the text. A '?' is taken as the declaration's
  // end and gives an empty result.
  for (std::size_t i = 6; i + 1 < size; ++i) {
    if (data[i] == '?') {
      return {};
    }
    // Only the first 'en' is tried. If it does not begin 'encoding', the result is empty: in <?xml
    // version='1.0' x='en' encoding='latin1'?>, the 'en' inside x's value is the one taken, so
    // nothing is found.
    if (data[i] != 'e' || data[i + 1] != 'n') {
      continue;
    }
    std::size_t at = i;
    const auto take = [&](uint8_t c) {
      if (at >= size || data[at] != c) {
        return false;
      }
      ++at;
      return true;
    };
    const auto skip_spaces = [&] {
      while (at < size && IsXmlSpace(data[at])) {
        ++at;
      }
    };
    for (const char c : std::string_view("encoding")) {
      if (!take(static_cast<uint8_t>(c))) {
        return {};
      }
    }
    skip_spaces();
    if (!take('=')) {
      return {};
    }
    skip_spaces();
    // A double quote opens a double-quoted value. Anything else must be a single quote, so an
    // unquoted value fails at take.
    const uint8_t delimiter = at < size && data[at] == '"' ? '"' : '\'';
    if (!take(delimiter)) {
      return {};
    }
    const std::size_t start = at;
    // The value runs over name symbols and must end exactly at the closing delimiter, so 'latin 1'
    // fails at the space.
    while (at < size && IsNameSymbol(data[at])) {
      ++at;
    }
    const std::size_t end = at;
    if (!take(delimiter)) {
      return {};
    }
    return std::string_view(reinterpret_cast<const char *>(data) + start, end - start);
  }
  return {};
}

// The letters compared in either case, the rest exactly, as the reader does.
bool NamesLatin1(std::string_view name) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (const std::string_view latin1 :
       {std::string_view("iso-8859-1"), std::string_view("latin1")}) {
    if (name.size() != latin1.size()) {
      continue;
    }
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      // Positions holding a letter in the target compare without regard to case; every other
      // character compares exactly. So 'ISO-8859-1' and 'Latin1' match, and the name must also
      // have the target's length.
      same =
          latin1[i] >= 'a' && latin1[i] <= 'z' ? lower(name[i]) == latin1[i] : name[i] == latin1[i];
    }
    if (same) {
      return true;
    }
  }
  return false;
}

// The bytes in one code unit. Latin-1 and UTF-8 use one-byte units.
std::size_t UnitSize(pugi::xml_encoding encoding) {
  switch (encoding) {
  case pugi::encoding_utf16_le:
  case pugi::encoding_utf16_be:
    return 2;
  case pugi::encoding_utf32_le:
  case pugi::encoding_utf32_be:
    return 4;
  default:
    return 1;
  }
}

// Parses a buffer of the document's allocator, which the document then owns.
int ParseOwnedBuffer(void *buffer, std::size_t size, pugi::xml_document &document,
                     unsigned options) {
  const pugi::xml_encoding encoding = XmlEncodingOf(buffer, size);
  // A refused buffer was never handed to the document, so it is freed here.
  if (HoldsNulCharacter(buffer, size, encoding)) {
    pugi::get_memory_deallocation_function()(buffer);
    return kXmlNulCharacter;
  }
  // load_buffer_inplace_own hands the buffer to the document. The encoding found above is passed
  // in, so the parser uses it and does not detect one again.
  return XmlErrorNumber(document.load_buffer_inplace_own(buffer, size, options, encoding).status);
}

} // namespace

pugi::xml_encoding XmlEncodingOf(const void *data, std::size_t size) {
  // Below four bytes, no pattern is tried and UTF-8 is used. This also lets every table entry
  // compare up to four bytes without reading past the text.
  if (size < 4) {
    return pugi::encoding_utf8;
  }
  const auto *bytes = static_cast<const uint8_t *>(data);
  struct Start {
    uint8_t bytes[4];
    std::size_t length;
    pugi::xml_encoding encoding;
  };
  // In the reader's order: byte order marks first, then "<?" and "<".
  static constexpr Start kStarts[] = {
      {{0x00, 0x00, 0xFE, 0xFF}, 4, pugi::encoding_utf32_be},
      {{0xFF, 0xFE, 0x00, 0x00}, 4, pugi::encoding_utf32_le},
      {{0xFE, 0xFF}, 2, pugi::encoding_utf16_be},
      {{0xFF, 0xFE}, 2, pugi::encoding_utf16_le},
      {{0xEF, 0xBB, 0xBF}, 3, pugi::encoding_utf8},
      {{0x00, 0x00, 0x00, '<'}, 4, pugi::encoding_utf32_be},
      {{'<', 0x00, 0x00, 0x00}, 4, pugi::encoding_utf32_le},
      {{0x00, '<', 0x00, '?'}, 4, pugi::encoding_utf16_be},
      {{'<', 0x00, '?', 0x00}, 4, pugi::encoding_utf16_le},
      {{0x00, '<'}, 2, pugi::encoding_utf16_be},
      {{'<', 0x00}, 2, pugi::encoding_utf16_le},
  };
  // The four-byte UTF-32 marks stand before the two-byte UTF-16 marks because FF FE 00 00 also
  // begins with FF FE; the first match wins.
  for (const Start &start : kStarts) {
    if (std::memcmp(bytes, start.bytes, start.length) == 0) {
      return start.encoding;
    }
  }
  // With no mark or start pattern, only a declaration naming Latin-1 changes the encoding. Any
  // other name, or no declaration, gives UTF-8.
  return NamesLatin1(DeclaredEncoding(bytes, size)) ? pugi::encoding_latin1 : pugi::encoding_utf8;
}

bool HoldsNulCharacter(const void *data, std::size_t size, pugi::xml_encoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  // In one-byte encodings, any zero byte is a NUL.
  if (unit == 1) {
    return std::memchr(data, 0, size) != nullptr;
  }
  static constexpr uint8_t kZeros[4] = {};
  const auto *bytes = static_cast<const uint8_t *>(data);
  // Only whole units are tested. With size 7 and unit 2, the units at 0, 2 and 4 are checked and
  // byte 6 is ignored. size - at never wraps, because at never passes size.
  for (std::size_t at = 0; size - at >= unit; at += unit) {
    if (std::memcmp(bytes + at, kZeros, unit) == 0) {
      return true;
    }
  }
  return false;
}

int XmlErrorNumber(pugi::xml_parse_status status) {
  for (const StatusNumber &row : kStatusNumbers) {
    if (row.status == status) {
      return row.number;
    }
  }
  return kXmlOtherStatus;
}

int LoadXmlFile(const std::string &path, pugi::xml_document &document, unsigned options,
                const BytesRead &bytes_read) {
  unsigned long error = 0;
  // A deployment tool may still hold the report open for writing.
  platform::InputFile *file =
      platform::OpenForReading(path, error, platform::Sharing::readers_and_writers);
  // A path where nothing exists gives 10; any other open failure gives 20.
  if (file == nullptr) {
    return XmlErrorNumber(platform::IsMissingFileError(error) ? pugi::status_file_not_found
                                                              : pugi::status_io_error);
  }
  uint64_t size = 0;
  // Refusing sizes above SIZE_MAX - 1 keeps the size + 1 in the allocation below from overflowing.
  if (!platform::FileSize(file, size, error) || size > SIZE_MAX - 1) {
    platform::Close(file);
    return XmlErrorNumber(pugi::status_io_error);
  }
  // The document's own allocator, so that it can keep the buffer it parses.
  void *buffer = pugi::get_memory_allocation_function()(static_cast<std::size_t>(size) + 1);
  if (buffer == nullptr) {
    platform::Close(file);
    return XmlErrorNumber(pugi::status_out_of_memory);
  }
  // The file is closed straight after the read, whether or not the read succeeded.
  const bool read = platform::ReadExactly(file, buffer, static_cast<std::size_t>(size), error);
  platform::Close(file);
  // The document never took this buffer, so it is freed here.
  if (!read) {
    pugi::get_memory_deallocation_function()(buffer);
    return XmlErrorNumber(pugi::status_io_error);
  }
  // Parsing in place changes the bytes: they are handed on first.
  if (bytes_read) {
    bytes_read(std::string_view(static_cast<const char *>(buffer), static_cast<std::size_t>(size)));
  }
  return ParseOwnedBuffer(buffer, static_cast<std::size_t>(size), document, options);
}

// The caller's text is copied into a buffer the document will own, so in-place parsing changes
// only that copy. An empty text still gets a one-byte buffer.
int LoadXmlText(const std::string &text, pugi::xml_document &document, unsigned options) {
  void *buffer = pugi::get_memory_allocation_function()(text.size() + 1);
  if (buffer == nullptr) {
    return XmlErrorNumber(pugi::status_out_of_memory);
  }
  std::memcpy(buffer, text.data(), text.size());
  return ParseOwnedBuffer(buffer, text.size(), document, options);
}
