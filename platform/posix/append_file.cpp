/*
 * Wraps a descriptor opened with O_APPEND, so each record, written in one write call, lands at the
 * file's current end.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

struct AppendFile {
  int fd;
};

AppendFile *OpenAppendFile(const std::string &path, unsigned long &error) {
  // Non-blocking only for the open itself: a FIFO nobody reads is refused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = static_cast<unsigned long>(errno);
    return nullptr;
  }
  // Clearing O_NONBLOCK after the open makes later writes wait as usual rather than fail with
  // EAGAIN.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    error = static_cast<unsigned long>(errno);
    ::close(fd);
    return nullptr;
  }
  return new AppendFile{fd};
}

bool AppendRecord(AppendFile *file, const char *data, std::size_t size) {
  ssize_t written = 0;
  do {
    written = ::write(file->fd, data, size);
  } while (written < 0 && errno == EINTR);
  // A short write counts as a failure; only a write interrupted by a signal is tried again.
  return written >= 0 && static_cast<std::size_t>(written) == size;
}

void CloseAppendFile(AppendFile *file) {
  ::close(file->fd);
  delete file;
}

} // namespace platform
