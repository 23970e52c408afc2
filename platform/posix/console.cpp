#include "platform/console.h"
#include "platform/console_stdio.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace platform {

const char *const kLogAppendMode = "ab";

void SizeConsole() {}

bool StdoutIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }

void IgnoreClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

void KeepStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // The lowest free number is the closed stream's own.
    if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) {
      return;
    }
  }
}

} // namespace platform
