#include "platform/writer_lock.h"
#include "platform/writer_lock_inherit.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace platform {

namespace {

// The process's one hold on the writer lock, kept until it ends so that
// every tool it starts inherits the hold.
HANDLE lock_handle = nullptr;

// Whoever can open the file at all can hold it shut with no sharing: only
// those who may write firmware may open it.
constexpr const char *kLockDescriptor = "D:P(A;;FA;;;SY)(A;;FA;;;BA)";

} // namespace

const char *WriterLockSecurityDescriptor() { return kLockDescriptor; }

WriterLock TakeWriterLock(const std::string &lock_file, unsigned long &error) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kLockDescriptor, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    error = GetLastError();
    return WriterLock::failed;
  }
  // Open with no sharing for as long as the process runs: the system closes
  // the handle when it ends, but a flash tool that inherited it keeps the
  // file open, and so the lock held, until the tool ends too. Not
  // inheritable here: only a flash tool gets it, named when it starts.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE file = CreateFileA(lock_file.c_str(), GENERIC_WRITE | WRITE_DAC, 0, &attributes,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    LocalFree(descriptor);
    return error == ERROR_SHARING_VIOLATION ? WriterLock::held_by_another : WriterLock::failed;
  }
  // A file there already keeps the rights it was made with (an earlier
  // version's let Users read it): it gets the same ones as a new file.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    DWORD status = ERROR_INVALID_SECURITY_DESCR;
    if (GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present) {
      status = SetSecurityInfo(file, SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, dacl, nullptr);
    }
    if (status != ERROR_SUCCESS) {
      error = status;
      CloseHandle(file);
      LocalFree(descriptor);
      return WriterLock::failed;
    }
  }
  LocalFree(descriptor);
  lock_handle = file;
  return WriterLock::taken;
}

void *WriterLockHandle() { return lock_handle; }

} // namespace platform
