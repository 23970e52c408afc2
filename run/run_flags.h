// What the command line asked (the options) and what the run came to (its
// outcome), as bit words. The values are those the conflict rules and the
// summaries were written against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Options: set while the command line is parsed, never after.
constexpr uint32_t RUN_DEBUG = 0x00000001;
constexpr uint32_t RUN_DISPLAY = 0x00000008;
constexpr uint32_t RUN_SILENT = 0x00000040;
constexpr uint32_t RUN_FORCE = 0x00000080;
constexpr uint32_t RUN_RESTORE = 0x00000100;
constexpr uint32_t RUN_OPTION_V = 0x00000200;
constexpr uint32_t RUN_ASSUME_YES = 0x00002000;
constexpr uint32_t RUN_CHECK_ONLY = 0x00400000;
constexpr uint32_t RUN_DISCOVER = 0x04000000;
constexpr uint32_t RUN_REPORT_UPDATE = 0x08000000;

// Outcome: what the run's passes found and decided.
constexpr uint32_t RUN_USER_QUIT = 0x00000020;
constexpr uint32_t RUN_ERRORS = 0x00008000;
constexpr uint32_t RUN_UPDATED = 0x00010000;
constexpr uint32_t RUN_CHECK_NEWER_AVAILABLE = 0x00800000;
constexpr uint32_t RUN_CHECK_SAME = 0x01000000;
constexpr uint32_t RUN_CHECK_INSTALLED_NEWER = 0x02000000;

// The report path holds 260 characters with its terminator.
constexpr std::size_t kReportPathMax = 259;

// The parsed command line.
struct RunOptions {
  uint32_t bits = 0;
  std::string report_path; // argument of /d, /u or /v, the last one given

  bool Has(uint32_t bit) const { return (bits & bit) != 0; }
};

// The run's outcome bits.
struct RunOutcome {
  uint32_t bits = 0;

  void Add(uint32_t bit) { bits |= bit; }
  bool Has(uint32_t bit) const { return (bits & bit) != 0; }
};
