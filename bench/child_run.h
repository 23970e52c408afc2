// What the benchmarks that run built programs share: their failure exit, the
// small writers of the labs they generate, and one way to run a child and
// measure it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace bench {

[[noreturn]] inline void Fail(const std::string &what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(2);
}

inline void WriteFile(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    Fail("cannot write " + path.string());
  }
}

inline std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The MAC address of the index-th generated adapter.
inline std::string Mac(std::size_t index) {
  return "00105A" + Hex(0xE00000 + static_cast<unsigned>(index), 6);
}

struct ChildRun {
  int exit_code = -1; // -1: ended by a signal
  double wall_ms = 0;
  double cpu_ms = 0;     // the child's and that of the processes it waited for
  double own_cpu_ms = 0; // the child's alone, in steps of the kernel's clock tick
  long peak_kib = 0;
};

// User and system time of a process that has ended but is not yet reaped,
// without its children's: fields 14 and 15 of /proc/<pid>/stat.
inline double OwnCpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) {
    Fail("cannot read the CPU time of process " + std::to_string(pid));
  }
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index >= 14) {
      ticks += std::stoull(field);
    }
  }
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs `argv` in `folder`, standard input from /dev/null, both output streams
// into `out_file`. Wall time is from the spawn to the end; CPU time and peak
// resident set come from wait4, the child's own CPU time from the process
// before it is reaped.
inline ChildRun RunChild(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                         const std::filesystem::path &out_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char *> words;
  for (const std::string &word : argv) {
    words.push_back(const_cast<char *>(word.c_str()));
  }
  words.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, words[0], &actions, nullptr, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    Fail("cannot run " + argv[0] + ": " + std::strerror(spawned));
  }
  siginfo_t ended{};
  if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0) {
    Fail("lost the child running " + argv[0]);
  }
  const auto end = std::chrono::steady_clock::now();
  const double own_cpu_ms = OwnCpuMs(child);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    Fail("lost the child running " + argv[0]);
  }
  ChildRun run;
  run.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
  run.cpu_ms = 1000.0 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  run.own_cpu_ms = own_cpu_ms;
  run.peak_kib = usage.ru_maxrss;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

} // namespace bench
