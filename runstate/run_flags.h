// Process-wide run state: the flags word and the paths kept for the whole run.
#pragma once

#include <cstdint>
#include <string>

enum : uint32_t {
  RUN_DEBUG = 0x00000001,
  RUN_DISPLAY = 0x00000008,
  RUN_USER_QUIT = 0x00000020,
  RUN_SILENT = 0x00000040,
  RUN_FORCE = 0x00000080,
  RUN_RESTORE = 0x00000100,
  RUN_OPTION_V = 0x00000200,
  RUN_NOTICE_SHOWN = 0x00000400,
  RUN_LOG_OPEN = 0x00000800,
  RUN_LOG_ENABLED = 0x00001000,
  RUN_ASSUME_YES = 0x00002000,
  RUN_VERIFY_PENDING = 0x00004000,
  RUN_ERRORS = 0x00008000,
  RUN_UPDATED = 0x00010000,
  RUN_CHECK_ONLY = 0x00400000,
  RUN_CHECK_NEWER_AVAILABLE = 0x00800000,
  RUN_CHECK_SAME = 0x01000000,
  RUN_CHECK_INSTALLED_NEWER = 0x02000000,
  RUN_DISCOVER = 0x04000000,
  RUN_REPORT_UPDATE = 0x08000000,
  RUN_SELECTION_DONE = 0x20000000,
};

extern uint32_t RunFlags;

// The report path holds 260 characters with its terminator.
constexpr std::size_t kReportPathMax = 259;

extern std::string report_path;     // argument of /d, /u or /v, the last one given
extern std::string log_path;        // <drive>\mlwsystem\log\Quorlin.log
extern std::string backup_folder;   // <drive>\mlwsystem\nicfwbackup\ (with the separator)
extern std::string program_version; // four numbers joined by "."
