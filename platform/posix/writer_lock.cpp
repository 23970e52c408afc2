#include "platform/writer_lock.h"
#include "platform/writer_lock_inherit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

int lock_descriptor = -1;

} // namespace

WriterLock TakeWriterLock(const std::string &lock_file, unsigned long &error) {
  // Kept open, and so locked, until the process ends. Close-on-exec: only a
  // flash tool gets it, given on purpose when it starts.
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = static_cast<unsigned long>(errno);
    return WriterLock::failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = static_cast<unsigned long>(errno);
    ::close(fd);
    return error == EWOULDBLOCK ? WriterLock::held_by_another : WriterLock::failed;
  }
  lock_descriptor = fd;
  return WriterLock::taken;
}

int WriterLockDescriptor() { return lock_descriptor; }

} // namespace platform
