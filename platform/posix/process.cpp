#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/system.h"
#include "platform/writer_lock_inherit.h"

extern char **environ;

namespace platform {

namespace {

bool WaitBlocking(pid_t child, int &status) {
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Looks for the child's end in short steps, so that it is seen soon after it
// comes, and calls `each_second` as each whole second passes.
bool WaitTicking(pid_t child, int &status, const EachSecond &each_second) {
  constexpr unsigned kStep = 20; // ms
  const double start = MonotonicSeconds();
  unsigned told = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      return true;
    }
    if (ended < 0 && errno != EINTR) {
      return false;
    }
    const auto seconds = static_cast<unsigned>(MonotonicSeconds() - start);
    if (seconds > told) {
      told = seconds;
      each_second(seconds);
    }
    Pause(kStep);
  }
}

} // namespace

bool RunProcess(const std::string &command_line, ProcessEnd &end, const EachSecond &each_second) {
  std::vector<std::string> words = SplitCommandLine(command_line);
  if (words.empty() || words[0].empty()) {
    return false;
  }
  // ".\torvel" is the file torvel of the working directory; any other name is
  // taken as a path as it stands (never searched for).
  if (words[0].size() > 2 && words[0][0] == '.' && words[0][1] == '\\') {
    words[0] = "./" + words[0].substr(2);
  }
  std::vector<char *> argv;
  for (std::string &word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // The writer lock goes with the tool, as descriptor 3 (a dup2 onto itself
  // clears close-on-exec), so that it stays held while the tool writes even
  // if we are killed. Nothing else of ours, the log file above all, stays
  // open in the child.
  const int lock = WriterLockDescriptor();
  int first_closed = 3;
  if (lock >= 0) {
    posix_spawn_file_actions_adddup2(&actions, lock, 3);
    first_closed = 4;
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, first_closed);
  // We ignore SIGPIPE; the tool starts with the default, as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int error = ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return false;
  }
  int status = 0;
  if (!each_second ? !WaitBlocking(child, status) : !WaitTicking(child, status, each_second)) {
    return false;
  }
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  end.exit_code = WIFSIGNALED(status) ? 128 + end.signal : WEXITSTATUS(status);
  return true;
}

} // namespace platform
