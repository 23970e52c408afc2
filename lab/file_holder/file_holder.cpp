// Holds a file open for writing, as a deployment tool that has not yet
// closed its report would, until a release file is gone:
//
//     qhold FILE RELEASE
//
// Windows opens FILE sharing reads and writes (so only a reader that shuts
// writers out is refused); Linux opens it for writing. Then, as the flash
// tools' hold does, it creates RELEASE.held and waits while RELEASE exists,
// 120 seconds at most. Exit code 0 after the release, 1 when FILE cannot be
// opened, 2 when the limit ran out, 64 for a wrong command line.
#include <chrono>
#include <cstdio>
#include <string>

#include "lab/common/lab_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: qhold FILE RELEASE\n", stderr);
    return 64;
  }
  const std::string release = argv[2];
#if defined(_WIN32)
  HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "qhold: cannot open %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
#else
  const int file = open(argv[1], O_WRONLY | O_CLOEXEC);
  if (file < 0) {
    std::fprintf(stderr, "qhold: cannot open %s\n", argv[1]);
    return 1;
  }
#endif
  std::FILE *held = std::fopen((release + ".held").c_str(), "wb");
  if (held != nullptr) {
    std::fclose(held);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int code = 0;
  while (lab::FileExists(release)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      code = 2;
      break;
    }
    lab::Pause20Milliseconds();
  }
#if defined(_WIN32)
  CloseHandle(file);
#else
  close(file);
#endif
  return code;
}
