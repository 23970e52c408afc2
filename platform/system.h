// System services of the shell: folders, the administrator test, the version.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The drive that holds the system folder ("C:"); on Linux the folder
// `setting` names (the QUORLIN_SYSTEM_DRIVE setting's value, which Windows
// does not use), empty for the root or when it is not set.
std::string SystemDrive(const char *setting);

// Separator of the paths the program forms.
char PathSeparator();

// Makes a folder of the program's for the administrators alone to write in
// (Windows: the security descriptor below; Linux: mode 0755 whatever the
// umask). A folder that is there already is left as it is. 0 on success,
// else the system's error number.
int MakeDirectory(const std::string &path);

// Windows: the security descriptor, as SDDL, of the folders MakeDirectory
// makes; empty elsewhere.
const char *FolderSecurityDescriptor();
// True for the error numbers that mean the folder is there already.
bool IsAlreadyExistsError(int error);

// True when something of that name exists (a file or a folder); a link
// counts by what it points to.
bool PathExists(const std::string &path);

// True when the folder holds an entry of that name, of any kind: a link
// counts itself, even one whose target is missing. For names that something
// will be written to, which must never be written through a link.
bool EntryExists(const std::string &path);

// Deletes a file (never a folder); true when one was deleted.
bool RemoveFile(const std::string &path);

// Renames a file to `to`, replacing a file of that name; true on success.
bool RenameFileOver(const std::string &from, const std::string &to);

// Sleeps for the given time.
void Pause(unsigned milliseconds);

// The process's id.
unsigned long ProcessId();

// The computer's name (Windows: its DNS host name, else its NetBIOS name;
// Linux: the host name); empty when the system gives none.
std::string ComputerName();

// Fills the buffer from the system's source of random bytes; false when it
// gave none.
bool RandomBytes(void *buffer, std::size_t size);

} // namespace platform

// True when the process has administrator rights.
bool IsAdministrator();

// The program's four-number version text, e.g. "1.0.0.1".
std::string GetProgramVersion();
