#include "platform/process.h"
#include "platform/writer_lock_inherit.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace platform {

namespace {

// The attribute list naming the one handle a child inherits: the writer
// lock, so that it stays held while the tool writes even if we are ended.
class InheritOnly {
public:
  explicit InheritOnly(HANDLE handle) : handle_(handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    space_.resize(size);
    auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(space_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      return;
    }
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_,
                                   sizeof handle_, nullptr, nullptr) ||
        !SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return;
    }
    ready_ = true;
  }
  ~InheritOnly() {
    // Inheritable only for as long as the child is being made.
    SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, 0);
    if (list_ != nullptr) {
      DeleteProcThreadAttributeList(list_);
    }
  }
  InheritOnly(const InheritOnly &) = delete;
  InheritOnly &operator=(const InheritOnly &) = delete;

  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
  HANDLE handle_;
  std::vector<unsigned char> space_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

// Waits for the child in steps that end at each whole second after its
// start, calling `each_second` there.
void WaitTicking(HANDLE process, const EachSecond &each_second) {
  const ULONGLONG start = GetTickCount64();
  unsigned told = 0;
  for (;;) {
    const ULONGLONG next = start + 1000ULL * (told + 1);
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = now >= next ? 0 : static_cast<DWORD>(next - now);
    if (WaitForSingleObject(process, wait) != WAIT_TIMEOUT) {
      return;
    }
    const auto seconds = static_cast<unsigned>((GetTickCount64() - start) / 1000);
    if (seconds > told) {
      told = seconds;
      each_second(seconds);
    }
  }
}

} // namespace

bool RunProcess(const std::string &command_line, ProcessEnd &end, const EachSecond &each_second) {
  // CreateProcess may write into the line it is given.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  DWORD flags = CREATE_NO_WINDOW;
  BOOL inherit = FALSE;
  HANDLE lock = static_cast<HANDLE>(WriterLockHandle());
  std::unique_ptr<InheritOnly> lock_only;
  if (lock != nullptr) {
    lock_only = std::make_unique<InheritOnly>(lock);
    if (!lock_only->ready()) {
      // A tool that would not hold the lock is not started.
      return false;
    }
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = lock_only->list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, inherit, flags,
                                      nullptr, nullptr, &startup.StartupInfo, &process);
  lock_only.reset();
  if (!started) {
    return false;
  }
  if (!each_second) {
    WaitForSingleObject(process.hProcess, INFINITE);
  } else {
    WaitTicking(process.hProcess, each_second);
  }
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  end.exit_code = static_cast<int>(code);
  end.signal = 0;
  return true;
}

} // namespace platform
