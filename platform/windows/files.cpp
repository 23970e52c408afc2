/*
 * Reads regular files and lists folders on Windows behind the same interface as the POSIX version.
 * OpenForReading returns a heap InputFile owning one handle, which FileSize, Seek and ReadExactly
 * use and Close releases. Errors are Win32 codes, either from GetLastError or fixed codes for
 * refused kinds of file.
 */
#include "platform/files.h"

#include <windows.h>

namespace platform {

struct InputFile {
  HANDLE handle;
};

InputFile *OpenForReading(const std::string &path, unsigned long &error, Sharing sharing) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    return nullptr;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // Readers are always let in, and writers only for Sharing::readers_and_writers. With any other
  // value, the open fails while another handle writes, and writers are kept out while this handle
  // lives.
  const DWORD share = sharing == Sharing::readers_and_writers ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                              : FILE_SHARE_READ;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return nullptr;
  }
  // Devices, pipes and consoles pass the attribute test, so the handle's type is checked and
  // anything but a disk file is refused.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error = ERROR_INVALID_FUNCTION;
    return nullptr;
  }
  return new InputFile{handle};
}

bool FileSize(InputFile *file, uint64_t &size, unsigned long &error) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(file->handle, &value)) {
    error = GetLastError();
    return false;
  }
  size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

bool Seek(InputFile *file, uint64_t offset, unsigned long &error) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN)) {
    error = GetLastError();
    return false;
  }
  return true;
}

bool ReadExactly(InputFile *file, void *buffer, std::size_t count, unsigned long &error) {
  auto *at = static_cast<unsigned char *>(buffer);
  while (count > 0) {
    // ReadFile takes a DWORD count, so a large request is split into reads of at most 0x40000000
    // bytes.
    const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!ReadFile(file->handle, at, chunk, &got, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (got == 0) {
      error = ERROR_HANDLE_EOF;
      return false;
    }
    at += got;
    count -= got;
  }
  return true;
}

void Close(InputFile *file) {
  if (file != nullptr) {
    CloseHandle(file->handle);
    delete file;
  }
}

bool IsMissingFileError(unsigned long error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool ListFolder(const std::string &folder, std::vector<FolderEntry> &entries, std::string &pattern,
                unsigned long &error) {
  pattern = folder + "\\*.*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  entries.clear();
  const DWORD passed_over =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    const std::string name = found.cFileName;
    // Entries keep the order FindNextFileA gives them. Directories, hidden and system entries, and
    // "." are flagged.
    entries.push_back(
        FolderEntry{name, (found.dwFileAttributes & passed_over) != 0 || name == "."});
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

} // namespace platform
