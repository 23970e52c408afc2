// Runs a command line as Windows runs a detached process: no console and no
// standard input, output or error at all (each standard handle null), and
// ends with its exit code. For the scenario harness: under Wine, a process
// started with its Unix descriptors 0 to 2 closed is not such a process, as
// Wine's own connection to its server takes those numbers first and the
// program is handed them as its standard handles.
//
//   qdetached PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The command line after this program's own name, as it was given: the
// first word ends at the closing quote when it starts with one, else at the
// first blank (the runtime's rule for the program name).
std::wstring RestOfCommandLine() {
  const wchar_t *line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') {
      ++line;
    }
    if (*line == L'"') {
      ++line;
    }
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') {
      ++line;
    }
  }
  while (*line == L' ' || *line == L'\t') {
    ++line;
  }
  return line;
}

} // namespace

int main() {
  std::wstring command = RestOfCommandLine();
  if (command.empty()) {
    std::fprintf(stderr, "usage: qdetached PROGRAM [ARGUMENTS...]\n");
    return 125;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES; // and every one of them null
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "qdetached: the program could not be started (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return 125;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
