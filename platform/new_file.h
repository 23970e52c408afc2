// A file written whole under a name of its own, to be renamed into place.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Writes `size` bytes, untranslated, to `path` as a new file of this run.
// Whatever is left at that name (an earlier run's file, a link, a FIFO) is
// removed as a directory entry first and never opened, so nothing is ever
// written through a link; if the name cannot be had even so, nothing is
// written. False with the system's error number when the file was not made
// or not written whole (what was made is then removed).
bool WriteNewFile(const std::string &path, const char *data, std::size_t size,
                  unsigned long &error);

} // namespace platform
