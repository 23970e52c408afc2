// Console streams and the log file through the C runtime, the same on every
// system; only the log's open mode and the console sizing differ.
#include "platform/console.h"

#include <cerrno>
#include <cstdio>

#include "platform/console_stdio.h"

namespace platform {

struct LogFile {
  std::FILE *file;
};

void WriteStdout(const char *data, std::size_t size) {
  std::fwrite(data, 1, size, stdout);
  std::fflush(stdout);
}

void WriteStderr(const char *data, std::size_t size) {
  std::fwrite(data, 1, size, stderr);
  std::fflush(stderr);
}

LogFile *OpenLogAppend(const std::string &path, int *error) {
  std::FILE *file = std::fopen(path.c_str(), kLogAppendMode);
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
