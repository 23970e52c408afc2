/*
 * Loads the management library with dlopen and looks up entry points by name, ignoring the
 * ordinal.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

const char *ManagementLibraryFile() { return "libZORVIa.so"; }

void *OpenLibrary(const char *file) { return ::dlopen(file, RTLD_NOW); }

void *LibrarySymbol(void *library, int /*ordinal*/, const char *name) {
  return ::dlsym(library, name);
}

} // namespace platform
