#include "platform/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

WriterLock TakeWriterLock(const std::string &lock_file, unsigned long &error) {
  // Kept open, and so locked, until the process ends; never inherited.
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = static_cast<unsigned long>(errno);
    return WriterLock::failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = static_cast<unsigned long>(errno);
    ::close(fd);
    return error == EWOULDBLOCK ? WriterLock::held_by_another : WriterLock::failed;
  }
  return WriterLock::taken;
}

} // namespace platform
