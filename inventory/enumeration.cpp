#include "inventory/enumeration.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "catalogue/package_catalogue.h"
#include "inventory/interface_name.h"
#include "inventory/multi_function_versions.h"
#include "nvram/legacy_inventory.h"
#include "runstate/adapter_table.h"
#include "runstate/byte_view.h"
#include "runstate/diagnostic_access.h"
#include "runstate/models.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"
#include "runstate/zorvi.h"

namespace {

using NicInfoRecord = std::array<uint8_t, kNicInfoSize>;
using PciInfoRecord = std::array<uint8_t, kPciInfoSize>;

constexpr uint32_t kAttributeNotListed = 0x1;

// The tests of the first pass that need nothing but the NIC record.
bool SupportedAdapter(const NicInfoRecord &nic) {
  uint32_t type = FieldLe32<NIC_INFO_TYPE>(nic);
  return (FieldLe32<NIC_INFO_ATTRIBUTES>(nic) & kAttributeNotListed) == 0 &&
         (type == NIC_TYPE_LEGACY || type == NIC_TYPE_MF4 || type == NIC_TYPE_MF5) &&
         FieldLe32<NIC_INFO_DEVICE>(nic) != kModels.excluded_device_id;
}

// A failure is logged with the library's status, as every enumeration call's is.
bool ReadPciInfo(uint32_t handle, PciInfoRecord &pci) {
  SetFieldLe32<0>(pci, kPciInfoVersion);
  const uint32_t status = zorvi.ZorviGetPciInfo(handle, pci.data());
  if (status != 0) {
    log_write("ZorviGetPciInfo() failed %lu\n", static_cast<unsigned long>(status));
    return false;
  }
  return true;
}

void FillEntry(NicEntry &entry, const NicLibRecord &lib) {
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
  CopyToField(entry.model_name, std::string_view(lib.display_name, name_end));
  CopyToField(entry.interface_name, InterfaceNameForMac(entry.os_mac_address));
  entry.nic_type = static_cast<uint8_t>(FieldLe32<NIC_INFO_TYPE>(lib.nic_info));
}

} // namespace

void EnumerateAdapters() {
  adapter_count = 0;
  nic_lib_table.clear();

  uint32_t count = 0;
  uint32_t status = zorvi.ZorviGetNumPhyNicEx(&count);
  if (status != 0) {
    log_write("ZorviGetNumPhyNicEx() failed %lu\n", static_cast<unsigned long>(status));
    RunFlags |= RUN_ERRORS;
    return;
  }
  if (count == 0) {
    RunFlags |= RUN_ERRORS;
    return;
  }
  std::vector<uint32_t> handles(count, 0);
  uint32_t written = count;
  status = zorvi.ZorviGetAllPhyNicHandles(handles.data(), &written);
  if (status != 0) {
    log_write("ZorviGetAllPhyNicHandles() failed %lu\n", static_cast<unsigned long>(status));
    RunFlags |= RUN_ERRORS;
    return;
  }
  // Never trust a count beyond the room given.
  handles.resize(written < count ? written : count);

  std::vector<NicInfoRecord> nic_records(handles.size(), NicInfoRecord{});
  std::vector<PciInfoRecord> pci_records(handles.size(), PciInfoRecord{});
  std::vector<bool> failed(handles.size(), false);
  std::size_t counted = 0;
  // An adapter whose records cannot be read is left out, and the run fails:
  // it must not end as if every adapter had been seen.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    SetFieldLe32<NIC_INFO_VERSION>(nic_records[i], kNicInfoVersion);
    status = zorvi.ZorviGetNicInfo(handles[i], nic_records[i].data());
    if (status != 0) {
      log_write("ZorviGetNicInfo() failed %lu\n", static_cast<unsigned long>(status));
      failed[i] = true;
      SetFieldLe32<NIC_INFO_VERSION>(nic_records[i], 0);
      RunFlags |= RUN_ERRORS;
      continue;
    }
    if (SupportedAdapter(nic_records[i])) {
      if (ReadPciInfo(handles[i], pci_records[i])) {
        ++counted;
      } else {
        failed[i] = true;
        SetFieldLe32<NIC_INFO_VERSION>(nic_records[i], 0);
        RunFlags |= RUN_ERRORS;
      }
    }
  }
  if (counted == 0) {
    RunFlags |= RUN_ERRORS;
    return;
  }

  nic_lib_table.assign(counted, NicLibRecord{});
  std::size_t filled = 0;
  for (std::size_t i = 0; i < handles.size() && filled < counted; ++i) {
    const NicInfoRecord &nic = nic_records[i];
    if (failed[i] || !SupportedAdapter(nic)) {
      continue;
    }
    if (FieldLe32<NIC_INFO_READY>(nic) == 0 && (RunFlags & RUN_DISCOVER) == 0) {
      continue;
    }
    if (!ReadPciInfo(handles[i], pci_records[i])) {
      RunFlags |= RUN_ERRORS;
      continue;
    }
    if (FieldLe32<NIC_INFO_FUNCTION>(nic) != 0) {
      continue;
    }
    NicLibRecord &slot = nic_lib_table[filled];
    std::memcpy(slot.nic_info, nic.data(), nic.size());
    std::memcpy(slot.pci_info, pci_records[i].data(), pci_records[i].size());
    std::string key =
        PciIdString(FieldLe32<NIC_INFO_VENDOR>(nic), FieldLe32<NIC_INFO_DEVICE>(nic),
                    FieldLe32<NIC_INFO_SUBSYS_VENDOR>(nic), FieldLe32<NIC_INFO_SUBSYS_DEVICE>(nic));
    FwPackageRecord row;
    if (ReadNICFwXmlFile(key, row) == 0) {
      std::snprintf(slot.display_name, sizeof slot.display_name, "%s", row.name.c_str());
      ++filled;
    } else {
      log_write("Failed to get NIC name from file (%s)!\n", kCataloguePath);
      RunFlags |= RUN_ERRORS;
      slot = NicLibRecord{}; // the next adapter takes this slot
    }
  }

  if (filled == 0) {
    RunFlags |= RUN_ERRORS;
    nic_lib_table.clear();
    return;
  }
  nic_lib_table.resize(filled);
  adapter_count = static_cast<uint32_t>(filled);
}

void BuildAdapterTable() {
  if (adapter_count == 0) {
    return;
  }
  nic_table.assign(adapter_count, NicEntry{});
  std::vector<std::array<uint8_t, kFwInfoT4Size>> fw_info_t4(adapter_count);
  std::vector<std::array<uint8_t, kFwInfoT5Size>> fw_info_t5(adapter_count);

  for (uint32_t i = 0; i < adapter_count; ++i) {
    current_adapter = i;
    NicLibRecord &lib = nic_lib_table[i];
    NicEntry &entry = nic_table[i];
    uint32_t type = FieldLe32<NIC_INFO_TYPE>(lib.nic_info);
    uint32_t handle = FieldLe32<NIC_INFO_HANDLE>(lib.nic_info);

    if (type == NIC_TYPE_LEGACY) {
      if (uint32_t status = OpenDiagnosticAccess(lib); status != 0) {
        log_write("ZorviInitDiag() failed %lu\n", static_cast<unsigned long>(status));
        RunFlags |= RUN_ERRORS;
        return;
      }
      if (ReadLegacyFwVersions(entry) != 0) {
        entry.flags = 0;
        continue;
      }
    } else if (type == NIC_TYPE_MF4) {
      fw_info_t4[i].fill(0);
      SetFieldLe32<0>(fw_info_t4[i], kFwInfoMfVersion);
      if (zorvi.ZorviGetFwInfoT4(handle, fw_info_t4[i].data()) != 0) {
        entry.flags = 0;
        continue;
      }
    } else if (type == NIC_TYPE_MF5) {
      fw_info_t5[i].fill(0);
      SetFieldLe32<0>(fw_info_t5[i], kFwInfoMfVersion);
      if (zorvi.ZorviGetFwInfoT5(handle, fw_info_t5[i].data()) != 0) {
        entry.flags = 0;
        continue;
      }
    }

    FillEntry(entry, lib);

    if (uint32_t status = CloseDiagnosticAccess(lib); status != 0) {
      log_write("ZorviUnInitDiag() failed %lu\n", static_cast<unsigned long>(status));
    }

    if (type == NIC_TYPE_MF4) {
      ReadMultiFunctionVersions(i, fw_info_t4[i]);
    } else if (type == NIC_TYPE_MF5) {
      ReadMultiFunctionVersions(i, fw_info_t5[i]);
    }
  }
}
