// A small stand-in for the management library, given to a run as its
// binding: adapters described by a table of records, per-call failures, and a
// trace of diagnostic access and memory reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "adapters/adapter_table.h"
#include "encoding/byte_view.h"
#include "unserved_library.h"
#include "zorvi/zorvi.h"

namespace fake {

// Record access for the fake: a word outside the record reads as all ones, so
// a version check on it fails; a store outside the record is a fault of the
// test itself.
inline uint32_t WordAt(std::span<const uint8_t> record, uint32_t offset) {
  uint32_t value = 0;
  return ByteView{record.data(), record.size()}.Le32(offset, value) ? value : 0xFFFFFFFFu;
}
inline void PutWord(std::span<uint8_t> record, uint32_t offset, uint32_t value) {
  if (!StoreLe32(record, offset, value)) {
    std::abort();
  }
}

constexpr uint32_t kBadParameter = 87;
constexpr uint32_t kNoStatus = 0;

struct Adapter {
  uint32_t handle = 1;
  uint32_t type = NIC_TYPE_MF4;
  uint32_t vendor = 0x1F2B, device = 0x7A51, subvendor = 0x1E5A, subdevice = 0x0A11;
  uint32_t function = 0;
  uint32_t ready = 1;
  uint32_t attributes = 0;
  std::string mac = "00105A000001";
  std::string os_mac = "00105A000001";
  std::string product = "Adapter";
  uint32_t bus = 3, devnum = 0, slot = 2;
  // Firmware-info texts (families 4 and 5).
  std::string bootcode, ump, rom, iscsi, ncsi;
  // Adapter memory, read a word at a time with diagnostic access open.
  std::vector<uint8_t> memory;
  // Failures: a status returned instead of success.
  uint32_t nic_info_status = 0;
  uint32_t pci_info_status = 0;
  int pci_info_fail_from_call = 0; // 1-based; 0: as pci_info_status says
  uint32_t fw_info_status = 0;
  uint32_t init_diag_status = 0;
  uint32_t uninit_diag_status = 0;
  uint32_t read_fail_offset = UINT32_MAX;
};

struct Library {
  uint32_t version[3] = {7, 5, 6};
  uint32_t init_status = 0;
  uint32_t count_status = 0;
  uint32_t handles_status = 0;
  std::vector<Adapter> adapters;
  // Observations.
  std::map<uint32_t, bool> diag_open;
  std::map<uint32_t, int> pci_info_calls;
  int init_diag_calls = 0, uninit_diag_calls = 0, uninitialize_calls = 0;
  std::vector<uint32_t> reads; // offsets of ZorviReadFirmware calls
};

inline Library library;

inline Adapter *Find(uint32_t handle) {
  for (Adapter &adapter : library.adapters) {
    if (adapter.handle == handle) {
      return &adapter;
    }
  }
  return nullptr;
}

inline void StoreText(std::span<uint8_t> record, std::size_t offset, const std::string &text) {
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

inline uint32_t GetVersion(uint32_t *major, uint32_t *minor, uint32_t *build) {
  *major = library.version[0];
  *minor = library.version[1];
  *build = library.version[2];
  return 0;
}
inline uint32_t UnInitialize() {
  ++library.uninitialize_calls;
  return 0;
}
inline uint32_t InitializeEx(uint32_t) { return library.init_status; }
inline uint32_t InitDiag(uint32_t handle) {
  ++library.init_diag_calls;
  Adapter *adapter = Find(handle);
  if (adapter == nullptr) {
    return kBadParameter;
  }
  if (adapter->init_diag_status != 0) {
    return adapter->init_diag_status;
  }
  library.diag_open[handle] = true;
  return 0;
}
inline uint32_t UnInitDiag(uint32_t handle) {
  ++library.uninit_diag_calls;
  Adapter *adapter = Find(handle);
  if (adapter == nullptr || !library.diag_open[handle]) {
    return kBadParameter;
  }
  if (adapter->uninit_diag_status != 0) {
    return adapter->uninit_diag_status;
  }
  library.diag_open[handle] = false;
  return 0;
}
inline uint32_t GetNumPhyNicEx(uint32_t *count) {
  *count = static_cast<uint32_t>(library.adapters.size());
  return library.count_status;
}
inline uint32_t GetAllPhyNicHandles(uint32_t *handles, uint32_t *count) {
  if (library.handles_status != 0) {
    return library.handles_status;
  }
  uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(library.adapters.size()));
  for (uint32_t i = 0; i < n; ++i) {
    handles[i] = library.adapters[i].handle;
  }
  *count = n;
  return 0;
}
inline uint32_t GetNicInfo(uint32_t handle, void *record) {
  Adapter *adapter = Find(handle);
  std::span<uint8_t> nic(static_cast<uint8_t *>(record), kNicInfoSize);
  if (adapter == nullptr || WordAt(nic, NIC_INFO_VERSION) != kNicInfoVersion) {
    return kBadParameter;
  }
  if (adapter->nic_info_status != 0) {
    return adapter->nic_info_status;
  }
  PutWord(nic, NIC_INFO_ATTRIBUTES, adapter->attributes);
  PutWord(nic, NIC_INFO_TYPE, adapter->type);
  PutWord(nic, NIC_INFO_HANDLE, adapter->handle);
  StoreText(nic, NIC_INFO_DESCRIPTION, "Description of " + adapter->product);
  StoreText(nic, NIC_INFO_PRODUCT, adapter->product.substr(0, 80));
  PutWord(nic, NIC_INFO_READY, adapter->ready);
  StoreText(nic, NIC_INFO_OS_MAC, adapter->os_mac.substr(0, 13));
  StoreText(nic, NIC_INFO_MAC, adapter->mac.substr(0, 13));
  PutWord(nic, NIC_INFO_VENDOR, adapter->vendor);
  PutWord(nic, NIC_INFO_DEVICE, adapter->device);
  PutWord(nic, NIC_INFO_SUBSYS_VENDOR, adapter->subvendor);
  PutWord(nic, NIC_INFO_SUBSYS_DEVICE, adapter->subdevice);
  PutWord(nic, NIC_INFO_BUS, adapter->bus);
  PutWord(nic, NIC_INFO_DEVNUM, adapter->devnum);
  PutWord(nic, NIC_INFO_FUNCTION, adapter->function);
  PutWord(nic, NIC_INFO_SLOT, adapter->slot);
  return 0;
}
inline uint32_t GetPciInfo(uint32_t handle, void *record) {
  Adapter *adapter = Find(handle);
  std::span<uint8_t> pci(static_cast<uint8_t *>(record), kPciInfoSize);
  if (adapter == nullptr || WordAt(pci, 0) != kPciInfoVersion) {
    return kBadParameter;
  }
  int call = ++library.pci_info_calls[handle];
  if (adapter->pci_info_fail_from_call != 0) {
    return call >= adapter->pci_info_fail_from_call ? 31u : 0u;
  }
  return adapter->pci_info_status;
}
inline uint32_t FwInfo(uint32_t handle, void *record, uint32_t type, std::size_t size,
                       const uint32_t (&offsets)[5]) {
  Adapter *adapter = Find(handle);
  std::span<uint8_t> info(static_cast<uint8_t *>(record), size);
  if (adapter == nullptr || adapter->type != type || WordAt(info, 0) != kFwInfoMfVersion) {
    return kBadParameter;
  }
  if (adapter->fw_info_status != 0) {
    return adapter->fw_info_status;
  }
  const std::string *texts[5] = {&adapter->bootcode, &adapter->ump, &adapter->rom, &adapter->iscsi,
                                 &adapter->ncsi};
  for (int i = 0; i < 5; ++i) {
    StoreText(info, offsets[i], *texts[i]);
  }
  return 0;
}
// boot code, UMP, option ROM, separate iSCSI, NCSI
inline uint32_t GetFwInfoT4(uint32_t handle, void *record) {
  return FwInfo(handle, record, NIC_TYPE_MF4, kFwInfoT4Size, {4, 68, 36, 132, 452});
}
inline uint32_t GetFwInfoT5(uint32_t handle, void *record) {
  return FwInfo(handle, record, NIC_TYPE_MF5, kFwInfoT5Size, {4, 52, 36, 84, 500});
}
inline uint32_t ReadFirmware(uint32_t handle, uint32_t offset, void *buffer, uint32_t words,
                             const char *client_key) {
  Adapter *adapter = Find(handle);
  if (adapter == nullptr || client_key == nullptr || std::strlen(client_key) != 38 || words < 1 ||
      words > 128 || !library.diag_open[handle]) {
    return kBadParameter;
  }
  library.reads.push_back(offset);
  if (offset == adapter->read_fail_offset) {
    return 5;
  }
  std::size_t size = std::size_t{words} * 4;
  if (offset > adapter->memory.size() || adapter->memory.size() - offset < size) {
    return kBadParameter;
  }
  std::memcpy(buffer, adapter->memory.data() + offset, size);
  return 0;
}
inline uint32_t ReadNicMem(uint32_t, uint32_t, uint32_t, uint32_t *, const char *) {
  return kBadParameter;
}

inline void NotServed(const char *operation) {
  ADD_FAILURE() << operation << " called: the fake does not serve it";
}

// The binding a run is given to reach the fake.
inline ZorviLibrary Binding() {
  ZorviLibrary binding = unserved::Library<NotServed>();
  ZorviApi &api = binding.api;
  api.ZorviGetVersion = GetVersion;
  api.ZorviUnInitialize = UnInitialize;
  api.ZorviInitializeEx = InitializeEx;
  api.ZorviInitDiag = InitDiag;
  api.ZorviUnInitDiag = UnInitDiag;
  api.ZorviGetNumPhyNicEx = GetNumPhyNicEx;
  api.ZorviGetAllPhyNicHandles = GetAllPhyNicHandles;
  api.ZorviGetNicInfo = GetNicInfo;
  api.ZorviReadFirmware = ReadFirmware;
  api.ZorviReadNicMem = ReadNicMem;
  api.ZorviGetPciInfo = GetPciInfo;
  api.ZorviGetFwInfoT4 = GetFwInfoT4;
  api.ZorviGetFwInfoT5 = GetFwInfoT5;
  return binding;
}

// Installs the fake with these adapters and forgets every observation; a run
// reaches it through Binding().
inline void Install(std::vector<Adapter> adapters) {
  library = Library{};
  library.adapters = std::move(adapters);
}

inline void Uninstall() { library = Library{}; }

// A family-5 adapter with boot code 1.2.3 and PXE 21.6.1 installed, its
// address made from the handle.
inline Adapter Family5(uint32_t handle, uint32_t device = 0x7A40) {
  Adapter a;
  a.handle = handle;
  a.type = NIC_TYPE_MF5;
  a.device = device;
  a.subdevice = 0x0A21;
  a.mac = a.os_mac = "00105A00000" + std::to_string(handle);
  a.bootcode = "1.2.3";
  a.rom = "21.6.1";
  return a;
}

// Option ROM images as the memory directory and image header hold them.
enum class Rom { none, pxe, iscsi_boot, clp, other };

// Writes a raw word: its value taken as little-endian bytes.
inline void PutRaw(std::vector<uint8_t> &memory, uint32_t offset, uint32_t value) {
  PutWord(memory, offset, value);
}
// Writes a stored (big-endian) word.
inline void PutStored(std::vector<uint8_t> &memory, uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    memory[offset + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
}

// A 4 KiB memory whose directory entry `slot` points at an option ROM image
// of that kind at 0x400; the entries before it hold other image types.
inline std::vector<uint8_t> Memory(Rom rom, int slot = 0) {
  std::vector<uint8_t> memory(4096, 0);
  for (int i = 0; i < slot; ++i) {
    uint32_t entry = 20 + 12 * static_cast<uint32_t>(i);
    PutStored(memory, entry + 4, 0x20000040); // type 2: not an option ROM
    PutStored(memory, entry + 8, 0x200);
  }
  if (rom == Rom::none) {
    return memory;
  }
  uint32_t entry = 20 + 12 * static_cast<uint32_t>(slot);
  const uint32_t start = 0x400;
  PutStored(memory, entry + 4, 0x10000100);
  PutStored(memory, entry + 8, start);
  switch (rom) {
  case Rom::pxe:
    PutRaw(memory, start + 32, 0x554E4449);
    break;
  case Rom::iscsi_boot:
    PutRaw(memory, start + 32, 0x43534949);
    PutRaw(memory, start + 36, 0x53425420);
    PutRaw(memory, start + 40, 0x202020FF);
    break;
  case Rom::clp:
    PutRaw(memory, start + 32, 0x4F4F4C43);
    PutRaw(memory, start + 36, 0x4C502048);
    PutRaw(memory, start + 40, 0x44522077);
    break;
  default:
    PutRaw(memory, start + 32, 0x41424344);
    break;
  }
  return memory;
}

} // namespace fake
