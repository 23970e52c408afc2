/*
 * Wraps Win32 calls behind the platform's portable interface, turning each result into a bool, an
 * error number or text. Paths are ANSI strings passed straight to the A functions, and errors come
 * back as GetLastError codes, which IsAlreadyExistsError recognises. IsAdministrator and
 * GetProgramVersion sit outside the platform namespace.
 */
#include "platform/system.h"

#include <windows.h>

#include <bcrypt.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace platform {

// The setting is not used here. The drive is the first two characters of the system directory,
// such as "C:" from "C:\Windows\system32", and "C:" when the call fails or the path has no drive
// letter.
std::string SystemDrive(const char * /*setting*/) {
  char folder[MAX_PATH] = {};
  UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length < 2 || folder[1] != ':') {
    return "C:";
  }
  return std::string(folder, 2);
}

char PathSeparator() { return '\\'; }

// Full control for SYSTEM and Administrators, read and execute for Users,
// nothing inherited from the drive's root (which lets any user create files).
const char *FolderSecurityDescriptor() {
  return "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
}

// Returns 0 on success or the Win32 error code. The SDDL text is widened character by character,
// which holds for its ASCII text, and the converted descriptor is freed once the directory is
// made.
int MakeDirectory(const std::string &path) {
  const std::string text = FolderSecurityDescriptor();
  const std::wstring wide(text.begin(), text.end());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return static_cast<int>(GetLastError());
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL made = CreateDirectoryA(path.c_str(), &attributes);
  const int error = made ? 0 : static_cast<int>(GetLastError());
  LocalFree(descriptor);
  return error;
}

// Making a directory reports ERROR_ALREADY_EXISTS and creating a file with CREATE_NEW reports
// ERROR_FILE_EXISTS; both count.
bool IsAlreadyExistsError(int error) {
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

bool PathExists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The attributes of a symbolic link or a junction are its own: a link
// whose target is missing is found too.
bool EntryExists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string &path) { return DeleteFileA(path.c_str()) != 0; }

bool RenameFileOver(const std::string &from, const std::string &to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void Pause(unsigned milliseconds) { Sleep(milliseconds); }

unsigned long ProcessId() { return GetCurrentProcessId(); }

std::string ComputerName() {
  // The DNS host name is tried first, then the NetBIOS name; the empty string is returned only
  // when neither can be read and converted.
  for (COMPUTER_NAME_FORMAT format : {ComputerNameDnsHostname, ComputerNameNetBIOS}) {
    wchar_t name[256] = {};
    // 255 leaves room for the terminator within the 256-character buffer; on success size is the
    // length without it, so the conversion covers exactly the name's characters.
    DWORD size = 255;
    if (GetComputerNameExW(format, name, &size) && size > 0) {
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), nullptr, 0,
                                            nullptr, nullptr);
      std::string text(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
      if (bytes > 0 && WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), text.data(),
                                           bytes, nullptr, nullptr) == bytes) {
        return text;
      }
    }
  }
  return std::string();
}

bool RandomBytes(void *buffer, std::size_t size) {
  // BCryptGenRandom takes a ULONG length, so a larger request fails rather than filling only part
  // of the buffer.
  if (size > ULONG_MAX) {
    return false;
  }
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

} // namespace platform

bool IsAdministrator() {
  // Only checks that the service control manager could be opened with the requested access; the
  // handle is closed at once.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, 0xE0000000);
  if (manager == nullptr) {
    return false;
  }
  CloseServiceHandle(manager);
  return true;
}

// Without a readable version resource the text says so rather than guess.
constexpr const char *kNoVersion = "0.0.0.0";

std::string GetProgramVersion() {
  char module[MAX_PATH] = {};
  if (GetModuleFileNameA(nullptr, module, MAX_PATH) == 0) {
    return kNoVersion;
  }
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(module, &ignored);
  if (size == 0) {
    return kNoVersion;
  }
  std::vector<char> block(size);
  VS_FIXEDFILEINFO *info = nullptr;
  UINT info_size = 0;
  if (!GetFileVersionInfoA(module, 0, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", reinterpret_cast<void **>(&info), &info_size) ||
      info == nullptr) {
    return kNoVersion;
  }
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(info->dwFileVersionLS));
}
