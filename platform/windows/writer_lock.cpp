#include "platform/writer_lock.h"
#include "platform/writer_lock_inherit.h"

#include <windows.h>

namespace platform {

namespace {

HANDLE lock_handle = nullptr;

} // namespace

WriterLock TakeWriterLock(const std::string &lock_file, unsigned long &error) {
  // Open with no sharing for as long as the process runs: the system closes
  // the handle when it ends, but a flash tool that inherited it keeps the
  // file open, and so the lock held, until the tool ends too. Not
  // inheritable here: only a flash tool gets it, named when it starts.
  HANDLE file = CreateFileA(lock_file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? WriterLock::held_by_another : WriterLock::failed;
  }
  lock_handle = file;
  return WriterLock::taken;
}

void *WriterLockHandle() { return lock_handle; }

} // namespace platform
