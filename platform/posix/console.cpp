#include "platform/console.h"
#include "platform/console_stdio.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

const char *const kLogAppendMode = "ab";

void SizeConsole() {}

void KeepStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // The lowest free number is the closed stream's own.
    if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) {
      return;
    }
  }
}

} // namespace platform
