#include "platform/library.h"

#include <windows.h>

namespace platform {

const char *ManagementLibraryFile() { return "ZORVIa.DLL"; }

void *OpenLibrary(const char *file) {
  // The program folder and the system folder, never the working folder: a
  // file there must not become the management library by accident.
  if (!::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                  LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return nullptr;
  }
  return reinterpret_cast<void *>(::LoadLibraryA(file));
}

void *LibrarySymbol(void *library, int ordinal, const char * /*name*/) {
  return reinterpret_cast<void *>(
      ::GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

} // namespace platform
