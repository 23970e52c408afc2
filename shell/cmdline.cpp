/*
 * Turns the command-line words into RUN_ bits and a report path, then picks the run mode.
 * ParseArguments matches each word against the spelling tables and stops at the first unknown
 * word, help word or bad argument, recording why in an UnreadWord that UnreadLogLine turns into a
 * log line. ChooseMode then tests the collected bits against ordered conflict rules. On a clash it
 * returns Usage and two bit sets, which WordsSetting maps back to the words typed so ClashLogLine
 * can quote them.
 */
#include "shell/cmdline.h"

#include <array>
#include <string>
#include <vector>

#include "encoding/ascii_text.h"
#include "encoding/shown_text.h"
#include "output/output.h"
#include "run/run.h"
#include "run/run_flags.h"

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

// /v and -v set RUN_OPTION_V and take an argument; FindOption tries them only after the main
// table.
constexpr std::array<OptionSpelling, 2> kOptionV{{
    {"/v", RUN_OPTION_V, Takes::Argument},
    {"-v", RUN_OPTION_V, Takes::Argument},
}};

// Returns the first spelling equal to the word regardless of letter case, so "/D" finds the /d
// row; returns nullptr when neither table holds the word.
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
                                  RUN_ASSUME_YES | RUN_OPTION_V | RUN_RESTORE | RUN_FORCE |
                                  RUN_SILENT;
constexpr uint32_t kWithCheckOnly =
    RUN_DISCOVER | RUN_REPORT_UPDATE | RUN_ASSUME_YES | RUN_RESTORE | RUN_FORCE | RUN_SILENT;
constexpr uint32_t kWithOptionV =
    RUN_DISCOVER | RUN_REPORT_UPDATE | RUN_ASSUME_YES | RUN_RESTORE | RUN_FORCE;
constexpr uint32_t kWithDiscover =
    RUN_REPORT_UPDATE | RUN_ASSUME_YES | RUN_RESTORE | RUN_FORCE | RUN_DISPLAY;
constexpr uint32_t kWithReportUpdate = RUN_DISCOVER | RUN_ASSUME_YES | RUN_RESTORE | RUN_DISPLAY;
// The masks the rules were first written with, as numbers. The display mask
// also held 0x400, a bit only ever given together with /v's.
static_assert(kWithSilentOrForce == 0x2108 && kWithAssumeYes == 0xC000188 &&
              kWithRestore == 0xC0000C8 && (kWithDisplay | 0x400) == 0xC4027C0 &&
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
    {RUN_OPTION_V, kWithOptionV, RunMode::Usage},
    {RUN_DISCOVER, kWithDiscover, RunMode::Discovery},
    {RUN_REPORT_UPDATE, kWithReportUpdate, RunMode::ReportUpdate},
}};

} // namespace

bool ParseArguments(const std::vector<std::string> &words, RunOptions &options,
                    UnreadWord *unread) {
  // Stores the reason only when the caller asked for it and always returns false, so each fault
  // ends the parse. The options may already hold bits and a path from earlier words.
  const auto fault = [unread](CommandLineFault why, const std::string &word) {
    if (unread != nullptr) {
      *unread = UnreadWord{why, word};
    }
    return false;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const OptionSpelling *option = FindOption(words[i]);
    if (option == nullptr) {
      return fault(CommandLineFault::unknown_word, words[i]);
    }
    // A help word ends the parse even after valid options, but an unknown word placed before it is
    // reported first.
    if (option->takes == Takes::Help) {
      return fault(CommandLineFault::help, words[i]);
    }
    if (option->takes == Takes::Argument) {
      // A cut path would name another file: too long counts as missing.
      if (i + 1 >= words.size()) {
        return fault(CommandLineFault::missing_argument, words[i]);
      }
      // A path of exactly 259 characters passes; one of 260 is refused.
      if (words[i + 1].size() > kReportPathMax) {
        return fault(CommandLineFault::argument_too_long, words[i]);
      }
      // Consumes the argument. With several argument-taking options, the last path is kept: "/d a
      // /u b" leaves b.
      options.report_path = words[++i];
    }
    options.bits |= option->bits;
  }
  return true;
}

// Returns, in typed order, the first word that sets each still-wanted bit. Each option's argument
// is skipped, so a path spelled like an option is not counted. For words {"/d", "-s", "-s"} and
// RUN_SILENT, it returns only the third word.
std::vector<std::string> WordsSetting(const std::vector<std::string> &words, uint32_t bits) {
  std::vector<std::string> found;
  uint32_t left = bits;
  for (std::size_t i = 0; i < words.size() && left != 0; ++i) {
    const OptionSpelling *option = FindOption(words[i]);
    if (option == nullptr) {
      continue;
    }
    if ((option->bits & left) != 0) {
      found.push_back(words[i]);
      // Clearing the found bits lists a repeated option once, and the scan stops when every wanted
      // bit has been found.
      left &= ~option->bits;
    }
    if (option->takes == Takes::Argument) {
      ++i;
    }
  }
  return found;
}

std::string ShownWord(const std::string &word) {
  // Cuts the word to kReportPathMax characters before ShownText, so quoted words in log lines stay
  // bounded.
  return ShownText(word.substr(0, kReportPathMax), std::string_view::npos, Tabs::escaped);
}

// For example, an unknown "-x" gives: The command line cannot be read: unknown option "-x". The
// too-long case quotes the option, not its argument.
std::string UnreadLogLine(const UnreadWord &unread) {
  std::string word = "\"";
  word += ShownWord(unread.word);
  word += '"';
  std::string why;
  switch (unread.fault) {
  case CommandLineFault::unknown_word:
    why = "unknown option " + word;
    break;
  case CommandLineFault::missing_argument:
    why = word + " needs an argument after it";
    break;
  case CommandLineFault::argument_too_long:
    why = "the argument after " + word + " is longer than " + std::to_string(kReportPathMax) +
          " characters";
    break;
  case CommandLineFault::none:
  case CommandLineFault::help:
    why = word;
    break;
  }
  return "The command line cannot be read: " + why + ".\n";
}

// Quotes each word separately and joins them with ", "; an empty list gives empty text.
std::string ClashLogLine(const std::vector<std::string> &option,
                         const std::vector<std::string> &others) {
  const auto listed = [](const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) {
      text += text.empty() ? "\"" : ", \"";
      text += ShownWord(word);
      text += '"';
    }
    return text;
  };
  return "The command line cannot be read: " + listed(option) + " cannot go with " +
         listed(others) + ".\n";
}

// The first rule whose `when` bit is set decides the mode, unless that rule's mode is Usage; then
// testing goes on. Flags that no rule decides run Upgrade. RUN_SILENT|RUN_FORCE passes both first
// rules and ends in Upgrade. RUN_SILENT|RUN_DISPLAY clashes at the first rule, giving {RUN_SILENT,
// RUN_DISPLAY}. RUN_DEBUG is in no mask.
RunMode ChooseMode(uint32_t flags, OptionClash *clash) {
  for (const ConflictRule &rule : kConflictRules) {
    if ((flags & rule.when) == 0) {
      continue;
    }
    if ((flags & rule.clash) != 0) {
      if (clash != nullptr) {
        *clash = OptionClash{flags & rule.when, flags & rule.clash};
      }
      return RunMode::Usage;
    }
    if (rule.runs != RunMode::Usage) {
      return rule.runs;
    }
  }
  return RunMode::Upgrade;
}

// Writes the banner and the option summary one line at a time through Output; only -c, -s, -f and
// -p are described.
void PrintUsage(Run &run) {
  Output(run.output, MSG_NOTICE,
         "Valtro Merro Korvane Online Firmware Upgrade Utility for Windows \r\n\n");
  Output(run.output, MSG_PLAIN, "USAGE: Quorlin [ -s [ -f ] ] [ -p ]\r\n");
  Output(run.output, MSG_PLAIN,
         "\t Interactively upgrade firmware, current firmware is saved. \r\n");
  Output(run.output, MSG_PLAIN, "\t -c  Display current configuration.\r\n");
  Output(run.output, MSG_PLAIN, "\t -s  Silently upgrade firmware.\r\n");
  Output(run.output, MSG_PLAIN, "\t -f  Force downgrade if system has newer firmware.\r\n");
  Output(run.output, MSG_PLAIN, "\t -p  Restore firmware image from previous upgrade.\r\n");
}
