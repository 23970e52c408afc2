#include "shell/cmdline.h"

#include <array>

#include "helpers/ascii_text.h"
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

// The options each rule tests against.
constexpr uint32_t kWithSilentOrForce = RUN_ASSUME_YES | RUN_RESTORE | RUN_DISPLAY;
constexpr uint32_t kWithAssumeYes =
    RUN_DISCOVER | RUN_REPORT_UPDATE | RUN_RESTORE | RUN_FORCE | RUN_DISPLAY;
constexpr uint32_t kWithRestore =
    RUN_DISCOVER | RUN_REPORT_UPDATE | RUN_FORCE | RUN_SILENT | RUN_DISPLAY;
constexpr uint32_t kWithDisplay = RUN_DISCOVER | RUN_REPORT_UPDATE | RUN_CHECK_ONLY |
                                  RUN_ASSUME_YES | RUN_NOTICE_SHOWN | RUN_OPTION_V | RUN_RESTORE |
                                  RUN_FORCE | RUN_SILENT;
constexpr uint32_t kWithCheckOnly =
    RUN_DISCOVER | RUN_REPORT_UPDATE | RUN_ASSUME_YES | RUN_RESTORE | RUN_FORCE | RUN_SILENT;
constexpr uint32_t kWithOptionV =
    RUN_DISCOVER | RUN_REPORT_UPDATE | RUN_ASSUME_YES | RUN_RESTORE | RUN_FORCE;
constexpr uint32_t kWithDiscover =
    RUN_REPORT_UPDATE | RUN_ASSUME_YES | RUN_RESTORE | RUN_FORCE | RUN_DISPLAY;
constexpr uint32_t kWithReportUpdate = RUN_DISCOVER | RUN_ASSUME_YES | RUN_RESTORE | RUN_DISPLAY;
// The masks the rules were first written with, as numbers.
static_assert(kWithSilentOrForce == 0x2108 && kWithAssumeYes == 0xC000188 &&
              kWithRestore == 0xC0000C8 && kWithDisplay == 0xC4027C0 &&
              kWithCheckOnly == 0xC0021C0 && kWithOptionV == 0xC002180 &&
              kWithDiscover == 0x8002188 && kWithReportUpdate == 0x4002108);

// Tested in this order.
constexpr std::array<ConflictRule, 9> kConflictRules{{
    {RUN_SILENT, kWithSilentOrForce, RunMode::Usage},
    {RUN_FORCE, kWithSilentOrForce, RunMode::Usage},
    {RUN_ASSUME_YES, kWithAssumeYes, RunMode::Usage},
    {RUN_RESTORE, kWithRestore, RunMode::Usage},
    {RUN_DISPLAY, kWithDisplay, RunMode::Display},
    {RUN_CHECK_ONLY, kWithCheckOnly, RunMode::Usage},
    {RUN_OPTION_V | RUN_NOTICE_SHOWN, kWithOptionV, RunMode::Usage},
    {RUN_DISCOVER, kWithDiscover, RunMode::Discovery},
    {RUN_REPORT_UPDATE, kWithReportUpdate, RunMode::ReportUpdate},
}};

} // namespace

bool ParseArguments(const std::vector<std::string> &words, RunOptions &options) {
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
      options.report_path = words[++i];
    }
    options.bits |= option->bits;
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
  Output(MSG_NOTICE, "Valtro Merro Korvane Online Firmware Upgrade Utility for Windows \r\n\n");
  Output(MSG_PLAIN, "USAGE: Quorlin [ -s [ -f ] ] [ -p ]\r\n");
  Output(MSG_PLAIN, "\t Interactively upgrade firmware, current firmware is saved. \r\n");
  Output(MSG_PLAIN, "\t -c  Display current configuration.\r\n");
  Output(MSG_PLAIN, "\t -s  Silently upgrade firmware.\r\n");
  Output(MSG_PLAIN, "\t -f  Force downgrade if system has newer firmware.\r\n");
  Output(MSG_PLAIN, "\t -p  Restore firmware image from previous upgrade.\r\n");
}
