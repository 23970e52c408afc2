#include "platform/console.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace platform {

struct LogFile {
  std::FILE *file;
};

void SizeConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) {
    return; // redirected: leave it alone
  }
  SMALL_RECT window = {0, 0, 119, 59};
  SetConsoleWindowInfo(out, TRUE, &window);
  COORD buffer = {120, 180};
  SetConsoleScreenBufferSize(out, buffer);
}

// stdout and stderr are in the C runtime's text mode: "\n" goes out as "\r\n".
void WriteStdout(const char *data, std::size_t size) {
  std::fwrite(data, 1, size, stdout);
  std::fflush(stdout);
}

void WriteStderr(const char *data, std::size_t size) {
  std::fwrite(data, 1, size, stderr);
  std::fflush(stderr);
}

LogFile *OpenLogAppend(const std::string &path, int *error) {
  std::FILE *file = std::fopen(path.c_str(), "a"); // text mode, as the console
  if (file == nullptr) {
    *error = errno;
    return nullptr;
  }
  return new LogFile{file};
}

void WriteLog(LogFile *file, const char *data, std::size_t size) {
  std::fwrite(data, 1, size, file->file);
  std::fflush(file->file);
}

void CloseLog(LogFile *file) {
  std::fclose(file->file);
  delete file;
}

} // namespace platform
