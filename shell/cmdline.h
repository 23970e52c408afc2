// Command line: option spellings, conflict rules and the choice of mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run.h"
#include "run/run_flags.h"

enum class RunMode {
  Usage,
  Display,
  Discovery,
  ReportUpdate,
  Upgrade,
};

// Why the words could not be read.
enum class CommandLineFault {
  none,
  help,             // a help word: not a fault of the caller's
  unknown_word,     // a word that is no option
  missing_argument, // an option that needs an argument stands last
  argument_too_long // an argument longer than the report path holds
};

struct UnreadWord {
  CommandLineFault fault = CommandLineFault::none;
  std::string word; // the unknown word, or the option whose argument is at fault
};

// Parses the words after the program name into the options' bits and
// report path. Returns false when the usage text is due: help, an unknown
// word, an option missing its argument, or an argument too long for the
// report path; the options then hold what the words before it set, and
// `unread` (when given) says which word and why.
bool ParseArguments(const std::vector<std::string> &words, RunOptions &options,
                    UnreadWord *unread = nullptr);

// Applies the conflict rules in their order; Usage for a conflict, with
// `clash` (when given) then holding the rule's option bits and the bits set
// that it cannot go with.
struct OptionClash {
  uint32_t option = 0;
  uint32_t others = 0;
};
RunMode ChooseMode(uint32_t flags, OptionClash *clash = nullptr);

// The words of `words` that set any of `bits`, each bit's first word, in
// command line order (an option's argument is never taken for a word).
std::vector<std::string> WordsSetting(const std::vector<std::string> &words, uint32_t bits);

// The log line of a command line that cannot be read: the word at fault and
// why, or the options that cannot go together; texts with their control
// characters escaped and cut to the report path's length.
std::string UnreadLogLine(const UnreadWord &unread);
std::string ClashLogLine(const std::vector<std::string> &option,
                         const std::vector<std::string> &others);

// The same text as the log's, for a record: control characters escaped,
// cut to the report path's length.
std::string ShownWord(const std::string &word);

// Prints the usage text through Output.
void PrintUsage(Run &run);
