#include "platform/append_file.h"

#include <windows.h>

namespace platform {

struct AppendFile {
  HANDLE handle;
};

AppendFile *OpenAppendFile(const std::string &path, unsigned long &error) {
  // Append rights alone: every write goes to the end of the file, whoever
  // else appends to it meanwhile.
  HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return nullptr;
  }
  return new AppendFile{handle};
}

bool AppendRecord(AppendFile *file, const char *data, std::size_t size) {
  if (size > MAXDWORD) {
    return false;
  }
  DWORD written = 0;
  return WriteFile(file->handle, data, static_cast<DWORD>(size), &written, nullptr) &&
         written == size;
}

void CloseAppendFile(AppendFile *file) {
  CloseHandle(file->handle);
  delete file;
}

} // namespace platform
