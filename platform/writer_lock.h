// The system-wide lock of the modes that write firmware: one writer at a
// time, released by the system when the process ends, however it ends.
#pragma once

#include <string>

namespace platform {

enum class WriterLock {
  taken,
  held_by_another, // another process holds it
  failed,          // it could not be made; `error` says why
};

// Takes the lock without waiting. On Linux it is a lock on the file
// `lock_file` (beside the log folder); on Windows a named mutex.
WriterLock TakeWriterLock(const std::string &lock_file, unsigned long &error);

} // namespace platform
