// A fake management library for the legacy memory routines: one adapter whose
// memory is an image built by the lab's image builder. It refuses every call
// a real library would refuse (wrong key or handle, diagnostic access closed,
// unaligned offset, word count outside 1..128, a read past the image) and
// records it as a protocol fault, counts every call, and fails chosen calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_table.h"
#include "catalogue/package_catalogue.h"
#include "nvram/legacy_inventory.h"
#include "nvram_image.h"
#include "output/output.h"
#include "run/run.h"
#include "test_files.h"
#include "unserved_library.h"
#include "zorvi/zorvi.h"

namespace nvfake {

constexpr uint32_t kHandle = 0x51;
constexpr uint32_t kFailStatus = 31;

// Chip revision words: family is the value shifted right by 12.
struct Chip {
  uint32_t chip_rev; // family 0 or 7: no flash configuration register
  uint32_t asic_rev; // family 4 or 5: extended flash configuration; 5, 8, 9: UMP
};
constexpr Chip kEepromChip{0x0000, 0x1000};
constexpr Chip kFlashChip{0x1000, 0x1000};
constexpr Chip kExtendedChip{0x1000, 0x4000};
constexpr Chip kUmpChip{0x1000, 0x5000};

struct Read {
  uint32_t offset, words;
};

struct State {
  std::vector<uint8_t> memory;
  uint32_t cfg1 = 0;
  bool diag_open = false;
  uint32_t asf_enabled = 1;
  std::string ump_text;
  std::string rom_text, ncsi_text;
  uint32_t ncsi_kind = 0;
  // failures
  uint32_t init_diag_status = 0, cfg1_status = 0, asf_status = 0, fwinfo_status = 0;
  int fail_read_number = 0;  // the n-th firmware read fails (1-based), 0: none
  int64_t fail_read_at = -1; // every firmware read whose words cover this byte fails
  int fail_cfg1_number = 0;  // the n-th register read fails
  // counts
  std::vector<Read> reads;
  int cfg1_reads = 0, asf_calls = 0, fwinfo_calls = 0, init_diag_calls = 0;
  std::vector<std::string> faults;
};

inline State state;

// The run the memory routines are given, bound to the fake: Install makes it
// anew, and each Capture gets a fresh one with the console and the log
// attached while it lasts.
inline CatalogueTable catalogue;
inline std::optional<::Run> bound_run;
inline ::Run &run() { return *bound_run; }

// A fresh run bound to the same fake: no target attached.
inline void Rebind() {
  const ZorviLibrary binding = *bound_run->library;
  bound_run.reset();
  bound_run.emplace(RunOptions{}, RunPaths{}, catalogue);
  bound_run->library = binding;
}

inline bool CallOk(uint32_t handle, const char *key, const char *what) {
  if (handle != kHandle) {
    state.faults.push_back(std::string(what) + ": unknown handle");
    return false;
  }
  if (key != nullptr && std::strcmp(key, bound_run->library->client_key.c_str()) != 0) {
    state.faults.push_back(std::string(what) + ": wrong client key");
    return false;
  }
  return true;
}

inline uint32_t ReadFirmware(uint32_t handle, uint32_t offset, void *buffer, uint32_t words,
                             const char *key) {
  if (!CallOk(handle, key, "ZorviReadFirmware")) {
    return 87;
  }
  if (!state.diag_open || offset % 4 != 0 || words == 0 || words > 128 ||
      uint64_t{offset} + uint64_t{words} * 4 > state.memory.size()) {
    state.faults.push_back("ZorviReadFirmware(" + std::to_string(offset) + ", " +
                           std::to_string(words) + ") refused");
    return 87;
  }
  state.reads.push_back(Read{offset, words});
  if (static_cast<int>(state.reads.size()) == state.fail_read_number ||
      (state.fail_read_at >= offset && state.fail_read_at < int64_t{offset} + words * 4)) {
    return kFailStatus;
  }
  std::memcpy(buffer, state.memory.data() + offset, words * 4);
  return 0;
}

inline uint32_t ReadNicMem(uint32_t handle, uint32_t space, uint32_t address, uint32_t *value,
                           const char *key) {
  if (!CallOk(handle, key, "ZorviReadNicMem")) {
    return 87;
  }
  if (space != 0 || address != 0x7014 || !state.diag_open) {
    state.faults.push_back("ZorviReadNicMem refused");
    return 87;
  }
  ++state.cfg1_reads;
  if (state.cfg1_status != 0) {
    return state.cfg1_status;
  }
  if (state.cfg1_reads == state.fail_cfg1_number) {
    return kFailStatus;
  }
  *value = state.cfg1;
  return 0;
}

inline uint32_t InitDiag(uint32_t handle) {
  ++state.init_diag_calls;
  if (!CallOk(handle, nullptr, "ZorviInitDiag")) {
    return 87;
  }
  if (state.init_diag_status != 0) {
    return state.init_diag_status;
  }
  state.diag_open = true;
  return 0;
}

inline void PutText(uint8_t *record, uint32_t at, uint32_t width, const std::string &text) {
  std::memcpy(record + at, text.data(), std::min<std::size_t>(text.size(), width));
}

inline uint32_t GetAsfTable(uint32_t handle, void *record) {
  ++state.asf_calls;
  auto *bytes = static_cast<uint8_t *>(record);
  if (!CallOk(handle, nullptr, "ZorviGetASFTable") || bytes[0] != kAsfTableVersion) {
    state.faults.push_back("ZorviGetASFTable refused");
    return 87;
  }
  if (state.asf_status != 0) {
    return state.asf_status;
  }
  std::memcpy(bytes + ASF_TABLE_ENABLED, &state.asf_enabled, 4);
  PutText(bytes, ASF_TABLE_FW_VER_DESC, kAsfFwVerDescWidth, state.ump_text);
  return 0;
}

inline uint32_t GetLegacyFwInfo(uint32_t handle, void *record) {
  ++state.fwinfo_calls;
  auto *bytes = static_cast<uint8_t *>(record);
  uint32_t version = 0;
  std::memcpy(&version, bytes, 4);
  if (!CallOk(handle, nullptr, "ZorviGetLegacyFwInfo") || version != kFwInfoT2Version) {
    state.faults.push_back("ZorviGetLegacyFwInfo refused");
    return 87;
  }
  if (state.fwinfo_status != 0) {
    return state.fwinfo_status;
  }
  PutText(bytes, FWINFO_T2_ROM_TEXT, kFwInfoT2RomTextWidth, state.rom_text);
  PutText(bytes, FWINFO_T2_NCSI_TEXT, kFwInfoT2NcsiTextWidth, state.ncsi_text);
  std::memcpy(bytes + FWINFO_T2_NCSI_KIND, &state.ncsi_kind, 4);
  return 0;
}

inline void NotServed(const char *operation) {
  state.faults.push_back(std::string(operation) + " called: the fake does not serve it");
}

inline void PutU32(NicLibRecord &lib, uint32_t at, uint32_t value) {
  const uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  std::memcpy(lib.nic_info + at, le, 4);
}

// The one adapter the fake serves, as a mode would hold it: Install builds
// it anew.
inline Adapter adapter;

// Builds the memory from `description`, resets the fake and `adapter` to one
// legacy adapter of chip `chip` (device and subsystem device as given).
inline void Install(const std::string &description, Chip chip, uint32_t device = 0x7A01,
                    uint32_t subsys_device = 0x0A11) {
  nvimg::Built built;
  std::string error;
  ASSERT_TRUE(nvimg::Build(description, built, error)) << error;
  state = State{};
  state.memory = built.file;
  bound_run.reset();
  bound_run.emplace(RunOptions{}, RunPaths{}, catalogue);
  ZorviLibrary binding = unserved::Library<NotServed>();
  binding.api.ZorviReadFirmware = ReadFirmware;
  binding.api.ZorviReadNicMem = ReadNicMem;
  binding.api.ZorviInitDiag = InitDiag;
  binding.api.ZorviGetASFTable = GetAsfTable;
  binding.api.ZorviGetLegacyFwInfo = GetLegacyFwInfo;
  bound_run->library = binding;
  adapter = Adapter{};
  NicLibRecord &lib = adapter.lib;
  PutU32(lib, NIC_INFO_VERSION, kNicInfoVersion);
  PutU32(lib, NIC_INFO_TYPE, NIC_TYPE_LEGACY);
  PutU32(lib, NIC_INFO_HANDLE, kHandle);
  std::memcpy(lib.nic_info + NIC_INFO_DESCRIPTION, "Test NIC", 8);
  PutU32(lib, NIC_INFO_DEVICE, device);
  PutU32(lib, NIC_INFO_SUBSYS_DEVICE, subsys_device);
  PutU32(lib, NIC_INFO_CHIP_REV, chip.chip_rev);
  PutU32(lib, NIC_INFO_ASIC_REV, chip.asic_rev);
}

// Console, debug and log text of one call, made with debug output on.
struct Captured {
  std::string out, err, log;
};

template <typename F> Captured Capture(F &&call) {
  const std::filesystem::path folder = MakeTempFolder("quorlin-nvram-log-");
  const std::string log_path = (folder / "test.log").string();
  Captured c;
  {
    Rebind();
    ::Run &run = nvfake::run();
    LogTarget log(run.output, log_path);
    ConsoleTarget console(false, true);
    run.output.Attach(log);
    run.output.Attach(console);
    log.Enable();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    c.err = testing::internal::GetCapturedStderr();
    c.out = testing::internal::GetCapturedStdout();
    Rebind();
  }
  c.log = FormattedText(log_path);
  std::filesystem::remove_all(folder);
  return c;
}

// Base of the memory tests: every call the fake refused is a fault of the
// code under test; the fake goes back to zero afterwards.
class Fixture : public testing::Test {
protected:
  void TearDown() override {
    for (const std::string &fault : state.faults) {
      ADD_FAILURE() << fault;
    }
    bound_run.reset();
    adapter = Adapter{};
  }
};

} // namespace nvfake
