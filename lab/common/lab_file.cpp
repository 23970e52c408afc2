/*
 * Loads a lab file, an INI-like text of "[name label]" headers and "key = value" lines, into a
 * Lab. LoadLab keeps every raw line, groups trimmed entries under their sections, then Interpret
 * turns the library, adapter and faults sections into fields. Each parsed Line keeps its index
 * into lab->lines, so error messages can cite a position and SetAdapterValue can rewrite one line
 * and save the whole file. SetAdapterValue therefore needs the Lab the adapter was loaded from.
 * Number, path, file, MAC and pause helpers are exported alongside.
 */
#include "lab/common/lab_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace lab {

namespace {

// Strips spaces, tabs and carriage returns from both ends; an all-blank text gives an empty
// result.
std::string Trim(const std::string &text) {
  std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) {
    return std::string();
  }
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// A value in double quotes is taken as written between them.
std::string Unquote(const std::string &value) {
  // Only the outer pair goes, so "\" a \"" gives " a " and inner quotes stay; a single '"' is kept
  // as is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Case-sensitive, and only these four words count; on false, *value is left untouched.
bool ParseYesNo(const std::string &text, bool *value) {
  if (text == "yes" || text == "1") {
    *value = true;
    return true;
  }
  if (text == "no" || text == "0") {
    *value = false;
    return true;
  }
  return false;
}

bool ParseToolWrites(const std::string &text, ToolWrites *value) {
  static const std::pair<const char *, ToolWrites> kWords[] = {{"all", ToolWrites::kAll},
                                                               {"backup", ToolWrites::kBackupOnly},
                                                               {"none", ToolWrites::kNothing}};
  for (const auto &[word, writes] : kWords) {
    if (text == word) {
      *value = writes;
      return true;
    }
  }
  return false;
}

bool ParseVersion(const std::string &text, uint32_t (&version)[3]) {
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = text.find('.', start);
    if ((i < 2) != (dot != std::string::npos)) {
      return false;
    }
    std::string part = text.substr(start, i < 2 ? dot - start : std::string::npos);
    if (!ParseNumber(part, &version[i])) {
      return false;
    }
    start = dot + 1;
  }
  return true;
}

std::string Where(const Lab &lab, std::size_t line) {
  // Indices are zero-based inside the Lab; messages show them one-based, as "path:N: ".
  return lab.path + ":" + std::to_string(line + 1) + ": ";
}

// Keys stored as written, reached through a pointer to member so one loop serves the whole table.
struct TextKey {
  const char *key;
  std::string Adapter::*field;
};
const TextKey kTextKeys[] = {
    {"description", &Adapter::description}, {"product", &Adapter::product},
    {"os_mac", &Adapter::os_mac},           {"mac", &Adapter::mac},
    {"asf_version", &Adapter::asf_version}, {"rom_text", &Adapter::rom_text},
    {"ncsi_text", &Adapter::ncsi_text},     {"fw_bootcode", &Adapter::fw_bootcode},
    {"fw_rom", &Adapter::fw_rom},           {"fw_ump", &Adapter::fw_ump},
    {"fw_iscsi", &Adapter::fw_iscsi},       {"fw_ncsi", &Adapter::fw_ncsi},
};

struct NumberKey {
  const char *key;
  uint32_t Adapter::*field;
};
// Keys parsed with ParseNumber, so decimal, 0x hexadecimal and leading-zero octal are all
// accepted.
const NumberKey kNumberKeys[] = {
    {"attributes", &Adapter::attributes},
    {"family", &Adapter::family},
    {"handle", &Adapter::handle},
    {"ready", &Adapter::ready},
    {"vendor_id", &Adapter::vendor_id},
    {"device_id", &Adapter::device_id},
    {"subsys_vendor_id", &Adapter::subsys_vendor_id},
    {"subsys_device_id", &Adapter::subsys_device_id},
    {"bus", &Adapter::bus},
    {"device", &Adapter::device},
    {"function", &Adapter::function},
    {"slot", &Adapter::slot},
    {"chip_rev_id", &Adapter::chip_rev_id},
    {"asic_rev_id", &Adapter::asic_rev_id},
    {"asf_enabled", &Adapter::asf_enabled},
    {"ncsi_kind", &Adapter::ncsi_kind},
};

// The text table is tried first, then the number table, then the special keys; any other key is an
// error.
bool AdapterValue(const Lab &lab, const Line &line, Adapter *adapter, std::string *error) {
  for (const TextKey &k : kTextKeys) {
    if (line.key == k.key) {
      adapter->*k.field = line.value;
      return true;
    }
  }
  for (const NumberKey &k : kNumberKeys) {
    if (line.key == k.key) {
      if (!ParseNumber(line.value, &(adapter->*k.field))) {
        *error = Where(lab, line.line) + "not a number: " + line.value;
        return false;
      }
      return true;
    }
  }
  bool ok = true;
  if (line.key == "pci_info") {
    // Only "readable" or "unreadable" are accepted; any other word still clears pci_readable
    // before the error is reported.
    ok = line.value == "readable" || line.value == "unreadable";
    adapter->pci_readable = line.value == "readable";
  } else if (line.key == "flash_cfg") {
    ok = ParseNumber(line.value, &adapter->flash_cfg);
    // Records that the key was present, so a flash_cfg of 0 can be told apart from no flash_cfg
    // line.
    adapter->has_flash_cfg = true;
  } else if (line.key == "memory") {
    // Empty means no memory file; otherwise the path is resolved against the lab file's folder.
    adapter->memory = line.value.empty() ? std::string() : ResolvePath(lab.folder, line.value);
  } else if (line.key == "memory_wrap") {
    ok = ParseYesNo(line.value, &adapter->memory_wrap);
  } else if (line.key == "jumper") {
    ok = line.value == "protect" || line.value == "enable";
    adapter->jumper_protect = line.value == "protect";
  } else if (line.key.rfind("exit.", 0) == 0 && line.key.size() > 5) {
    uint32_t code = 0;
    ok = ParseNumber(line.value, &code);
    adapter->exit_codes.emplace_back(line.key.substr(5), code);
  } else if (line.key == "write") {
    ok = ParseToolWrites(line.value, &adapter->writes);
  } else if (line.key.rfind("write.", 0) == 0 && line.key.size() > 6) {
    ToolWrites writes = ToolWrites::kAll;
    ok = ParseToolWrites(line.value, &writes);
    adapter->option_writes.emplace_back(line.key.substr(6), writes);
  } else if (line.key == "hold") {
    adapter->hold = line.value.empty() ? std::string() : ResolvePath(lab.folder, line.value);
  } else if (line.key.rfind("cfg.", 0) == 0) {
    // settings recorded by the flash tools
  } else {
    *error = Where(lab, line.line) + "unknown adapter key: " + line.key;
    return false;
  }
  if (!ok) {
    *error = Where(lab, line.line) + "bad value for " + line.key + ": " + line.value;
  }
  return ok;
}

// "fail = <operation> <status> [call=N] [from=N] [handle=H] [offset=O]"
bool ParseFault(const Lab &lab, const Line &line, Fault *fault, std::string *error) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < line.value.size()) {
    std::size_t begin = line.value.find_first_not_of(" \t", pos);
    if (begin == std::string::npos) {
      break;
    }
    std::size_t end = line.value.find_first_of(" \t", begin);
    words.push_back(line.value.substr(begin, end - begin));
    pos = end == std::string::npos ? line.value.size() : end;
  }
  // The operation and a nonzero status are required. "read 5 call=2 offset=0x40" gives operation
  // "read", status 5, call 2 and offset 64.
  bool ok = words.size() >= 2 && ParseNumber(words[1], &fault->status) && fault->status != 0;
  if (ok) {
    fault->operation = words[0];
  }
  for (std::size_t i = 2; ok && i < words.size(); ++i) {
    const std::string &w = words[i];
    std::size_t eq = w.find('=');
    std::string name = w.substr(0, eq);
    // An option without '=' gets an empty number, which ParseNumber rejects.
    std::string number = eq == std::string::npos ? std::string() : w.substr(eq + 1);
    if (name == "call") {
      // call and from must be nonzero; handle and offset may be zero, so their has_ flags record
      // that they were given.
      ok = ParseNumber(number, &fault->call) && fault->call != 0;
    } else if (name == "from") {
      ok = ParseNumber(number, &fault->from) && fault->from != 0;
    } else if (name == "handle") {
      ok = ParseNumber(number, &fault->handle);
      fault->has_handle = true;
    } else if (name == "offset") {
      ok = ParseNumber(number, &fault->offset);
      fault->has_offset = true;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    *error = Where(lab, line.line) + "bad fault line: " + line.value;
  }
  return ok;
}

// Sections are handled in file order; a second library section overwrites the first one's values.
bool Interpret(Lab *lab, std::string *error) {
  for (std::size_t s = 0; s < lab->sections.size(); ++s) {
    const Section &section = lab->sections[s];
    if (section.name == "library") {
      for (const Line &line : section.entries) {
        bool ok = false;
        // Only version, init_status and client_key are allowed here; any other key fails the load.
        if (line.key == "version") {
          ok = ParseVersion(line.value, lab->version);
        } else if (line.key == "init_status") {
          ok = ParseNumber(line.value, &lab->init_status);
        } else if (line.key == "client_key") {
          lab->client_key = line.value;
          ok = true;
        }
        if (!ok) {
          *error = Where(*lab, line.line) + "bad library line: " + line.key;
          return false;
        }
      }
    } else if (section.name == "adapter") {
      Adapter adapter;
      adapter.label = section.label;
      // The section's index lets SetAdapterValue find this adapter's lines again.
      adapter.section = s;
      for (const Line &line : section.entries) {
        if (!AdapterValue(*lab, line, &adapter, error)) {
          return false;
        }
      }
      lab->adapters.push_back(adapter);
    } else if (section.name == "faults") {
      for (const Line &line : section.entries) {
        Fault fault;
        if (line.key != "fail" || !ParseFault(*lab, line, &fault, error)) {
          // ParseFault writes its own message; a key other than "fail" leaves the error empty, and
          // it is filled here.
          if (error->empty()) {
            *error = Where(*lab, line.line) + "expected a fail line";
          }
          return false;
        }
        lab->faults.push_back(fault);
      }
    } else {
      *error = Where(*lab, section.header_line) + "unknown section: " + section.name;
      return false;
    }
  }
  return true;
}

} // namespace

bool ParseNumber(const std::string &text, uint32_t *value) {
  // Empty text, a sign or leading blanks are rejected up front, since strtoull would otherwise
  // skip blanks and accept a sign.
  if (text.empty() || text[0] == '-' || text[0] == '+' ||
      std::isspace(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  char *end = nullptr;
  // Base 0 reads "0x1F" as 31 and "017" as 15. Trailing characters fail, and so do values above 32
  // bits, including strtoull's overflow result.
  unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  if (*end != '\0' || parsed > 0xFFFFFFFFull) {
    return false;
  }
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// `bytes` is cleared only once the file opens; after a read error it may hold a partial copy.
bool ReadWholeFile(const std::string &path, std::string *bytes) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  bytes->clear();
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes->append(buffer, got);
  }
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// Success needs a complete write and a clean close, because fclose flushes buffered data and can
// fail itself.
bool WriteWholeFile(const std::string &path, const std::string &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

std::string ResolvePath(const std::string &folder, const std::string &path) {
  // Absolute means a leading slash or backslash, or a drive colon at index 1. Otherwise the path
  // is joined to `folder`, which LoadLab keeps with its trailing separator: "labs/" and "mem.bin"
  // give "labs/mem.bin".
  bool absolute =
      (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
  return absolute ? path : folder + path;
}

// Compares case-insensitively but without dropping separators, so "00-1A-..." never matches
// "001A...".
bool SameMac(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool LoadLab(const std::string &path, Lab *lab, std::string *error) {
  *lab = Lab{};
  lab->path = path;
  std::size_t cut = path.find_last_of("/\\");
  // Keeps the trailing separator, or stays empty for a bare file name, so ResolvePath can just
  // concatenate.
  lab->folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    *error = path + ": cannot be read";
    return false;
  }
  std::size_t pos = 0;
  // Splits on '\n' and drops one trailing '\r'; a final newline adds no empty line.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lab->lines.push_back(line);
    pos = end + 1;
  }
  for (std::size_t i = 0; i < lab->lines.size(); ++i) {
    std::string line = Trim(lab->lines[i]);
    // Comments are recognised only as the first non-blank character of a line.
    if (line.empty() || line[0] == '#' || line[0] == ';') {
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') {
        *error = Where(*lab, i) + "bad section header";
        return false;
      }
      std::string inner = Trim(line.substr(1, line.size() - 2));
      // The name ends at the first blank: "[adapter first nic]" gives name "adapter" and label
      // "first nic".
      std::size_t blank = inner.find_first_of(" \t");
      Section section;
      section.name = inner.substr(0, blank);
      section.label = blank == std::string::npos ? std::string() : Trim(inner.substr(blank));
      section.header_line = i;
      lab->sections.push_back(section);
      continue;
    }
    std::size_t eq = line.find('=');
    // Entries before any header are an error, as are lines without '='.
    if (eq == std::string::npos || lab->sections.empty()) {
      *error = Where(*lab, i) + "expected key = value inside a section";
      return false;
    }
    // Key and value are trimmed, then the value is unquoted, so quotes keep edge blanks.
    lab->sections.back().entries.push_back(
        Line{Trim(line.substr(0, eq)), Unquote(Trim(line.substr(eq + 1))), i});
  }
  return Interpret(lab, error);
}

bool SetAdapterValue(Lab *lab, const Adapter &adapter, const std::string &key,
                     const std::string &value) {
  Section &section = lab->sections[adapter.section];
  // Quoting covers the values that Trim or Unquote would change on reload, so the same value is
  // read back.
  bool needs_quotes =
      value.empty() || value.front() == ' ' || value.back() == ' ' || value.front() == '"';
  std::string text = key + " = " + (needs_quotes ? "\"" + value + "\"" : value);
  bool found = false;
  for (Line &line : section.entries) {
    // Every line with this key is rewritten, so duplicate keys all take the new value.
    if (line.key == key) {
      lab->lines[line.line] = text;
      line.value = value;
      found = true;
    }
  }
  if (!found) {
    // A new key goes after the section's last entry, or after its header when it has none.
    std::size_t after = section.header_line;
    for (const Line &line : section.entries) {
      after = line.line > after ? line.line : after;
    }
    lab->lines.insert(lab->lines.begin() + static_cast<std::ptrdiff_t>(after + 1), text);
    // Later line numbers moved by one.
    for (Section &s : lab->sections) {
      if (s.header_line > after) {
        ++s.header_line;
      }
      for (Line &line : s.entries) {
        if (line.line > after) {
          ++line.line;
        }
      }
    }
    section.entries.push_back(Line{key, value, after + 1});
  }
  // The whole file is rewritten from lab->lines with '\n' endings, so CRLF files come back LF.
  std::string out;
  for (const std::string &line : lab->lines) {
    out += line;
    out += '\n';
  }
  return WriteWholeFile(lab->path, out);
}

// True when the path can be opened for reading, not merely when it exists.
bool FileExists(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) {
    std::fclose(file);
  }
  return file != nullptr;
}

void Pause20Milliseconds() {
#if defined(_WIN32)
  Sleep(20);
#else
  // 20,000,000 nanoseconds, matching the Windows Sleep(20).
  const timespec pause = {0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
#endif
}

} // namespace lab
