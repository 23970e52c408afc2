/*
 * Finds the network adapter whose hardware address matches a twelve-digit upper-case hex text and
 * reports the adapter's connection name from the registry. FindInterfaceByMac takes the list from
 * GetAdaptersInfo and skips adapters whose connection name cannot be read. It then compares each
 * formatted address. out_of_memory marks a failed allocation.
 */
#include "platform/netif.h"

// windows.h must come before the IP helper header.
#include <windows.h>

#include <iphlpapi.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Registry value "Name" of the adapter's connection, from control set 001.
bool ConnectionName(const char *adapter_name, std::string &name) {
  char key_path[512];
  int length = std::snprintf(key_path, sizeof key_path,
                             "SYSTEM\\ControlSet001\\Control\\Network\\"
                             "{4D36E972-E325-11CE-BFC1-08002BE10318}\\%s\\Connection",
                             adapter_name);
  // A path that would be truncated is refused rather than opened as a different key.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof key_path) {
    return false;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  char value[201] = {};
  DWORD size = 200;
  LONG status =
      RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    return false;
  }
  // RegQueryValueExA may return a string without a terminator. size is at most 200 here and the
  // buffer holds 201 bytes, so the terminator always fits.
  value[size < 200 ? size : 200] = '\0';
  name = value;
  return true;
}

} // namespace

InterfaceMatch FindInterfaceByMac(const std::string &mac) {
  InterfaceMatch match;
  // The first call, sized for one entry, reports the needed size with ERROR_BUFFER_OVERFLOW. The
  // list is then reallocated and queried once more.
  ULONG size = sizeof(IP_ADAPTER_INFO);
  auto *list = static_cast<IP_ADAPTER_INFO *>(std::malloc(size));
  if (list == nullptr) {
    match.out_of_memory = true;
    return match;
  }
  DWORD status = GetAdaptersInfo(list, &size);
  if (status == ERROR_BUFFER_OVERFLOW) {
    std::free(list);
    list = static_cast<IP_ADAPTER_INFO *>(std::malloc(size));
    if (list == nullptr) {
      match.out_of_memory = true;
      return match;
    }
    status = GetAdaptersInfo(list, &size);
  }
  if (status == NO_ERROR) {
    for (IP_ADAPTER_INFO *adapter = list; adapter != nullptr; adapter = adapter->Next) {
      std::string name;
      if (!ConnectionName(adapter->AdapterName, name)) {
        continue;
      }
      char address[13];
      std::snprintf(address, sizeof address, "%02X%02X%02X%02X%02X%02X", adapter->Address[0],
                    adapter->Address[1], adapter->Address[2], adapter->Address[3],
                    adapter->Address[4], adapter->Address[5]);
      if (mac == address) {
        match.found = true;
        match.name = name;
        match.address = address;
        break;
      }
    }
  }
  std::free(list);
  return match;
}

} // namespace platform
