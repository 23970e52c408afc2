// The system-wide lock of the modes that write firmware: one writer at a
// time. It stays held until the process has ended and so has every flash
// tool it started: each tool inherits it, so a writer killed while a tool
// writes leaves the lock to that tool until the tool ends.
#pragma once

#include <string>

namespace platform {

enum class WriterLock {
  taken,
  held_by_another, // another process holds it
  failed,          // it could not be made; `error` says why
};

// Takes the lock without waiting, on the file `lock_file` (beside the log
// folder): Linux locks it, Windows opens it with no sharing.
// Only administrators can open the file, so only a writer can hold it: Linux
// mode 0600, Windows the descriptor below; a file there already is given the
// same (Linux: when it is the process's own).
WriterLock TakeWriterLock(const std::string &lock_file, unsigned long &error);

// Windows: the security descriptor, as SDDL, of the lock file; empty elsewhere.
const char *WriterLockSecurityDescriptor();

} // namespace platform
