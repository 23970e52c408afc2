// Lists the network adapters Windows reports, one "<adapter name> <address>"
// line each, the address as 12 upper-case hexadecimal digits (empty when the
// adapter has none of six bytes). The scenario harness uses it to give a lab
// adapter the address of an adapter the system really has.
#include <windows.h>

#include <iphlpapi.h>

#include <cstdio>
#include <vector>

int main() {
  ULONG size = 0;
  DWORD status = GetAdaptersInfo(nullptr, &size);
  if (status == ERROR_NO_DATA) {
    return 0;
  }
  std::vector<unsigned char> buffer;
  while (status == ERROR_BUFFER_OVERFLOW) {
    buffer.resize(size);
    status = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO *>(buffer.data()), &size);
  }
  if (status == ERROR_NO_DATA) {
    return 0;
  }
  if (status != NO_ERROR) {
    std::fprintf(stderr, "GetAdaptersInfo failed %lu\n", static_cast<unsigned long>(status));
    return 1;
  }
  for (auto *adapter = reinterpret_cast<IP_ADAPTER_INFO *>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    std::printf("%s ", adapter->AdapterName);
    if (adapter->AddressLength == 6) {
      for (int i = 0; i < 6; ++i) {
        std::printf("%02X", adapter->Address[i]);
      }
    }
    std::printf("\n");
  }
  return 0;
}
