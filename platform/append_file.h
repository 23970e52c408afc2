// A file that records are appended to whole: each record goes out in one
// write call on a file opened for appending only, so a reader never sees half
// of one and two writers never interleave inside one.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct AppendFile;

// Opens (creating if need be) for appending, binary. nullptr with the
// system's error number on failure; a FIFO without a reader fails rather
// than blocking the run.
AppendFile *OpenAppendFile(const std::string &path, unsigned long &error);
// One write call; false when it failed or was cut short.
bool AppendRecord(AppendFile *file, const char *data, std::size_t size);
// Nothing is buffered on our side: closing leaves every record with the system.
void CloseAppendFile(AppendFile *file);

} // namespace platform
