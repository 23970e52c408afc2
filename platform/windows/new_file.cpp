#include "platform/new_file.h"

#include <windows.h>

namespace platform {

bool WriteNewFile(const std::string &path, const char *data, std::size_t size,
                  unsigned long &error) {
  // DeleteFile removes a link, not its target; CREATE_NEW then refuses
  // whatever someone put back at the name meanwhile, a link included.
  DeleteFileA(path.c_str());
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  bool written = true;
  while (written && size > 0) {
    const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(file, data, chunk, &done, nullptr)) {
      error = GetLastError();
      written = false;
    } else if (done == 0) {
      error = ERROR_WRITE_FAULT;
      written = false;
    }
    data += done;
    size -= done;
  }
  if (!CloseHandle(file) && written) {
    error = GetLastError();
    written = false;
  }
  if (!written) {
    DeleteFileA(path.c_str());
  }
  return written;
}

} // namespace platform
