// The simulated flash tools `torvel` (legacy adapters) and `marnel`
// (multi-function adapters): one source, the name chosen by the build.
// They act on the lab named by ZORVI_SIM_LAB and journal every run to
// ZORVI_SIM_JOURNAL (see lab/README.md).
#include "lab/common/lab_file.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#define getcwd _getcwd
#else
#include <time.h>
#include <unistd.h>
#endif

#ifndef FLASH_TOOL_NAME
#error "FLASH_TOOL_NAME must name the tool"
#endif

namespace {

// Exit codes of the simulated tools besides the ones the lab names.
enum : int {
  kCannotReadImage = 13, // the image or backup file cannot be read
  kMalformed = 64,       // the command line is not one the tool knows
  kNoAdapter = 65,       // no adapter of this tool's families has that MAC
  kBackupFailed = 66,    // the backup file cannot be written
  kNoLab = 67,           // ZORVI_SIM_LAB unset, or the lab is unreadable
  kCannotApply = 68,     // the image is of no known format or has no place in the memory
  kBadRestoreFile = 69,  // the restore file is not a memory image of this adapter's size
  kHeldTooLong = 70,     // the release file was still there when the hold's limit ran out
};

const std::string kTool = FLASH_TOOL_NAME;
const bool kLegacyTool = kTool == "torvel";

struct Command {
  std::string mac;
  std::string verb;   // "upgrade", "restorenvram", "cfg"
  std::string option; // upgrade option, or the cfg setting word
  std::string image;  // upgrade image, or the restore file
  std::string backup;
  std::string log; // after ">>", empty without
};

bool IsMac(const std::string &word) {
  if (word.size() != 12) {
    return false;
  }
  for (char c : word) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

bool KnownOption(const std::string &option) {
  // Options of one tool only: -ipmi and -mgmt (torvel), -ib and -ncsi (marnel).
  static const char *const kOptions[][2] = {
      {"-bc", "both"},     {"-mfw1", "both"},   {"-mba", "both"},  {"-ump", "both"},
      {"-ipmi", "torvel"}, {"-mgmt", "torvel"}, {"-ib", "marnel"}, {"-ncsi", "marnel"},
  };
  for (const auto &row : kOptions) {
    if (option == row[0] && (std::strcmp(row[1], "both") == 0 || kTool == row[1])) {
      return true;
    }
  }
  return false;
}

// MAC upgrade -noreset [-F] option image backup [>> log]
// MAC restorenvram backup [>> log 2>&1]                      (torvel)
// MAC cfg -2p5g 1 | MAC cfg -gen2 1                          (marnel)
bool ParseCommand(const std::vector<std::string> &w, Command *cmd) {
  if (w.size() < 2 || !IsMac(w[0])) {
    return false;
  }
  cmd->mac = w[0];
  cmd->verb = w[1];
  std::size_t i = 2;
  if (cmd->verb == "upgrade") {
    if (w.size() < 3 || w[2] != "-noreset") {
      return false;
    }
    i = 3;
    if (i < w.size() && w[i] == "-F") {
      ++i;
    }
    if (w.size() < i + 3 || !KnownOption(w[i])) {
      return false;
    }
    cmd->option = w[i];
    cmd->image = w[i + 1];
    cmd->backup = w[i + 2];
    i += 3;
    if (i == w.size()) {
      return true;
    }
    if (w.size() != i + 2 || w[i] != ">>") {
      return false;
    }
    cmd->log = w[i + 1];
    return true;
  }
  if (cmd->verb == "restorenvram" && kLegacyTool) {
    cmd->option = "restorenvram";
    if (w.size() == 3) {
      cmd->image = w[2];
      return true;
    }
    if (w.size() != 6 || w[3] != ">>" || w[5] != "2>&1") {
      return false;
    }
    cmd->image = w[2];
    cmd->log = w[4];
    return true;
  }
  if (cmd->verb == "cfg" && !kLegacyTool) {
    cmd->option = w.size() == 4 ? w[2] : std::string();
    return w.size() == 4 && (w[2] == "-2p5g" || w[2] == "-gen2") && w[3] == "1";
  }
  return false;
}

const lab::Adapter *FindAdapter(const lab::Lab &lab, const Command &cmd) {
  for (const lab::Adapter &adapter : lab.adapters) {
    bool family = kLegacyTool ? adapter.family == 2 : adapter.family == 4 || adapter.family == 5;
    const std::string &mac = cmd.verb == "restorenvram" ? adapter.os_mac : adapter.mac;
    if (family && lab::SameMac(mac, cmd.mac)) {
      return &adapter;
    }
  }
  return nullptr;
}

int LabExitCode(const lab::Adapter &adapter, const std::string &option) {
  for (const auto &[name, code] : adapter.exit_codes) {
    if (name == option) {
      return static_cast<int>(code);
    }
  }
  return 0;
}

lab::ToolWrites LabWrites(const lab::Adapter &adapter, const std::string &option) {
  for (const auto &[name, writes] : adapter.option_writes) {
    if (name == option) {
      return writes;
    }
  }
  return adapter.writes;
}

// A test stops the tool here until it removes the release file; the marker
// "<release>.held" tells it that the tool has got this far.
bool WaitForRelease(const std::string &release) {
  lab::WriteWholeFile(release + ".held", std::string());
  uint32_t limit = 60;
  const char *setting = std::getenv("ZORVI_SIM_HOLD_LIMIT");
  if (setting != nullptr && !lab::ParseNumber(setting, &limit)) {
    limit = 60;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
  while (lab::FileExists(release)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    lab::Pause20Milliseconds();
  }
  return true;
}

std::string HeldTooLong(const std::string &release) {
  return kTool + ": still held by " + release + "\n";
}

bool IsSuccessCode(int code) { return code == 0 || code == 35 || code == 95; }

unsigned Byte(const std::string &bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

std::string TextAt(const std::string &bytes, std::size_t at, std::size_t limit) {
  std::string text;
  for (std::size_t i = at; i < bytes.size() && i < at + limit; ++i) {
    if (bytes[i] == '\0' || bytes[i] == '\r' || bytes[i] == '\n') {
      break;
    }
    text += bytes[i];
  }
  return text;
}

const unsigned char kType3Header[8] = {0x0E, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};

bool StartsWith(const std::string &bytes, const void *prefix, std::size_t n) {
  return bytes.size() >= n && std::memcmp(bytes.data(), prefix, n) == 0;
}

// The version an image file carries, as text; false for an unknown format.
bool ImageVersionText(const std::string &image, std::string *text) {
  if (StartsWith(image, "LAB\x1A", 4) || StartsWith(image, "UMP\x1A", 4) ||
      StartsWith(image, "ASF\x1A", 4)) {
    *text = TextAt(image, 12, 64);
    return !text->empty();
  }
  if (StartsWith(image, "\x55\xAA", 2) && image.size() >= 11) {
    *text = std::to_string(Byte(image, 10)) + "." + std::to_string(Byte(image, 9)) + "." +
            std::to_string(Byte(image, 8));
    return true;
  }
  if (StartsWith(image, kType3Header, 8) && image.size() >= 12) {
    std::size_t t = Byte(image, 10) << 8 | Byte(image, 11);
    *text = TextAt(image, t, 16);
    return !text->empty();
  }
  return false;
}

uint32_t Crc32(const std::string &bytes, std::size_t from, std::size_t to) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < to; ++i) {
    crc ^= Byte(bytes, i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

uint32_t BigEndian32(const std::string &bytes, std::size_t at) {
  return Byte(bytes, at) << 24 | Byte(bytes, at + 1) << 16 | Byte(bytes, at + 2) << 8 |
         Byte(bytes, at + 3);
}

void PutBigEndian32(std::string *bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    (*bytes)[at + i] = static_cast<char>(value >> (24 - 8 * i));
  }
}

// Boot code: the version bytes of the manufacturing block and its checksum.
bool WriteBootCodeVersion(std::string *memory, const std::string &text) {
  unsigned major = 0, minor = 0;
  std::size_t digit = text.find_first_of("0123456789");
  if (memory->size() < 256 || digit == std::string::npos ||
      std::sscanf(text.c_str() + digit, "%u.%u", &major, &minor) != 2 || major > 255 ||
      minor > 255) {
    return false;
  }
  (*memory)[150] = static_cast<char>(major);
  (*memory)[151] = static_cast<char>(minor);
  uint32_t crc = Crc32(*memory, 116, 252);
  for (int i = 0; i < 4; ++i) {
    (*memory)[252 + i] = static_cast<char>(crc >> (8 * i));
  }
  return true;
}

// Option ROM (type 0) and management firmware (type 3): the image replaces
// the one the directory names, and the entry's length follows it.
bool WriteDirectoryImage(std::string *memory, unsigned type, const std::string &image) {
  if (memory->size() < 116) {
    return false;
  }
  for (std::size_t entry = 20; entry < 116; entry += 12) {
    uint32_t code = BigEndian32(*memory, entry + 4);
    uint32_t offset = BigEndian32(*memory, entry + 8);
    if ((code & 0x3FFFFF) == 0 || code >> 24 != type) {
      continue;
    }
    if (offset < 256 || offset > memory->size() || image.size() > memory->size() - offset) {
      return false;
    }
    memory->replace(offset, image.size(), image);
    uint32_t words = static_cast<uint32_t>((image.size() + 3) / 4);
    PutBigEndian32(memory, entry + 4, (code & 0xFFC00000u) | (words & 0x3FFFFF));
    return true;
  }
  return false;
}

// A family-4 adapter's option ROM kind lives in its memory: the image that
// the directory's type-1 entry points at carries the kind's signature at +32
// to +43. A boot agent write puts the new image's signature bytes there, so
// a later inventory sees PXE where an iSCSI agent was. Memory words are
// stored big-endian; the directory has sixteen 12-byte entries from byte 20.
bool WriteFamily4RomKind(const lab::Adapter &adapter, const std::string &image) {
  if (adapter.memory.empty()) {
    return true;
  }
  std::string memory;
  if (!lab::ReadWholeFile(adapter.memory, &memory)) {
    return false;
  }
  constexpr std::size_t kSignatureAt = 32, kSignatureLength = 12;
  for (std::size_t entry = 20; entry < 20 + 16 * 12 && entry + 12 <= memory.size(); entry += 12) {
    if (BigEndian32(memory, entry + 4) >> 28 != 1) {
      continue;
    }
    const std::size_t start = BigEndian32(memory, entry + 8);
    if (start > memory.size() || memory.size() - start < kSignatureAt + kSignatureLength) {
      return false;
    }
    std::string signature(kSignatureLength, '\0');
    for (std::size_t i = 0; i < kSignatureLength && kSignatureAt + i < image.size(); ++i) {
      signature[i] = image[kSignatureAt + i];
    }
    memory.replace(start + kSignatureAt, kSignatureLength, signature);
    return lab::WriteWholeFile(adapter.memory, memory);
  }
  return true;
}

// Writes the image into the lab: legacy images into the memory image,
// multi-function versions into the lab file.
bool Apply(lab::Lab *lab, const lab::Adapter &adapter, const Command &cmd,
           const std::string &image) {
  std::string text;
  bool bootcode = cmd.option == "-bc" || cmd.option == "-mfw1";
  if (!kLegacyTool) {
    if (!ImageVersionText(image, &text)) {
      return false;
    }
    const char *key = bootcode               ? "fw_bootcode"
                      : cmd.option == "-mba" ? "fw_rom"
                      : cmd.option == "-ump" ? "fw_ump"
                      : cmd.option == "-ib"  ? "fw_iscsi"
                                             : "fw_ncsi";
    if (cmd.option == "-mba" && adapter.family == 4 && !WriteFamily4RomKind(adapter, image)) {
      return false;
    }
    return lab::SetAdapterValue(lab, adapter, key, text);
  }
  if (cmd.option == "-ump" || cmd.option == "-mgmt") {
    if (!ImageVersionText(image, &text)) {
      return false;
    }
    if (cmd.option == "-ump") {
      return lab::SetAdapterValue(lab, adapter, "asf_version", text);
    }
    return lab::SetAdapterValue(lab, adapter, "ncsi_text", text) &&
           lab::SetAdapterValue(lab, adapter, "ncsi_kind", "0x20");
  }
  std::string memory;
  if (adapter.memory.empty() || !lab::ReadWholeFile(adapter.memory, &memory)) {
    return false;
  }
  bool ok = false;
  if (bootcode) {
    ok = ImageVersionText(image, &text) && WriteBootCodeVersion(&memory, text);
  } else if (cmd.option == "-mba") {
    ok = StartsWith(image, "\x55\xAA", 2) && WriteDirectoryImage(&memory, 0, image);
  } else if (cmd.option == "-ipmi") {
    ok = StartsWith(image, kType3Header, 8) && WriteDirectoryImage(&memory, 3, image);
  }
  return ok && lab::WriteWholeFile(adapter.memory, memory);
}

std::string Describe(const Command &cmd) {
  return kTool + ": adapter " + cmd.mac + ": " + (cmd.verb == "cfg" ? "cfg " : "") + cmd.option;
}

int Run(const std::vector<std::string> &words, Command *cmd, std::string *output) {
  const char *release = std::getenv("ZORVI_SIM_HOLD");
  if (release != nullptr && *release != '\0' && !WaitForRelease(release)) {
    *output = HeldTooLong(release);
    return kHeldTooLong;
  }
  if (!ParseCommand(words, cmd)) {
    cmd->log.clear();
    return kMalformed;
  }
  const char *lab_path = std::getenv("ZORVI_SIM_LAB");
  lab::Lab lab;
  std::string error;
  if (lab_path == nullptr || !lab::LoadLab(lab_path, &lab, &error)) {
    *output = kTool + ": no lab\n";
    return kNoLab;
  }
  const lab::Adapter *found = FindAdapter(lab, *cmd);
  if (found == nullptr) {
    *output = kTool + ": no adapter with MAC " + cmd->mac + "\n";
    return kNoAdapter;
  }
  const lab::Adapter adapter = *found;
  if (!adapter.hold.empty() && !WaitForRelease(adapter.hold)) {
    *output = HeldTooLong(adapter.hold);
    return kHeldTooLong;
  }
  int code = LabExitCode(adapter, cmd->option);
  lab::ToolWrites writes = LabWrites(adapter, cmd->option);
  bool writes_all = writes == lab::ToolWrites::kAll;

  if (cmd->verb == "cfg") {
    if (IsSuccessCode(code) && writes_all &&
        !lab::SetAdapterValue(&lab, adapter, "cfg." + cmd->option, "1")) {
      code = kNoLab;
    }
    *output = Describe(*cmd) + " 1: " + (IsSuccessCode(code) ? "set" : "failed") + "\n";
    return code;
  }

  std::string image;
  if (!lab::ReadWholeFile(cmd->image, &image)) {
    *output = kTool + ": cannot read file " + cmd->image + "\n";
    return kCannotReadImage;
  }
  std::string memory;
  bool has_memory = !adapter.memory.empty() && lab::ReadWholeFile(adapter.memory, &memory);

  if (cmd->verb == "restorenvram") {
    if (!has_memory || image.size() != memory.size() || !StartsWith(image, "\x66\x99\x55\xAA", 4)) {
      *output = Describe(*cmd) + ": not a memory image of this adapter\n";
      return kBadRestoreFile;
    }
    if (code == 0 && writes_all && !adapter.jumper_protect &&
        !lab::WriteWholeFile(adapter.memory, image)) {
      code = kCannotApply;
    }
    *output = Describe(*cmd) + ": " + (code == 0 ? "restored" : "failed") + "\n";
    return code;
  }

  // The memory as it is, saved before anything is written.
  if (writes != lab::ToolWrites::kNothing &&
      !lab::WriteWholeFile(cmd->backup, has_memory ? memory : std::string())) {
    *output = Describe(*cmd) + ": cannot write backup\n";
    return kBackupFailed;
  }
  if (IsSuccessCode(code) && writes_all && !adapter.jumper_protect &&
      !Apply(&lab, adapter, *cmd, image)) {
    code = kCannotApply;
  }
  *output = Describe(*cmd) + ": " + (IsSuccessCode(code) ? "written" : "failed") + "\n";
  return code;
}

void Journal(const std::vector<std::string> &words, int code) {
  const char *path = std::getenv("ZORVI_SIM_JOURNAL");
  if (path == nullptr || *path == '\0') {
    return;
  }
  std::FILE *file = std::fopen(path, "ab");
  if (file == nullptr) {
    return;
  }
  char cwd[4096];
  std::fprintf(file, "run %s\ncwd %s\n", kTool.c_str(),
               getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
  for (const std::string &word : words) {
    std::fprintf(file, "word %s\n", word.c_str());
  }
  std::fprintf(file, "exit %d\nend\n", code);
  std::fclose(file);
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  Command cmd;
  std::string output;
  int code = Run(words, &cmd, &output);
  Journal(words, code);
  std::fputs(output.c_str(), stdout);
  if (!cmd.log.empty() && !output.empty()) {
    // Text mode, as the program's own log lines are written.
    std::FILE *log = std::fopen(cmd.log.c_str(), "a");
    if (log != nullptr) {
      std::fputs(output.c_str(), log);
      std::fclose(log);
    }
  }
  return code;
}
