// Reading whole files and listing folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct InputFile;

// Whom a file being read is shared with (Windows; Linux has no such rule).
enum class Sharing {
  readers,             // other writers shut out: what is inspected cannot change under us
  readers_and_writers, // a file another program may still hold open for writing
};

// Opens a file for reading its bytes untranslated. Anything but a regular
// file is refused before it is opened, so a FIFO or a device never blocks
// the run. nullptr with the system's error number on failure.
InputFile *OpenForReading(const std::string &path, unsigned long &error,
                          Sharing sharing = Sharing::readers);
bool FileSize(InputFile *file, uint64_t &size, unsigned long &error);
bool Seek(InputFile *file, uint64_t offset, unsigned long &error);
// Reads exactly `count` bytes (less only at the end of the file, which then
// counts as a failure).
bool ReadExactly(InputFile *file, void *buffer, std::size_t count, unsigned long &error);
void Close(InputFile *file);

// Whether an error of OpenForReading means that nothing is there, rather
// than something that cannot be read (a folder, a FIFO, a device, a file
// without permission).
bool IsMissingFileError(unsigned long error);

struct FolderEntry {
  std::string name;
  // Directories, hidden and system files are not files a user dropped.
  bool passed_over;
};

// The entries of `folder` (which ends with the separator) in the order the
// file system lists them (Linux: names in byte order; names beginning with
// "." are hidden). False with the system's error number when the listing
// cannot be started; `pattern` is what was asked for.
bool ListFolder(const std::string &folder, std::vector<FolderEntry> &entries, std::string &pattern,
                unsigned long &error);

} // namespace platform
