/*
 * Builds an adapter memory image from a line-based text description. Build splits each line into
 * words, and ParseStatement and ParseEntry fill one Description with the memory size, boot code,
 * directory entries, raw blocks and fault flags. Assemble then lays these out in a zeroed byte
 * buffer in a fixed order: content, then the 512-byte header fields, then raw blocks, then the two
 * CRC-32 checksums, and last the patches. So only patches can leave a checksum wrong without a
 * fault flag. Every error is thrown as a Fail and caught once, in Build, which turns it into a
 * message.
 */
#include "nvram_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

namespace nvimg {
namespace {

// Stored big-endian at byte 0, so the file starts 66 99 55 AA, the same four bytes the appended
// block's head uses and the flash tool's restorenvram check demands.
constexpr uint32_t kMagic = 0x669955AA;
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kWrapReach = 65536; // an EEPROM answers every address below this
// The directory has this many 12-byte slots from byte 20, so the slots span bytes 20 to 115,
// ending just before the checksummed manufacturing block at 116.
constexpr uint32_t kEntries = 8;

// Text carries no line number of its own; Build prefixes one while statements are being read.
struct Fail {
  std::string text;
};

struct Version {
  uint32_t major = 0, minor = 0, build = 0;
};

// Pxe, Iscsi and Clp differ only in the signature bytes written at image offset 32; Rom writes
// none, and None is a blank slot with no image at all.
enum class Kind { None, Pxe, Iscsi, Clp, Rom, Oprom, Ipmi };

// The *_given flags tell a value set on the line from its default; line is kept so that layout
// errors found later in Assemble can still name the statement.
struct Entry {
  bool used = false;
  Kind kind = Kind::None;
  Version version;
  std::string text;
  uint32_t type = 0;
  bool type_given = false;
  uint32_t at = 0;
  bool at_given = false;
  uint32_t words = 0;
  bool words_given = false;
  uint32_t pointer = 0x30;
  uint32_t text_at = 0x20;
  int line = 0;
};

// after_checksums is true for a patch statement, whose bytes are written after both checksums are
// computed.
struct Raw {
  bool after_checksums;
  uint32_t at;
  std::vector<uint8_t> bytes;
  int line;
};

// Defaults apply for any statement left out, but Build still demands a memory statement, as a size
// of 0 would hold nothing.
struct Description {
  bool flash = false;
  uint32_t size = 0;
  bool wrap = true;
  Version bootcode{2, 6, 0};
  uint32_t boot_at = 0x200, boot_words = 64, boot_load = 0x10000;
  bool boot_text_given = false;
  std::string boot_text;
  uint32_t boot_text_at = 0x10;
  bool page_address = false;
  bool append = false;
  uint32_t append_bytes = 0;
  bool stored_size_given = false;
  uint32_t stored_size = 0;
  std::array<uint8_t, 6> mac{0x00, 0x10, 0x18, 0x00, 0x00, 0x01};
  uint32_t pci[4] = {0x1F2B, 0x7A01, 0x1E5A, 0x0A11}; // vendor device subvendor subdevice
  Entry entries[kEntries];
  std::vector<Raw> raws;
  // bad_magic writes the magic byte-reversed, the bad CRC flags flip the low bit of the stored
  // checksum, and the _be flags store it big-endian instead of little-endian.
  bool bad_magic = false, bad_header_crc = false, header_crc_be = false;
  bool bad_mfg_crc = false, mfg_crc_be = false;
};

// ---- words of one line -----------------------------------------------------

struct Word {
  std::string text;
  bool quoted;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Splits on blanks, tabs and carriage returns; '#' ends the line only where a word would begin, so
// a# stays one word. Inside quotes, \xHH gives a byte, \0 gives NUL and a backslash before any
// other character gives that character, including x without two hex digits. A closing quote ends
// the word at once, so "ab"cd yields two words.
std::vector<Word> SplitWords(const std::string &line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') {
      break;
    }
    Word word{std::string(), line[i] == '"'};
    if (word.quoted) {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size()) {
          const char e = line[i++];
          if (e == 'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 &&
              HexDigit(line[i + 1]) >= 0) {
            c = static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
            i += 2;
          } else if (e == '0') {
            c = '\0';
          } else {
            c = e;
          }
        }
        word.text.push_back(c);
      }
      if (!closed) {
        throw Fail{"unterminated quoted text"};
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        word.text.push_back(line[i++]);
      }
    }
    words.push_back(word);
  }
  return words;
}

// Decimal, or hex after 0x, with an optional K or k suffix multiplying by 1024: 4K gives 4096 and
// 0x10k gives 16384. Overflow past 32 bits is caught after each digit, before the 64-bit value
// could wrap, and again after scaling. A bare 0x is read as decimal and fails on the x.
uint32_t Number(const std::string &text, const char *what) {
  std::string digits = text;
  uint64_t scale = 1;
  if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) {
    scale = 1024;
    digits.pop_back();
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.erase(0, 2);
  }
  if (digits.empty()) {
    throw Fail{std::string("bad ") + what + " '" + text + "'"};
  }
  uint64_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0 || d >= base) {
      throw Fail{std::string("bad ") + what + " '" + text + "'"};
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > UINT32_MAX) {
      throw Fail{std::string(what) + " '" + text + "' does not fit 32 bits"};
    }
  }
  value *= scale;
  if (value > UINT32_MAX) {
    throw Fail{std::string(what) + " '" + text + "' does not fit 32 bits"};
  }
  return static_cast<uint32_t>(value);
}

// Accepts hex with or without the leading 0x, so FF and 0xFF both give 255.
uint32_t Hex(const std::string &text, const char *what) {
  return Number(text.rfind("0x", 0) == 0 ? text : "0x" + text, what);
}

// Splits on dots, and each piece must be a number from 0 to 255. two_parts demands exactly two
// pieces (bootcode), where entries demand three, so 2.6 passes only for bootcode. An empty piece,
// as in 1..2, fails inside Number.
Version ParseVersion(const std::string &text, bool two_parts) {
  Version v;
  uint32_t *parts[3] = {&v.major, &v.minor, &v.build};
  std::size_t at = 0;
  int count = 0;
  while (count < 3) {
    const std::size_t dot = text.find('.', at);
    const std::string piece = text.substr(at, dot == std::string::npos ? dot : dot - at);
    *parts[count++] = Number(piece, "version number");
    if (*parts[count - 1] > 255) {
      throw Fail{"version number above 255 in '" + text + "'"};
    }
    if (dot == std::string::npos) {
      break;
    }
    at = dot + 1;
  }
  if (count != (two_parts ? 2 : 3)) {
    throw Fail{"version '" + text + "' needs " + (two_parts ? "two" : "three") + " numbers"};
  }
  return v;
}

// ---- statements --------------------------------------------------------------

void Need(const std::vector<Word> &w, std::size_t count, const char *usage) {
  if (w.size() != count) {
    throw Fail{std::string("usage: ") + usage};
  }
}

// Form: entry N kind [argument], then key value pairs. Every option value goes through Number
// before its key is checked, so a bad value is reported even under an unknown key. A later entry
// with the same number replaces the earlier one whole.
void ParseEntry(const std::vector<Word> &w, Description &d, int line) {
  if (w.size() < 3) {
    throw Fail{"usage: entry <0-7> <kind> [version|text] at <offset> [options]"};
  }
  const uint32_t index = Number(w[1].text, "entry number");
  if (index >= kEntries) {
    throw Fail{"entry number must be 0 to 7"};
  }
  Entry e;
  e.used = true;
  e.line = line;
  static const struct {
    const char *name;
    Kind kind;
    uint32_t type;
    bool has_argument;
  } kKinds[] = {{"pxe", Kind::Pxe, 0, true},     {"iscsi", Kind::Iscsi, 0, true},
                {"clp", Kind::Clp, 0, true},     {"rom", Kind::Rom, 0, true},
                {"oprom", Kind::Oprom, 0, true}, {"ipmi", Kind::Ipmi, 3, true},
                {"blank", Kind::None, 0, false}};
  // next ends up at the first option word: 3 for blank, which takes no argument, and 4 for every
  // other kind.
  std::size_t next = 3;
  bool known = false;
  for (const auto &k : kKinds) {
    if (w[2].text == k.name) {
      known = true;
      e.kind = k.kind;
      e.type = k.type;
      if (k.has_argument) {
        if (w.size() < 4) {
          throw Fail{std::string("entry kind ") + k.name + " needs a version or text"};
        }
        if (k.kind == Kind::Ipmi) {
          e.text = w[3].text;
          if (e.text.size() > 16) {
            throw Fail{"management text longer than 16 bytes"};
          }
        } else {
          // Each of the three parts later becomes one byte of the image.
          e.version = ParseVersion(w[3].text, false);
        }
        next = 4;
      }
    }
  }
  if (!known) {
    throw Fail{"unknown entry kind '" + w[2].text + "' (pxe iscsi clp rom oprom ipmi blank)"};
  }
  for (; next < w.size(); next += 2) {
    if (next + 1 >= w.size()) {
      throw Fail{"option '" + w[next].text + "' needs a value"};
    }
    const std::string &key = w[next].text;
    const uint32_t value = Number(w[next + 1].text, key.c_str());
    if (key == "at") {
      e.at = value;
      e.at_given = true;
    } else if (key == "type") {
      if (value > 255) {
        throw Fail{"type code above 255"};
      }
      e.type = value;
      e.type_given = true;
    } else if (key == "words") {
      if (value > 0x3FFFFF) {
        throw Fail{"words above 0x3FFFFF"};
      }
      e.words = value;
      e.words_given = true;
    } else if (key == "pointer" && e.kind != Kind::Ipmi && e.kind != Kind::Oprom) {
      if (value > 0xFFFF) {
        throw Fail{"pointer above 0xFFFF"};
      }
      e.pointer = value;
    } else if (key == "text-at" && e.kind == Kind::Ipmi) {
      // The lower bound keeps the text clear of the two offset bytes at 10 and 11 of the
      // management header.
      if (value > 0xFFFF || value < 12) {
        throw Fail{"text-at must be 12 to 0xFFFF"};
      }
      e.text_at = value;
    } else {
      throw Fail{"unknown or misplaced entry option '" + key + "'"};
    }
  }
  if (!e.at_given) {
    throw Fail{"entry needs 'at <offset>'"};
  }
  // A blank slot has no image whose size could give its length, so its word count must be stated.
  if (e.kind == Kind::None && !e.words_given) {
    throw Fail{"a blank entry needs 'words <n>'"};
  }
  d.entries[index] = e;
}

void ParseStatement(const std::vector<Word> &w, Description &d, int line, bool &have_memory) {
  const std::string &verb = w[0].text;
  if (verb == "memory") {
    Need(w, 3, "memory eeprom|flash <size>");
    if (w[1].text != "eeprom" && w[1].text != "flash") {
      throw Fail{"memory kind must be eeprom or flash"};
    }
    d.flash = w[1].text == "flash";
    d.size = Number(w[2].text, "memory size");
    // At least the 512-byte header, which every fixed-offset header write in Assemble relies on,
    // and a whole number of 32-bit words.
    if (d.size < kHeaderSize || d.size % 4 != 0) {
      throw Fail{"memory size must be a multiple of 4 and at least 512"};
    }
    have_memory = true;
  } else if (verb == "wrap") {
    Need(w, 2, "wrap yes|no");
    // Any word other than yes turns wrapping off.
    d.wrap = w[1].text == "yes";
  } else if (verb == "bootcode") {
    Need(w, 2, "bootcode <major>.<minor>");
    d.bootcode = ParseVersion(w[1].text, true);
  } else if (verb == "bootcode-image") {
    Need(w, 7, "bootcode-image at <offset> words <n> load <address>");
    if (w[1].text != "at" || w[3].text != "words" || w[5].text != "load") {
      throw Fail{"usage: bootcode-image at <offset> words <n> load <address>"};
    }
    d.boot_at = Number(w[2].text, "boot code offset");
    d.boot_words = Number(w[4].text, "boot code words");
    d.boot_load = Number(w[6].text, "load address");
    // Three words give the 12 bytes taken by the text marker at byte 3 and the text address at
    // bytes 8 to 11.
    if (d.boot_words < 3) {
      throw Fail{"boot code needs at least 3 words"};
    }
  } else if (verb == "bootcode-text") {
    if (!(w.size() == 2 || (w.size() == 4 && w[2].text == "at"))) {
      throw Fail{"usage: bootcode-text \"<text>\" [at <offset in boot code>]"};
    }
    d.boot_text_given = true;
    d.boot_text = w[1].text;
    if (d.boot_text.size() > 16) {
      throw Fail{"boot code text longer than 16 bytes"};
    }
    if (w.size() == 4) {
      // Relative to the start of the boot code. Whether the text fits is checked only in Assemble,
      // because a bootcode-image statement on a later line can still change the word count.
      d.boot_text_at = Number(w[3].text, "text offset");
    }
  } else if (verb == "page-address") {
    Need(w, 1, "page-address");
    d.page_address = true;
  } else if (verb == "append") {
    Need(w, 2, "append <bytes>");
    d.append = true;
    d.append_bytes = Number(w[1].text, "appended length");
  } else if (verb == "stored-size") {
    Need(w, 2, "stored-size <kilobytes>");
    d.stored_size = Number(w[1].text, "stored size");
    if (d.stored_size > 0xFFFF) {
      throw Fail{"stored size above 0xFFFF"};
    }
    d.stored_size_given = true;
  } else if (verb == "mac") {
    Need(w, 2, "mac <12 hex digits>");
    std::string hex;
    for (char c : w[1].text) {
      // Colons and dashes are dropped, so 00:10:18:00:00:01 and 001018000001 give the same
      // address.
      if (c != ':' && c != '-') {
        hex.push_back(c);
      }
    }
    if (hex.size() != 12) {
      throw Fail{"mac needs 12 hex digits"};
    }
    for (std::size_t i = 0; i < 6; ++i) {
      d.mac[i] = static_cast<uint8_t>(Hex(hex.substr(2 * i, 2), "mac"));
    }
  } else if (verb == "pci") {
    Need(w, 5, "pci <vendor> <device> <subsystem vendor> <subsystem device> (hex)");
    for (std::size_t i = 0; i < 4; ++i) {
      d.pci[i] = Hex(w[i + 1].text, "pci id");
      if (d.pci[i] > 0xFFFF) {
        throw Fail{"pci id above 0xFFFF"};
      }
    }
  } else if (verb == "entry") {
    ParseEntry(w, d, line);
  } else if (verb == "raw" || verb == "patch") {
    if (w.size() < 3) {
      throw Fail{"usage: " + verb + " <offset> <hex bytes or \"text\">..."};
    }
    // raw and patch share this path; at placement both may cover the header, unlike entries and
    // boot code.
    Raw raw{verb == "patch", Number(w[1].text, "offset"), {}, line};
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (w[i].quoted) {
        raw.bytes.insert(raw.bytes.end(), w[i].text.begin(), w[i].text.end());
        continue;
      }
      // Hex words must hold whole bytes: a1b2 gives A1 B2, and a1b fails.
      if (w[i].text.size() % 2 != 0) {
        throw Fail{"raw hex '" + w[i].text + "' has an odd number of digits"};
      }
      for (std::size_t j = 0; j < w[i].text.size(); j += 2) {
        raw.bytes.push_back(static_cast<uint8_t>(Hex(w[i].text.substr(j, 2), "raw byte")));
      }
    }
    d.raws.push_back(raw);
  } else if (verb == "fault") {
    Need(w, 2,
         "fault bad-magic|bad-header-crc|header-crc-big-endian|bad-mfg-crc|"
         "mfg-crc-big-endian");
    const std::string &f = w[1].text;
    bool *flag = f == "bad-magic"               ? &d.bad_magic
                 : f == "bad-header-crc"        ? &d.bad_header_crc
                 : f == "header-crc-big-endian" ? &d.header_crc_be
                 : f == "bad-mfg-crc"           ? &d.bad_mfg_crc
                 : f == "mfg-crc-big-endian"    ? &d.mfg_crc_be
                                                : nullptr;
    if (flag == nullptr) {
      throw Fail{"unknown fault '" + f + "'"};
    }
    *flag = true;
  } else {
    throw Fail{"unknown statement '" + verb + "'"};
  }
}

// ---- the image ---------------------------------------------------------------

struct Memory {
  // Place checks bounds in 64 bits, so at plus count cannot wrap. Be32, Le32 and Be16 check
  // nothing; Assemble calls them only below byte 256, which the 512-byte minimum size guarantees
  // exists.
  std::vector<uint8_t> bytes;
  // Content may not overlap the header and must lie inside the part.
  void Place(uint64_t at, const uint8_t *data, std::size_t count, const std::string &what,
             bool header_allowed = false) {
    if (at + count > bytes.size()) {
      throw Fail{what + " at " + std::to_string(at) + " (" + std::to_string(count) +
                 " bytes) lies outside the " + std::to_string(bytes.size()) + "-byte memory"};
    }
    if (!header_allowed && at < kHeaderSize) {
      throw Fail{what + " at " + std::to_string(at) + " overlaps the 512-byte header"};
    }
    std::memcpy(bytes.data() + at, data, count);
  }
  void Be32(uint32_t at, uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    std::memcpy(bytes.data() + at, b, 4);
  }
  void Le32(uint32_t at, uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::memcpy(bytes.data() + at, b, 4);
  }
  void Be16(uint32_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
  }
};

// Bytes of one directory image, from its start.
std::vector<uint8_t> ImageBytes(const Entry &e) {
  // put grows the image as needed, so the result is as long as its furthest written byte, then
  // padded to each kind's minimum.
  std::vector<uint8_t> image;
  const auto put = [&image](std::size_t at, std::initializer_list<uint8_t> bytes) {
    if (image.size() < at + bytes.size()) {
      image.resize(at + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
  };
  const uint8_t build = static_cast<uint8_t>(e.version.build);
  const uint8_t minor = static_cast<uint8_t>(e.version.minor);
  const uint8_t major = static_cast<uint8_t>(e.version.major);
  switch (e.kind) {
  case Kind::Pxe:
  case Kind::Iscsi:
  case Kind::Clp:
  case Kind::Rom:
    put(0, {0x55, 0xAA});
    put(8, {static_cast<uint8_t>(e.pointer), static_cast<uint8_t>(e.pointer >> 8)});
    if (e.kind == Kind::Pxe) {
      put(32, {'U', 'N', 'D', 'I'});
    } else if (e.kind == Kind::Iscsi) {
      put(32, {0, 0, 0, 'I', 'S', 'B', 'T', ' ', 0, 0x20, 0x20, 0x00});
    } else if (e.kind == Kind::Clp) {
      put(32, {0, 0, 0, 'C', 'L', 'P', ' ', 'H', 'D', 'R', ' ', 0});
    }
    // ROM images span at least bytes 0 to 43, covering the 12-byte signature area even for rom,
    // which writes no signature.
    if (image.size() < 44) {
      image.resize(44);
    }
    // With the default pointer 0x30, the version lands at 0x4C to 0x4E as build, minor, major,
    // making a 79-byte image.
    put(e.pointer + 28, {build, minor, major});
    break;
  case Kind::Oprom:
    put(0, {0x55, 0xAA});
    // Build, minor and major sit at bytes 8 to 10 with no pointer; the flash tool's version reader
    // takes byte 10.9.8 from such a 55 AA image.
    put(8, {build, minor, major});
    if (image.size() < 12) {
      image.resize(12);
    }
    break;
  // The text offset goes big-endian at bytes 10 and 11, and the image ends 16 bytes after the text
  // start. The default text-at of 0x20 gives a 48-byte image, with the text NUL-padded.
  case Kind::Ipmi:
    put(0, {0x0E, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});
    put(10, {static_cast<uint8_t>(e.text_at >> 8), static_cast<uint8_t>(e.text_at)});
    image.resize(e.text_at + 16);
    std::memcpy(image.data() + e.text_at, e.text.data(), e.text.size());
    break;
  case Kind::None:
    break;
  }
  return image;
}

Built Assemble(const Description &d) {
  Memory m;
  m.bytes.assign(d.size, 0);

  // Boot code with its optional version text and appended block.
  const uint64_t boot_bytes = uint64_t{d.boot_words} * 4;
  // The default 64 words make a 256-byte block at 0x200.
  std::vector<uint8_t> boot(boot_bytes, 0);
  if (d.boot_text_given) {
    if (uint64_t{d.boot_text_at} + 16 > boot_bytes) {
      throw Fail{"boot code text does not fit inside the boot code"};
    }
    // With text, byte 3 gets 0x0C and bytes 8 to 11 get the text's load address, big-endian: load
    // 0x10000 with text at 0x10 stores 0x00010010.
    boot[3] = 0x0C;
    const uint32_t text_address = d.boot_load + d.boot_text_at;
    boot[8] = static_cast<uint8_t>(text_address >> 24);
    boot[9] = static_cast<uint8_t>(text_address >> 16);
    boot[10] = static_cast<uint8_t>(text_address >> 8);
    boot[11] = static_cast<uint8_t>(text_address);
    std::memcpy(boot.data() + d.boot_text_at, d.boot_text.data(), d.boot_text.size());
  }
  // Place rejects boot code that starts below byte 512 or runs past the end of memory.
  m.Place(d.boot_at, boot.data(), boot.size(), "boot code");
  if (d.append) {
    // The block starts right after the boot code: an 8-byte head of 66 99 55 AA plus the
    // big-endian length, then append_bytes bytes of 0xA5.
    std::vector<uint8_t> block(8 + uint64_t{d.append_bytes}, 0xA5);
    const uint32_t n = d.append_bytes;
    const uint8_t head[8] = {0x66,
                             0x99,
                             0x55,
                             0xAA,
                             static_cast<uint8_t>(n >> 24),
                             static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n)};
    std::memcpy(block.data(), head, 8);
    m.Place(d.boot_at + boot_bytes, block.data(), block.size(), "appended block");
  }

  // Directory images.
  for (uint32_t i = 0; i < kEntries; ++i) {
    const Entry &e = d.entries[i];
    if (!e.used) {
      continue;
    }
    const std::vector<uint8_t> image = ImageBytes(e);
    // A blank entry has no bytes and is not placed, but it still gets its directory slot below.
    if (!image.empty()) {
      m.Place(e.at, image.data(), image.size(),
              "line " + std::to_string(e.line) + ": entry " + std::to_string(i));
    }
    // Without a stated count, the length is the image size rounded up to 4-byte words, so a
    // 79-byte ROM gives 20.
    const uint32_t words = e.words_given ? e.words : static_cast<uint32_t>((image.size() + 3) / 4);
    const uint32_t at = 20 + 12 * i;
    m.Be32(at, 0);
    // Slot layout, all big-endian: a zero word, then the type in the top byte over the word count,
    // then the offset.
    m.Be32(at + 4, e.type << 24 | words);
    m.Be32(at + 8, e.at);
  }

  // Header.
  m.Be32(0, d.bad_magic ? 0xAA559966 : kMagic);
  m.Be32(4, d.boot_load);
  m.Be32(8, d.boot_words);
  // Page addressing splits the offset into 264-byte pages: 0x200 is page 1, byte 248, and is
  // stored as 1 << 9 | 248 = 0x2F8.
  const uint32_t location = d.page_address ? (d.boot_at / 264) << 9 | (d.boot_at % 264) : d.boot_at;
  m.Be32(12, location);
  std::memcpy(m.bytes.data() + 126, d.mac.data(), 6);
  m.bytes[150] = static_cast<uint8_t>(d.bootcode.major);
  m.bytes[151] = static_cast<uint8_t>(d.bootcode.minor);
  // The IDs are written as device, vendor, subsystem device, subsystem vendor, so each pair is
  // swapped from its order in the pci statement.
  m.Be16(160, d.pci[1]);
  m.Be16(162, d.pci[0]);
  m.Be16(164, d.pci[3]);
  m.Be16(166, d.pci[2]);
  // The default is the memory size in kilobytes, capped at 16 bits, so 4096 bytes give 4. It is
  // stored little-endian, unlike the big-endian header words.
  const uint32_t kilobytes = d.stored_size_given ? d.stored_size : std::min(d.size / 1024, 0xFFFFu);
  m.bytes[242] = static_cast<uint8_t>(kilobytes);
  m.bytes[243] = static_cast<uint8_t>(kilobytes >> 8);

  // Raw blocks go in before the checksums are made, patches after.
  const auto apply = [&m, &d](bool after_checksums) {
    for (const Raw &raw : d.raws) {
      if (raw.after_checksums == after_checksums) {
        m.Place(raw.at, raw.bytes.data(), raw.bytes.size(),
                "line " + std::to_string(raw.line) + ": block", true);
      }
    }
  };
  // Raw blocks go first, so the checksums cover them.
  apply(false);
  const auto store_crc = [&m](uint32_t at, uint32_t crc, bool wrong, bool big_endian) {
    if (wrong) {
      crc ^= 0x00000001;
    }
    if (big_endian) {
      m.Be32(at, crc);
    } else {
      m.Le32(at, crc);
    }
  };
  // The header CRC covers bytes 0 to 15 and is stored at 16. The manufacturing CRC covers the 136
  // bytes 116 to 251 and is stored at 252, the same range the flash tool's boot code write
  // recomputes.
  store_crc(16, StandardCrc32(m.bytes.data(), 16), d.bad_header_crc, d.header_crc_be);
  store_crc(252, StandardCrc32(m.bytes.data() + 116, 136), d.bad_mfg_crc, d.mfg_crc_be);

  // Patches come last, so they can change checked bytes without the checksums following them.
  apply(true);

  Built built;
  built.memory_size = d.size;
  // Only an EEPROM with wrap on and under 64 KiB is repeated: a 512-byte part becomes 128 copies,
  // so the byte at file offset 0x200 equals the one at 0.
  if (!d.flash && d.wrap && d.size < kWrapReach) {
    built.file.resize(kWrapReach);
    for (uint32_t at = 0; at < kWrapReach; ++at) {
      built.file[at] = m.bytes[at % d.size];
    }
  } else {
    built.file = std::move(m.bytes);
  }
  return built;
}

} // namespace

// Reflected CRC-32 with polynomial 0xEDB88320 and inversion before and after. The table is built
// once, on the first call, and each byte then costs one lookup.
uint32_t StandardCrc32(const uint8_t *data, std::size_t count) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

// error is written only on failure and built only on success.
bool Build(const std::string &description, Built &built, std::string &error) {
  Description d;
  bool have_memory = false;
  std::istringstream lines(description);
  std::string line;
  int number = 0;
  try {
    while (std::getline(lines, line)) {
      ++number;
      const std::vector<Word> words = SplitWords(line);
      if (!words.empty()) {
        ParseStatement(words, d, number, have_memory);
      }
    }
    // The counter is cleared so that errors raised in Assemble get no line prefix; entry and block
    // errors name their own line instead.
    number = 0;
    if (!have_memory) {
      throw Fail{"the description needs a 'memory' statement"};
    }
    built = Assemble(d);
  } catch (const Fail &fail) {
    error = number > 0 ? "line " + std::to_string(number) + ": " + fail.text : fail.text;
    return false;
  }
  return true;
}

} // namespace nvimg
