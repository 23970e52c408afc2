#include "platform/writer_lock.h"
#include "platform/writer_lock_inherit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// The process's one hold on the writer lock, kept until it ends so that
// every tool it starts inherits the hold.
int lock_descriptor = -1;

// flock needs no write access: a file others could open for reading would let
// any user hold the lock. Only its owner may open it.
constexpr mode_t kLockFileMode = 0600;

// Brings the file to the owner-only mode, whatever the umask made of it or
// an earlier version left. A file of another owner is left as it is.
bool MakeOwnerOnly(int fd, unsigned long &error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = static_cast<unsigned long>(errno);
    return false;
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & 07777) == kLockFileMode) {
    return true;
  }
  if (::fchmod(fd, kLockFileMode) != 0) {
    error = static_cast<unsigned long>(errno);
    return false;
  }
  return true;
}

} // namespace

WriterLock TakeWriterLock(const std::string &lock_file, unsigned long &error) {
  // Kept open, and so locked, until the process ends. Close-on-exec: only a
  // flash tool gets it, given on purpose when it starts.
  const int fd =
      ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (fd < 0) {
    error = static_cast<unsigned long>(errno);
    return WriterLock::failed;
  }
  if (!MakeOwnerOnly(fd, error)) {
    ::close(fd);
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

const char *WriterLockSecurityDescriptor() { return ""; }

int WriterLockDescriptor() { return lock_descriptor; }

} // namespace platform
