// Child processes: the flash tools.
#pragma once

#include <string>

namespace platform {

// Runs a command line in the working directory and waits for it without a
// time limit. The first word ".\name" names the program file of the working
// directory; no command interpreter, no search path; the child inherits no
// handle of ours but the writer lock's (writer_lock.h), and starts with the
// default signal dispositions. Returns false when it cannot be started;
// otherwise `exit_code` is its exit code (on Linux 128 + the signal's number
// when a signal ended it).
bool RunProcess(const std::string &command_line, int &exit_code);

} // namespace platform
