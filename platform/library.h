// Loading a shared library and finding its operations.
#pragma once

namespace platform {

// The management library's file name on this system.
const char *ManagementLibraryFile();

// The library by the system's search (Windows: the program folder, then the
// system folder, never the working folder); nullptr when it cannot be loaded.
void *OpenLibrary(const char *file);

// An operation of a loaded library: by ordinal on Windows, by name elsewhere;
// nullptr when the library has none.
void *LibrarySymbol(void *library, int ordinal, const char *name);

} // namespace platform
