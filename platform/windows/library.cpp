#include "platform/library.h"

#include <windows.h>

namespace platform {

const char *ManagementLibraryFile() { return "ZORVIa.DLL"; }

void *OpenLibrary(const char *file) { return reinterpret_cast<void *>(::LoadLibraryA(file)); }

void *LibrarySymbol(void *library, int ordinal, const char * /*name*/) {
  return reinterpret_cast<void *>(
      ::GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

} // namespace platform
