#include "platform/writer_lock.h"

#include <windows.h>

namespace platform {

WriterLock TakeWriterLock(const std::string &, unsigned long &error) {
  // The handle stays open until the process ends; the system then releases
  // the mutex (abandoned), so a killed writer never blocks the next run.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\QuorlinFirmwareWriter");
  if (mutex == nullptr) {
    error = GetLastError();
    return WriterLock::failed;
  }
  switch (WaitForSingleObject(mutex, 0)) {
  case WAIT_OBJECT_0:
  case WAIT_ABANDONED:
    return WriterLock::taken;
  case WAIT_TIMEOUT:
    CloseHandle(mutex);
    return WriterLock::held_by_another;
  default:
    error = GetLastError();
    CloseHandle(mutex);
    return WriterLock::failed;
  }
}

} // namespace platform
