#include "platform/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

bool WriteAll(int fd, const char *data, std::size_t size, unsigned long &error) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      error = static_cast<unsigned long>(errno);
      return false;
    }
    if (written == 0) {
      error = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

} // namespace

bool WriteNewFile(const std::string &path, const char *data, std::size_t size,
                  unsigned long &error) {
  // unlink takes the entry itself, a link's target untouched; O_EXCL then
  // refuses whatever someone put back at the name meanwhile, a link included.
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = static_cast<unsigned long>(errno);
    return false;
  }
  bool written = WriteAll(fd, data, size, error);
  if (::close(fd) != 0 && written) {
    error = static_cast<unsigned long>(errno);
    written = false;
  }
  if (!written) {
    ::unlink(path.c_str());
  }
  return written;
}

} // namespace platform
