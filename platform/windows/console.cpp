#include "platform/console.h"
#include "platform/console_stdio.h"

#include <windows.h>

namespace platform {

// The C runtime's text mode, as the console streams have it.
const char *const kLogAppendMode = "a";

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

bool StdoutIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void KeepStandardStreams() {}

void IgnoreClosedPipes() {}

} // namespace platform
