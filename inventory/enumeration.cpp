#include "inventory/enumeration.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "adapters/adapter_table.h"
#include "adapters/models.h"
#include "catalogue/package_catalogue.h"
#include "encoding/byte_view.h"
#include "encoding/shown_text.h"
#include "inventory/interface_name.h"
#include "inventory/multi_function_versions.h"
#include "nvram/legacy_inventory.h"
#include "output/output.h"
#include "run/event_facts.h"
#include "run/run.h"
#include "zorvi/diagnostic_access.h"

namespace {

using NicInfoRecord = std::array<uint8_t, kNicInfoSize>;
using PciInfoRecord = std::array<uint8_t, kPciInfoSize>;

constexpr uint32_t kAttributeNotListed = 0x1;

// The tests of the first pass that need nothing but the NIC record.
bool SupportedAdapter(const NicInfoRecord &nic) {
  uint32_t type = FieldLe32<NIC_INFO_TYPE>(nic);
  return (FieldLe32<NIC_INFO_ATTRIBUTES>(nic) & kAttributeNotListed) == 0 &&
         (type == NIC_TYPE_LEGACY || IsMultiFunction(type)) &&
         FieldLe32<NIC_INFO_DEVICE>(nic) != kModels.excluded_device_id;
}

// A failure is logged with the library's status, as every enumeration call's is.
bool ReadPciInfo(Run &run, uint32_t handle, PciInfoRecord &pci) {
  SetFieldLe32<0>(pci, kPciInfoVersion);
  const uint32_t status = run.library->api.ZorviGetPciInfo(handle, pci.data());
  if (status != 0) {
    log_write(run.output, "ZorviGetPciInfo() failed %lu\n", static_cast<unsigned long>(status));
    return false;
  }
  return true;
}

void FillEntry(Run &run, NicEntry &entry, const NicLibRecord &lib) {
  CopyToField(entry.mac_address,
              FieldText<NIC_INFO_MAC, sizeof NicEntry::mac_address>(lib.nic_info));
  CopyToField(entry.os_mac_address,
              FieldText<NIC_INFO_OS_MAC, sizeof NicEntry::os_mac_address>(lib.nic_info));
  entry.vendor_id = static_cast<uint16_t>(FieldLe32<NIC_INFO_VENDOR>(lib.nic_info));
  entry.device_id = static_cast<uint16_t>(FieldLe32<NIC_INFO_DEVICE>(lib.nic_info));
  entry.subsys_vendor_id = static_cast<uint16_t>(FieldLe32<NIC_INFO_SUBSYS_VENDOR>(lib.nic_info));
  entry.subsys_device_id = static_cast<uint16_t>(FieldLe32<NIC_INFO_SUBSYS_DEVICE>(lib.nic_info));
  entry.bus_number = FieldLe32<NIC_INFO_BUS>(lib.nic_info);
  entry.device_number = FieldLe32<NIC_INFO_DEVNUM>(lib.nic_info);
  entry.function_number = FieldLe32<NIC_INFO_FUNCTION>(lib.nic_info);
  entry.slot_number = FieldLe32<NIC_INFO_SLOT>(lib.nic_info);
  CopyToField(entry.product_name,
              FieldText<NIC_INFO_PRODUCT, sizeof NicEntry::product_name>(lib.nic_info));
  const char *name_end = std::find(lib.display_name, std::end(lib.display_name), '\0');
  // The catalogue's name, which every message about the adapter repeats.
  CopyToField(entry.model_name,
              ShownText(std::string_view(lib.display_name, name_end), sizeof entry.model_name - 1));
  CopyToField(entry.interface_name, InterfaceNameForMac(run, entry.os_mac_address));
  entry.nic_type = static_cast<uint8_t>(FieldLe32<NIC_INFO_TYPE>(lib.nic_info));
}

// The library's adapters: their handles, never more than the room given.
// False when the library cannot list them.
bool ReadHandles(Run &run, std::vector<uint32_t> &handles) {
  const ZorviApi &api = run.library->api;
  uint32_t count = 0;
  uint32_t status = api.ZorviGetNumPhyNicEx(&count);
  if (status != 0) {
    log_write(run.output, "ZorviGetNumPhyNicEx() failed %lu\n", static_cast<unsigned long>(status));
    return false;
  }
  if (count == 0) {
    return false;
  }
  handles.assign(count, 0);
  uint32_t written = count;
  status = api.ZorviGetAllPhyNicHandles(handles.data(), &written);
  if (status != 0) {
    log_write(run.output, "ZorviGetAllPhyNicHandles() failed %lu\n",
              static_cast<unsigned long>(status));
    return false;
  }
  handles.resize(written < count ? written : count);
  return true;
}

// The first pass: every adapter's NIC record, and the PCI record of each
// supported one. An adapter whose records cannot be read is marked failed
// and the enumeration is incomplete: it must not end as if every adapter had
// been seen.
struct FirstPass {
  std::vector<NicInfoRecord> nic_records;
  std::vector<PciInfoRecord> pci_records;
  std::vector<bool> failed;
  std::size_t counted = 0;
  bool complete = true;
};

FirstPass ReadRecords(Run &run, const std::vector<uint32_t> &handles) {
  FirstPass pass;
  pass.nic_records.assign(handles.size(), NicInfoRecord{});
  pass.pci_records.assign(handles.size(), PciInfoRecord{});
  pass.failed.assign(handles.size(), false);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    NicInfoRecord &nic = pass.nic_records[i];
    SetFieldLe32<NIC_INFO_VERSION>(nic, kNicInfoVersion);
    const uint32_t status = run.library->api.ZorviGetNicInfo(handles[i], nic.data());
    if (status != 0) {
      log_write(run.output, "ZorviGetNicInfo() failed %lu\n", static_cast<unsigned long>(status));
      pass.failed[i] = true;
      SetFieldLe32<NIC_INFO_VERSION>(nic, 0);
      pass.complete = false;
      continue;
    }
    if (SupportedAdapter(nic)) {
      if (ReadPciInfo(run, handles[i], pass.pci_records[i])) {
        ++pass.counted;
      } else {
        pass.failed[i] = true;
        SetFieldLe32<NIC_INFO_VERSION>(nic, 0);
        pass.complete = false;
      }
    }
  }
  return pass;
}

// The second pass: the supported adapters that are ready (or all of them for
// discovery), first functions only, named by the catalogue. False when one
// had to be left out for a failure.
bool KeepAdapters(Run &run, const std::vector<uint32_t> &handles, FirstPass &pass,
                  AdapterList &adapters) {
  const bool discovery = run.options.Has(RUN_DISCOVER);
  bool complete = true;
  adapters.reserve(pass.counted);
  for (std::size_t i = 0; i < handles.size() && adapters.size() < pass.counted; ++i) {
    const NicInfoRecord &nic = pass.nic_records[i];
    if (pass.failed[i] || !SupportedAdapter(nic)) {
      continue;
    }
    if (FieldLe32<NIC_INFO_READY>(nic) == 0 && !discovery) {
      continue;
    }
    if (!ReadPciInfo(run, handles[i], pass.pci_records[i])) {
      complete = false;
      continue;
    }
    if (FieldLe32<NIC_INFO_FUNCTION>(nic) != 0) {
      continue;
    }
    std::string key =
        PciIdString(FieldLe32<NIC_INFO_VENDOR>(nic), FieldLe32<NIC_INFO_DEVICE>(nic),
                    FieldLe32<NIC_INFO_SUBSYS_VENDOR>(nic), FieldLe32<NIC_INFO_SUBSYS_DEVICE>(nic));
    FwPackageRecord row;
    if (ReadNICFwXmlFile(run.output, run.catalogue, key, row) != 0) {
      log_write(run.output, "Failed to get NIC name from file (%s)!\n", kCataloguePath);
      complete = false;
      continue;
    }
    Adapter &adapter = adapters.emplace_back();
    std::memcpy(adapter.lib.nic_info, nic.data(), nic.size());
    std::memcpy(adapter.lib.pci_info, pass.pci_records[i].data(), pass.pci_records[i].size());
    std::snprintf(adapter.lib.display_name, sizeof adapter.lib.display_name, "%s",
                  row.name.c_str());
  }
  return complete;
}

// The library's records of one adapter in its entry: versions of the legacy
// family from its memory, of the multi-function families from their
// firmware-info records. False when diagnostic access cannot be opened: the
// table stops there.
bool ReadInstalled(Run &run, Adapter &adapter) {
  const ZorviLibrary &library = *run.library;
  NicLibRecord &lib = adapter.lib;
  NicEntry &entry = adapter.entry;
  const uint32_t type = FieldLe32<NIC_INFO_TYPE>(lib.nic_info);
  const uint32_t handle = FieldLe32<NIC_INFO_HANDLE>(lib.nic_info);
  std::array<uint8_t, kFwInfoT4Size> fw_info_t4{};
  std::array<uint8_t, kFwInfoT5Size> fw_info_t5{};

  if (type == NIC_TYPE_LEGACY) {
    if (uint32_t status = OpenDiagnosticAccess(library, lib); status != 0) {
      log_write(run.output, "ZorviInitDiag() failed %lu\n", static_cast<unsigned long>(status));
      return false;
    }
    if (ReadLegacyFwVersions(run, lib, entry) != 0) {
      entry.flags = 0;
      return true;
    }
  } else if (type == NIC_TYPE_MF4) {
    SetFieldLe32<0>(fw_info_t4, kFwInfoMfVersion);
    if (library.api.ZorviGetFwInfoT4(handle, fw_info_t4.data()) != 0) {
      entry.flags = 0;
      return true;
    }
  } else if (type == NIC_TYPE_MF5) {
    SetFieldLe32<0>(fw_info_t5, kFwInfoMfVersion);
    if (library.api.ZorviGetFwInfoT5(handle, fw_info_t5.data()) != 0) {
      entry.flags = 0;
      return true;
    }
  }

  FillEntry(run, entry, lib);

  if (uint32_t status = CloseDiagnosticAccess(library, lib); status != 0) {
    log_write(run.output, "ZorviUnInitDiag() failed %lu\n", static_cast<unsigned long>(status));
  }

  if (type == NIC_TYPE_MF4) {
    ReadMultiFunctionVersions(run, adapter, fw_info_t4);
  } else if (type == NIC_TYPE_MF5) {
    ReadMultiFunctionVersions(run, adapter, fw_info_t5);
  }
  return true;
}

} // namespace

bool EnumerateAdapters(Run &run, AdapterList &adapters) {
  adapters.clear();
  std::vector<uint32_t> handles;
  if (!ReadHandles(run, handles)) {
    return false;
  }
  FirstPass pass = ReadRecords(run, handles);
  if (pass.counted == 0) {
    return false;
  }
  const bool kept = KeepAdapters(run, handles, pass, adapters);
  return pass.complete && kept && !adapters.empty();
}

bool BuildAdapterTable(Run &run, AdapterList &adapters) {
  for (Adapter &adapter : adapters) {
    adapter.entry = NicEntry{};
  }
  for (Adapter &adapter : adapters) {
    if (!ReadInstalled(run, adapter)) {
      return false;
    }
    // An adapter whose versions could not be read has an empty entry: the
    // inventory knows nothing of it to tell.
    if (adapter.entry.nic_type != 0) {
      Tell(run, AdapterFound{AdapterFactsOf(adapter.entry)});
    }
  }
  return true;
}
