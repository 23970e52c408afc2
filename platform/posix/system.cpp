/*
 * Gives the POSIX versions of the shell's system services: paths, folders, sleeping, process and
 * host identity, and random bytes. Each is a thin wrapper over one or two system calls and retries
 * where a signal can interrupt them.
 */
#include "platform/system.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

std::string SystemDrive(const char *setting) {
  return setting == nullptr ? std::string() : std::string(setting);
}

char PathSeparator() { return '/'; }

int MakeDirectory(const std::string &path) {
  constexpr mode_t kMode = 0755;
  // A failing mkdir, EEXIST included, returns its errno and leaves an existing folder's mode
  // untouched.
  if (::mkdir(path.c_str(), kMode) != 0) {
    return errno;
  }
  // The umask may have taken bits away; only the folder just made is set.
  return ::chmod(path.c_str(), kMode) == 0 ? 0 : errno;
}

const char *FolderSecurityDescriptor() { return ""; }

bool IsAlreadyExistsError(int error) { return error == EEXIST; }

bool PathExists(const std::string &path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool EntryExists(const std::string &path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool RemoveFile(const std::string &path) { return ::unlink(path.c_str()) == 0; }

bool RenameFileOver(const std::string &from, const std::string &to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void Pause(unsigned milliseconds) {
  // Splits milliseconds into seconds and nanoseconds, e.g. 1500 gives 1 s and 500000000 ns.
  // nanosleep writes the unslept rest back into left, so an interrupted sleep resumes for only
  // what remains.
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

std::string ComputerName() {
  char name[256] = {};
  // One byte is held back, so the zero-filled buffer keeps a terminator even when a truncated name
  // arrives without one.
  if (::gethostname(name, sizeof name - 1) != 0) {
    return std::string();
  }
  return std::string(name);
}

bool RandomBytes(void *buffer, std::size_t size) {
  auto *bytes = static_cast<unsigned char *>(buffer);
  while (size > 0) {
    // getrandom may return fewer bytes than asked, so the loop advances by what it got until size
    // reaches zero.
    const ssize_t got = ::getrandom(bytes, size, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

} // namespace platform

bool IsAdministrator() { return ::geteuid() == 0; }

std::string GetProgramVersion() { return QUORLIN_VERSION_TEXT; }
