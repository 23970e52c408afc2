// Command line: option spellings, conflict rules and the choice of mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runstate/run_flags.h"

enum class RunMode {
  Usage,
  Display,
  Discovery,
  ReportUpdate,
  Upgrade,
};

// Parses the words after the program name into the options' bits and
// report path. Returns false when the usage text is due: help, an unknown
// word, an option missing its argument, or an argument too long for the
// report path; the options then hold what the words before it set.
bool ParseArguments(const std::vector<std::string> &words, RunOptions &options);

// Applies the conflict rules in their order; Usage for a conflict.
RunMode ChooseMode(uint32_t flags);

// Prints the usage text through Output.
void PrintUsage();
