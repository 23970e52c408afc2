/*
 * Reads regular files and lists folders on POSIX. OpenForReading returns a heap InputFile that
 * owns one descriptor. FileSize, Seek and ReadExactly work on that descriptor, and Close frees
 * both, so each opened file needs exactly one Close. Errors come back as errno values in the
 * caller's error argument, which IsMissingFileError can classify. The Sharing argument is not used
 * here.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

struct InputFile {
  int fd;
};

namespace {

unsigned long NotRegularError(const struct stat &info) {
  return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

} // namespace

// Checks the path with stat before opening and again with fstat on the open descriptor, so a file
// replaced between the two is still refused. Non-blocking mode is cleared only once the descriptor
// is known to be a regular file.
InputFile *OpenForReading(const std::string &path, unsigned long &error, Sharing) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    error = static_cast<unsigned long>(errno);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = NotRegularError(info);
    return nullptr;
  }
  // Should it have been swapped for a FIFO since, the open must not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = static_cast<unsigned long>(errno);
    return nullptr;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // If fstat failed, info still holds the earlier stat of a regular file, so errno is reported.
    // If fstat worked but found something else, its kind decides: a directory gives EISDIR.
    error = S_ISREG(info.st_mode) ? static_cast<unsigned long>(errno) : NotRegularError(info);
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return new InputFile{fd};
}

bool FileSize(InputFile *file, uint64_t &size, unsigned long &error) {
  struct stat info;
  if (::fstat(file->fd, &info) != 0) {
    error = static_cast<unsigned long>(errno);
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool Seek(InputFile *file, uint64_t offset, unsigned long &error) {
  if (::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error = static_cast<unsigned long>(errno);
    return false;
  }
  return true;
}

bool ReadExactly(InputFile *file, void *buffer, std::size_t count, unsigned long &error) {
  auto *at = static_cast<unsigned char *>(buffer);
  while (count > 0) {
    const ssize_t got = ::read(file->fd, at, count);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // A zero-byte read means the file ended before count bytes arrived; error is then set to 0
    // rather than an errno.
    if (got <= 0) {
      error = got < 0 ? static_cast<unsigned long>(errno) : 0;
      return false;
    }
    at += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

void Close(InputFile *file) {
  if (file != nullptr) {
    ::close(file->fd);
    delete file;
  }
}

bool IsMissingFileError(unsigned long error) { return error == ENOENT || error == ENOTDIR; }

bool ListFolder(const std::string &folder, std::vector<FolderEntry> &entries, std::string &pattern,
                unsigned long &error) {
  pattern = folder + "*.*";
  DIR *listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    error = static_cast<unsigned long>(errno);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent *entry = ::readdir(listing)) {
    names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  // NTFS lists names in order; the Linux build gives the same order.
  std::sort(names.begin(), names.end());
  entries.clear();
  for (const std::string &name : names) {
    struct stat info;
    const bool directory = ::stat((folder + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    entries.push_back(FolderEntry{name, directory || name[0] == '.'});
  }
  return true;
}

} // namespace platform
