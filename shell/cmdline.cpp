#include "shell/cmdline.h"

#include <array>

#include "runstate/ascii_text.h"
#include "runstate/output.h"
#include "runstate/run_flags.h"

namespace {

enum class Takes { Nothing, Argument, Help };

struct OptionSpelling {
  const char *spelling;
  uint32_t bits;
  Takes takes;
};

// First match wins; compared without regard to letter case.
constexpr std::array<OptionSpelling, 22> kOptions{{
    {"-h", 0, Takes::Help},
    {"/h", 0, Takes::Help},
    {"?", 0, Takes::Help},
    {"-help", 0, Takes::Help},
    {"-debug", RUN_DEBUG, Takes::Nothing},
    {"/debug", RUN_DEBUG, Takes::Nothing},
    {"-c", RUN_DISPLAY, Takes::Nothing},
    {"/c", RUN_DISPLAY, Takes::Nothing},
    {"-p", RUN_RESTORE, Takes::Nothing},
    {"/p", RUN_RESTORE, Takes::Nothing},
    {"-f", RUN_FORCE, Takes::Nothing},
    {"/f", RUN_FORCE, Takes::Nothing},
    {"-s", RUN_SILENT, Takes::Nothing},
    {"/s", RUN_SILENT, Takes::Nothing},
    {"/d", RUN_DISCOVER, Takes::Argument},
    {"-d", RUN_DISCOVER, Takes::Argument},
    {"/u", RUN_REPORT_UPDATE, Takes::Argument},
    {"-u", RUN_REPORT_UPDATE, Takes::Argument},
    {"/n", RUN_CHECK_ONLY, Takes::Nothing},
    {"-n", RUN_CHECK_ONLY, Takes::Nothing},
    {"/y", RUN_ASSUME_YES, Takes::Nothing},
    {"-y", RUN_ASSUME_YES, Takes::Nothing},
}};

constexpr std::array<OptionSpelling, 2> kOptionV{{
    {"/v", RUN_OPTION_V | RUN_NOTICE_SHOWN, Takes::Argument},
    {"-v", RUN_OPTION_V | RUN_NOTICE_SHOWN, Takes::Argument},
}};

const OptionSpelling *FindOption(const std::string &word) {
  for (const OptionSpelling &option : kOptions) {
    if (SameIgnoringCase(word, option.spelling)) {
      return &option;
    }
  }
  for (const OptionSpelling &option : kOptionV) {
    if (SameIgnoringCase(word, option.spelling)) {
      return &option;
    }
  }
  return nullptr;
}

struct ConflictRule {
  uint32_t when;  // any of these set
  uint32_t clash; // and any of these set: usage
  RunMode runs;   // otherwise this mode runs now (Usage: go on to the next rule)
};

// Tested in this order; the masks are the option bits of each row.
constexpr std::array<ConflictRule, 9> kConflictRules{{
    {RUN_SILENT, 0x2108, RunMode::Usage},
    {RUN_FORCE, 0x2108, RunMode::Usage},
    {RUN_ASSUME_YES, 0xC000188, RunMode::Usage},
    {RUN_RESTORE, 0xC0000C8, RunMode::Usage},
    {RUN_DISPLAY, 0xC4027C0, RunMode::Display},
    {RUN_CHECK_ONLY, 0xC0021C0, RunMode::Usage},
    {RUN_OPTION_V | RUN_NOTICE_SHOWN, 0xC002180, RunMode::Usage},
    {RUN_DISCOVER, 0x8002188, RunMode::Discovery},
    {RUN_REPORT_UPDATE, 0x4002108, RunMode::ReportUpdate},
}};

} // namespace

bool ParseArguments(const std::vector<std::string> &words, uint32_t &flags, std::string &path) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const OptionSpelling *option = FindOption(words[i]);
    if (option == nullptr || option->takes == Takes::Help) {
      return false;
    }
    if (option->takes == Takes::Argument) {
      // A cut path would name another file: too long counts as missing.
      if (i + 1 >= words.size() || words[i + 1].size() > kReportPathMax) {
        return false;
      }
      path = words[++i];
    }
    flags |= option->bits;
  }
  return true;
}

RunMode ChooseMode(uint32_t flags) {
  for (const ConflictRule &rule : kConflictRules) {
    if ((flags & rule.when) == 0) {
      continue;
    }
    if ((flags & rule.clash) != 0) {
      return RunMode::Usage;
    }
    if (rule.runs != RunMode::Usage) {
      return rule.runs;
    }
  }
  return RunMode::Upgrade;
}

void PrintUsage() {
  Output(CLR_NOTICE, "Valtro Merro Korvane Online Firmware Upgrade Utility for Windows \r\n\n");
  Output(CLR_PLAIN, "USAGE: Quorlin [ -s [ -f ] ] [ -p ]\r\n");
  Output(CLR_PLAIN, "\t Interactively upgrade firmware, current firmware is saved. \r\n");
  Output(CLR_PLAIN, "\t -c  Display current configuration.\r\n");
  Output(CLR_PLAIN, "\t -s  Silently upgrade firmware.\r\n");
  Output(CLR_PLAIN, "\t -f  Force downgrade if system has newer firmware.\r\n");
  Output(CLR_PLAIN, "\t -p  Restore firmware image from previous upgrade.\r\n");
}
