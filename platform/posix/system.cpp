#include "platform/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::string SystemDrive() {
  const char *drive = std::getenv("QUORLIN_SYSTEM_DRIVE");
  return drive == nullptr ? std::string() : std::string(drive);
}

char PathSeparator() { return '/'; }

int MakeDirectory(const std::string &path) { return ::mkdir(path.c_str(), 0755) == 0 ? 0 : errno; }

bool IsAlreadyExistsError(int error) { return error == EEXIST; }

} // namespace platform

bool IsAdministrator() { return ::geteuid() == 0; }

std::string GetProgramVersion() { return QUORLIN_VERSION_TEXT; }
