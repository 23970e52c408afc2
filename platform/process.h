// Child processes: the flash tools.
#pragma once

#include <functional>
#include <string>

namespace platform {

// How a child ended.
struct ProcessEnd {
  // Its exit code; on Linux 128 + the signal's number when a signal ended it.
  int exit_code = 1;
  // Linux: the signal that ended it; 0 when it exited (always on Windows).
  int signal = 0;
};

// Called while the child runs, about once a second, with the whole seconds
// since it started.
using EachSecond = std::function<void(unsigned seconds)>;

// Runs a command line in the working directory and waits for it without a
// time limit. The first word ".\name" names the program file of the working
// directory; no command interpreter, no search path (words such as ">>" and
// "2>&1" reach the program as words: the flash tools read them as their own
// protocol for the log they append to); the child inherits no
// handle of ours but the writer lock's (writer_lock.h), and starts with the
// default signal dispositions. Returns false when it cannot be started.
// `each_second`, when given, is called while it runs.
bool RunProcess(const std::string &command_line, ProcessEnd &end,
                const EachSecond &each_second = {});

} // namespace platform
