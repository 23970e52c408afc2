// The simulated management library: answers from the lab file named by
// ZORVI_SIM_LAB, checking every call as the maker's library would.
// Record layouts are the lab's own constants, kept apart from the program's
// headers so that a wrong offset in the program shows up.
#include "lab/common/lab_file.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#if defined(_WIN32)
#define ZORVI_SIM_EXPORT extern "C" // exported by ordinal through the .def file
#else
#define ZORVI_SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Status numbers of the simulated library (documented in lab/README.md).
constexpr uint32_t kNoLab = 0xE001; // ZORVI_SIM_LAB unset or the lab file is unreadable
constexpr uint32_t kNotInitialised =
    0xE002; // called before ZorviInitializeEx or after ZorviUnInitialize
constexpr uint32_t kUnknownHandle = 0xE003;    // no adapter with that handle
constexpr uint32_t kBadRecordVersion = 0xE004; // the record's version is not the expected one
constexpr uint32_t kBadClientKey = 0xE005;     // the client key is not a braced GUID
constexpr uint32_t kOtherClientKey = 0xE006;   // another client key than on the first call
constexpr uint32_t kDiagNotOpen = 0xE007;      // ZorviInitDiag was not called for the handle
constexpr uint32_t kDiagAlreadyOpen = 0xE008;  // ZorviInitDiag called twice
constexpr uint32_t kBadWordCount = 0xE009;     // words outside 1 to 128
constexpr uint32_t kUnalignedOffset = 0xE00A;  // a memory offset not a multiple of 4
constexpr uint32_t kOutsideMemory = 0xE00B;    // the read does not lie inside the memory image
constexpr uint32_t kNoMemory = 0xE00C;        // the adapter's memory image is missing or unreadable
constexpr uint32_t kUnknownRegister = 0xE00D; // a register space or address the lab does not have
constexpr uint32_t kNoFlashConfig = 0xE00E;   // the lab gives no flash configuration register
constexpr uint32_t kPciUnreadable = 0xE00F;   // pci_info = unreadable
constexpr uint32_t kWrongFamily = 0xE010;     // a firmware-info record of another adapter family
constexpr uint32_t kBufferTooSmall = 0xE011;  // room for fewer handles than adapters
constexpr uint32_t kBadArgument = 0xE012;     // a null pointer or a non-zero flags word

// Operations, in ordinal order.
enum Op {
  kGetVersion,
  kUnInitialize,
  kInitializeEx,
  kInitDiag,
  kUnInitDiag,
  kGetNumPhyNicEx,
  kGetAllPhyNicHandles,
  kGetNicInfo,
  kGetASFTable,
  kGetLegacyFwInfo,
  kReadFirmware,
  kReadNicMem,
  kGetPciInfo,
  kGetFwInfoT4,
  kGetFwInfoT5,
  kOpCount
};

const char *const kOpNames[kOpCount] = {
    "ZorviGetVersion",  "ZorviUnInitialize",    "ZorviInitializeEx",        "ZorviInitDiag",
    "ZorviUnInitDiag",  "ZorviGetNumPhyNicEx",  "ZorviGetAllPhyNicHandles", "ZorviGetNicInfo",
    "ZorviGetASFTable", "ZorviGetLegacyFwInfo", "ZorviReadFirmware",        "ZorviReadNicMem",
    "ZorviGetPciInfo",  "ZorviGetFwInfoT4",     "ZorviGetFwInfoT5",
};

// --- Record layouts -------------------------------------------------------

constexpr uint32_t kNicInfoSize = 1288, kNicInfoVersion = 16;
constexpr uint32_t kPciInfoSize = 306, kPciInfoVersion = 17;
constexpr uint32_t kAsfSize = 1604, kAsfVersion = 8;
constexpr uint32_t kFwT2Size = 688, kFwT2Version = 9;
// The build without ZorviGetFwInfoT5 keeps its layout unused.
constexpr uint32_t kFwT4Size = 604, kFwT45Version = 7;
[[maybe_unused]] constexpr uint32_t kFwT5Size = 780;

// Bytes of a record that no field covers are set to this, so that a reader
// looking in the wrong place finds neither zeros nor the right value.
constexpr unsigned char kFiller = 0xA5;

constexpr uint32_t kFlashConfigRegister = 0x7014;
constexpr uint32_t kMaxWords = 128;

struct WordField {
  uint32_t offset;
  uint32_t lab::Adapter::*value;
};
struct TextField {
  uint32_t offset;
  uint32_t width; // bytes of the field
  std::string lab::Adapter::*text;
  bool may_fill = false; // a text of `width` characters goes unterminated
};

const WordField kNicInfoWords[] = {
    {4, &lab::Adapter::attributes},
    {8, &lab::Adapter::family},
    {12, &lab::Adapter::handle},
    {324, &lab::Adapter::ready},
    {428, &lab::Adapter::vendor_id},
    {432, &lab::Adapter::device_id},
    {436, &lab::Adapter::subsys_vendor_id},
    {440, &lab::Adapter::subsys_device_id},
    {528, &lab::Adapter::bus},
    {532, &lab::Adapter::device},
    {536, &lab::Adapter::function},
    {540, &lab::Adapter::slot},
    {564, &lab::Adapter::chip_rev_id},
    {580, &lab::Adapter::asic_rev_id},
};
const TextField kNicInfoTexts[] = {
    {16, 80, &lab::Adapter::description},
    {180, 80, &lab::Adapter::product},
    {328, 13, &lab::Adapter::os_mac},
    {348, 13, &lab::Adapter::mac},
};

const WordField kAsfWords[] = {{188, &lab::Adapter::asf_enabled}};
// firmware_ver_desc: 16 characters, terminated only when shorter.
const TextField kAsfTexts[] = {{1576, 16, &lab::Adapter::asf_version, true}};

const WordField kFwT2Words[] = {{608, &lab::Adapter::ncsi_kind}};
const TextField kFwT2Texts[] = {
    {532, 60, &lab::Adapter::rom_text},
    {592, 16, &lab::Adapter::ncsi_text},
};

const TextField kFwT4Texts[] = {
    {4, 32, &lab::Adapter::fw_bootcode}, {36, 32, &lab::Adapter::fw_rom},
    {68, 32, &lab::Adapter::fw_ump},     {132, 32, &lab::Adapter::fw_iscsi},
    {452, 32, &lab::Adapter::fw_ncsi},
};
[[maybe_unused]] const TextField kFwT5Texts[] = {
    {4, 32, &lab::Adapter::fw_bootcode}, {36, 16, &lab::Adapter::fw_rom},
    {52, 32, &lab::Adapter::fw_ump},     {84, 32, &lab::Adapter::fw_iscsi},
    {500, 32, &lab::Adapter::fw_ncsi},
};

struct RecordLayout {
  uint32_t size;
  const WordField *words;
  std::size_t word_count;
  const TextField *texts;
  std::size_t text_count;
};

template <std::size_t W, std::size_t T>
constexpr RecordLayout Layout(uint32_t size, const WordField (&words)[W],
                              const TextField (&texts)[T]) {
  return RecordLayout{size, words, W, texts, T};
}

// Fills a record from the adapter; the version word (first 4 bytes) stays.
void FillRecord(const RecordLayout &layout, const lab::Adapter &adapter, void *record) {
  auto *bytes = static_cast<unsigned char *>(record);
  std::memset(bytes + 4, kFiller, layout.size - 4);
  for (std::size_t i = 0; i < layout.word_count; ++i) {
    uint32_t value = adapter.*layout.words[i].value;
    std::memcpy(bytes + layout.words[i].offset, &value, sizeof value);
  }
  for (std::size_t i = 0; i < layout.text_count; ++i) {
    const TextField &field = layout.texts[i];
    const std::string &text = adapter.*field.text;
    std::size_t room = field.may_fill ? field.width : field.width - 1;
    std::size_t n = text.size() < room ? text.size() : room;
    std::memset(bytes + field.offset, 0, field.width);
    std::memcpy(bytes + field.offset, text.data(), n);
  }
}

// --- State ------------------------------------------------------------------

struct Counts {
  unsigned long long calls = 0;
  unsigned long long words = 0;
};

struct Sim {
  bool tried = false;
  bool lab_ok = false;
  lab::Lab lab;
  bool initialised = false;
  std::string client_key; // the lab's, or else the first one seen
  std::map<uint32_t, bool> diag_open;
  std::array<unsigned long long, kOpCount> calls{}; // for call=N and from=N faults
  std::array<Counts, kOpCount> totals{};
  std::map<uint32_t, std::array<Counts, kOpCount>> per_adapter;

  ~Sim() { WriteStats(); }

  void Load() {
    tried = true;
    std::string error;
    const char *path = std::getenv("ZORVI_SIM_LAB");
    lab_ok = path != nullptr && lab::LoadLab(path, &lab, &error);
    if (!lab_ok) {
      std::fprintf(stderr, "zorvi-sim: %s\n",
                   path == nullptr ? "ZORVI_SIM_LAB is not set" : error.c_str());
    }
  }

  void WriteStats() const;
};

Sim sim;

const lab::Adapter *FindAdapter(uint32_t handle) {
  for (const lab::Adapter &adapter : sim.lab.adapters) {
    if (adapter.handle == handle) {
      return &adapter;
    }
  }
  return nullptr;
}

// Counts the call and answers with an injected fault when one matches.
// `first`/`last` is the byte range a memory call touches (register address
// for ZorviReadNicMem).
uint32_t Enter(Op op, bool has_handle, uint32_t handle, bool has_range = false, uint64_t first = 0,
               uint64_t last = 0) {
  if (!sim.tried) {
    sim.Load();
  }
  unsigned long long n = ++sim.calls[op];
  ++sim.totals[op].calls;
  if (has_handle) {
    ++sim.per_adapter[handle][op].calls;
  }
  if (!sim.lab_ok) {
    return kNoLab;
  }
  for (const lab::Fault &fault : sim.lab.faults) {
    if (fault.operation != kOpNames[op] || (fault.call != 0 && fault.call != n) || n < fault.from ||
        (fault.has_handle && (!has_handle || fault.handle != handle)) ||
        (fault.has_offset && (!has_range || fault.offset < first || fault.offset > last))) {
      continue;
    }
    return fault.status;
  }
  return 0;
}

void CountWords(Op op, uint32_t handle, uint32_t words) {
  sim.totals[op].words += words;
  sim.per_adapter[handle][op].words += words;
}

uint32_t CheckAdapter(uint32_t handle, const lab::Adapter **adapter) {
  if (!sim.initialised) {
    return kNotInitialised;
  }
  *adapter = FindAdapter(handle);
  return *adapter == nullptr ? kUnknownHandle : 0;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint32_t CheckClientKey(const char *key) {
  if (key == nullptr || std::strlen(key) != 38 || key[0] != '{' || key[37] != '}') {
    return kBadClientKey;
  }
  for (int i = 1; i < 37; ++i) {
    bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphen ? key[i] != '-' : !IsHex(key[i])) {
      return kBadClientKey;
    }
  }
  if (sim.client_key.empty()) {
    sim.client_key = sim.lab.client_key.empty() ? std::string(key) : sim.lab.client_key;
  }
  return sim.client_key == key ? 0 : kOtherClientKey;
}

// The checks every memory or register read passes first: faults, a known
// handle, the client key, diagnostic access open.
uint32_t EnterDiagnosticCall(Op op, uint32_t handle, const char *client_key, uint64_t first,
                             uint64_t last, const lab::Adapter **adapter) {
  uint32_t status = Enter(op, true, handle, true, first, last);
  if (status == 0) {
    status = CheckAdapter(handle, adapter);
  }
  if (status == 0) {
    status = CheckClientKey(client_key);
  }
  if (status == 0 && !sim.diag_open[handle]) {
    status = kDiagNotOpen;
  }
  return status;
}

uint32_t RecordVersion(const void *record) {
  uint32_t version = 0;
  std::memcpy(&version, record, sizeof version);
  return version;
}

// The per-adapter record operations share one skeleton.
uint32_t GetRecord(Op op, uint32_t handle, void *record, uint32_t version, bool byte_version,
                   uint32_t family, const RecordLayout &layout) {
  uint32_t status = Enter(op, true, handle);
  const lab::Adapter *adapter = nullptr;
  if (status == 0) {
    status = CheckAdapter(handle, &adapter);
  }
  if (status == 0 && record == nullptr) {
    status = kBadArgument;
  }
  if (status == 0) {
    uint32_t found =
        byte_version ? *static_cast<const unsigned char *>(record) : RecordVersion(record);
    status = found == version ? 0 : kBadRecordVersion;
  }
  if (status == 0 && family != 0 && adapter->family != family) {
    status = kWrongFamily;
  }
  if (status == 0 && op == kGetPciInfo && !adapter->pci_readable) {
    status = kPciUnreadable;
  }
  if (status == 0) {
    FillRecord(layout, *adapter, record);
  }
  return status;
}

// Reads `count` bytes of the adapter's memory image at `offset` from its file,
// afresh on every call, so that a flash tool's write shows at once. Only the
// range asked for is read: a whole image per call would cost far more than
// the program's own work and hide it in every timing.
uint32_t ReadMemory(const lab::Adapter &adapter, uint32_t offset, unsigned char *out,
                    uint32_t count) {
  if (adapter.memory.empty()) {
    return kNoMemory;
  }
  std::FILE *file = std::fopen(adapter.memory.c_str(), "rb");
  if (file == nullptr) {
    return kNoMemory;
  }
  uint32_t status = 0;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    size = std::ftell(file);
  }
  if (size <= 0) {
    status = kNoMemory;
  } else if (!adapter.memory_wrap && uint64_t{offset} + count > static_cast<uint64_t>(size)) {
    // Outside only when the file can be read at all (a folder cannot).
    unsigned char first = 0;
    status = std::fseek(file, 0, SEEK_SET) == 0 && std::fread(&first, 1, 1, file) == 1
                 ? kOutsideMemory
                 : kNoMemory;
  } else {
    // A serial EEPROM's addresses wrap around to its start; the read then
    // goes on from the image's start as often as it needs.
    uint64_t at = uint64_t{offset} % static_cast<uint64_t>(size);
    uint32_t done = 0;
    while (status == 0 && done < count) {
      uint64_t piece = static_cast<uint64_t>(size) - at;
      if (piece > count - done) {
        piece = count - done;
      }
      if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
          std::fread(out + done, 1, piece, file) != piece) {
        status = kNoMemory;
      }
      done += static_cast<uint32_t>(piece);
      at = 0;
    }
  }
  std::fclose(file);
  return status;
}

void Sim::WriteStats() const {
  const char *path = std::getenv("ZORVI_SIM_STATS");
  if (path == nullptr || *path == '\0') {
    return;
  }
  std::FILE *file = std::fopen(path, "wb");
  if (file == nullptr) {
    return;
  }
  Counts all;
  for (const Counts &c : totals) {
    all.calls += c.calls;
    all.words += c.words;
  }
  std::fprintf(file, "total calls %llu words %llu\n", all.calls, all.words);
  for (int op = 0; op < kOpCount; ++op) {
    if (totals[op].calls != 0) {
      std::fprintf(file, "op %s calls %llu words %llu\n", kOpNames[op], totals[op].calls,
                   totals[op].words);
    }
  }
  for (const auto &[handle, counts] : per_adapter) {
    for (int op = 0; op < kOpCount; ++op) {
      if (counts[op].calls != 0) {
        std::fprintf(file, "adapter 0x%08lX op %s calls %llu words %llu\n",
                     static_cast<unsigned long>(handle), kOpNames[op], counts[op].calls,
                     counts[op].words);
      }
    }
  }
  std::fclose(file);
}

} // namespace

// --- The operations ---------------------------------------------------------

ZORVI_SIM_EXPORT uint32_t ZorviGetVersion(uint32_t *major, uint32_t *minor, uint32_t *build) {
  uint32_t status = Enter(kGetVersion, false, 0);
  if (status == 0 && (major == nullptr || minor == nullptr || build == nullptr)) {
    status = kBadArgument;
  }
  if (status == 0) {
    *major = sim.lab.version[0];
    *minor = sim.lab.version[1];
    *build = sim.lab.version[2];
  }
  return status;
}

ZORVI_SIM_EXPORT uint32_t ZorviInitializeEx(uint32_t flags) {
  uint32_t status = Enter(kInitializeEx, false, 0);
  if (status == 0 && flags != 0) {
    status = kBadArgument;
  }
  if (status == 0) {
    // The flash tools may have changed the lab since the last session.
    sim.Load();
    status = !sim.lab_ok ? kNoLab : sim.lab.init_status;
  }
  if (status == 0) {
    sim.initialised = true;
  }
  return status;
}

ZORVI_SIM_EXPORT uint32_t ZorviUnInitialize() {
  uint32_t status = Enter(kUnInitialize, false, 0);
  if (status == 0 && !sim.initialised) {
    status = kNotInitialised;
  }
  if (status == 0) {
    sim.initialised = false;
    sim.diag_open.clear();
  }
  return status;
}

ZORVI_SIM_EXPORT uint32_t ZorviInitDiag(uint32_t handle) {
  uint32_t status = Enter(kInitDiag, true, handle);
  const lab::Adapter *adapter = nullptr;
  if (status == 0) {
    status = CheckAdapter(handle, &adapter);
  }
  if (status == 0 && sim.diag_open[handle]) {
    status = kDiagAlreadyOpen;
  }
  if (status == 0) {
    sim.diag_open[handle] = true;
  }
  return status;
}

ZORVI_SIM_EXPORT uint32_t ZorviUnInitDiag(uint32_t handle) {
  uint32_t status = Enter(kUnInitDiag, true, handle);
  const lab::Adapter *adapter = nullptr;
  if (status == 0) {
    status = CheckAdapter(handle, &adapter);
  }
  if (status == 0 && !sim.diag_open[handle]) {
    status = kDiagNotOpen;
  }
  if (status == 0) {
    sim.diag_open[handle] = false;
  }
  return status;
}

ZORVI_SIM_EXPORT uint32_t ZorviGetNumPhyNicEx(uint32_t *count) {
  uint32_t status = Enter(kGetNumPhyNicEx, false, 0);
  if (status == 0 && !sim.initialised) {
    status = kNotInitialised;
  }
  if (status == 0 && count == nullptr) {
    status = kBadArgument;
  }
  if (status == 0) {
    *count = static_cast<uint32_t>(sim.lab.adapters.size());
  }
  return status;
}

ZORVI_SIM_EXPORT uint32_t ZorviGetAllPhyNicHandles(uint32_t *handles, uint32_t *count) {
  uint32_t status = Enter(kGetAllPhyNicHandles, false, 0);
  if (status == 0 && !sim.initialised) {
    status = kNotInitialised;
  }
  if (status == 0 && (count == nullptr || (handles == nullptr && *count != 0))) {
    status = kBadArgument;
  }
  if (status == 0) {
    uint32_t room = *count;
    uint32_t written = 0;
    for (const lab::Adapter &adapter : sim.lab.adapters) {
      if (written == room) {
        status = kBufferTooSmall;
        break;
      }
      handles[written++] = adapter.handle;
    }
    *count = written;
  }
  return status;
}

ZORVI_SIM_EXPORT uint32_t ZorviGetNicInfo(uint32_t handle, void *record) {
  static constexpr RecordLayout layout = Layout(kNicInfoSize, kNicInfoWords, kNicInfoTexts);
  return GetRecord(kGetNicInfo, handle, record, kNicInfoVersion, false, 0, layout);
}

ZORVI_SIM_EXPORT uint32_t ZorviGetPciInfo(uint32_t handle, void *record) {
  static constexpr RecordLayout layout{kPciInfoSize, nullptr, 0, nullptr, 0};
  return GetRecord(kGetPciInfo, handle, record, kPciInfoVersion, false, 0, layout);
}

ZORVI_SIM_EXPORT uint32_t ZorviGetASFTable(uint32_t handle, void *record) {
  static constexpr RecordLayout layout = Layout(kAsfSize, kAsfWords, kAsfTexts);
  return GetRecord(kGetASFTable, handle, record, kAsfVersion, true, 0, layout);
}

ZORVI_SIM_EXPORT uint32_t ZorviGetLegacyFwInfo(uint32_t handle, void *record) {
  static constexpr RecordLayout layout = Layout(kFwT2Size, kFwT2Words, kFwT2Texts);
  return GetRecord(kGetLegacyFwInfo, handle, record, kFwT2Version, false, 2, layout);
}

ZORVI_SIM_EXPORT uint32_t ZorviGetFwInfoT4(uint32_t handle, void *record) {
  static constexpr RecordLayout layout{kFwT4Size, nullptr, 0, kFwT4Texts, std::size(kFwT4Texts)};
  return GetRecord(kGetFwInfoT4, handle, record, kFwT45Version, false, 4, layout);
}

#if !defined(ZORVI_SIM_LEAVE_OUT_FWINFO_T5)
ZORVI_SIM_EXPORT uint32_t ZorviGetFwInfoT5(uint32_t handle, void *record) {
  static constexpr RecordLayout layout{kFwT5Size, nullptr, 0, kFwT5Texts, std::size(kFwT5Texts)};
  return GetRecord(kGetFwInfoT5, handle, record, kFwT45Version, false, 5, layout);
}
#endif

ZORVI_SIM_EXPORT uint32_t ZorviReadFirmware(uint32_t handle, uint32_t offset, void *buffer,
                                            uint32_t words, const char *client_key) {
  uint64_t last = words == 0 ? offset : offset + (uint64_t{words} * 4 - 1);
  const lab::Adapter *adapter = nullptr;
  uint32_t status = EnterDiagnosticCall(kReadFirmware, handle, client_key, offset, last, &adapter);
  if (status == 0 && (words < 1 || words > kMaxWords)) {
    status = kBadWordCount;
  }
  if (status == 0 && buffer == nullptr) {
    status = kBadArgument;
  }
  if (status == 0 && offset % 4 != 0) {
    status = kUnalignedOffset;
  }
  if (status == 0) {
    status = ReadMemory(*adapter, offset, static_cast<unsigned char *>(buffer), words * 4);
  }
  if (status == 0) {
    CountWords(kReadFirmware, handle, words);
  }
  return status;
}

ZORVI_SIM_EXPORT uint32_t ZorviReadNicMem(uint32_t handle, uint32_t space, uint32_t address,
                                          uint32_t *value, const char *client_key) {
  const lab::Adapter *adapter = nullptr;
  uint32_t status =
      EnterDiagnosticCall(kReadNicMem, handle, client_key, address, address, &adapter);
  if (status == 0 && value == nullptr) {
    status = kBadArgument;
  }
  if (status == 0 && (space != 0 || address != kFlashConfigRegister)) {
    status = kUnknownRegister;
  }
  if (status == 0 && !adapter->has_flash_cfg) {
    status = kNoFlashConfig;
  }
  if (status == 0) {
    *value = adapter->flash_cfg;
    CountWords(kReadNicMem, handle, 1);
  }
  return status;
}
