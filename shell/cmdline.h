// Command line: option spellings, conflict rules and the choice of mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class RunMode {
  Usage,
  Display,
  Discovery,
  ReportUpdate,
  Upgrade,
};

// Parses the words after the program name into flags and the report path.
// Returns false when the usage text is due: help, an unknown word, an option
// missing its argument, or an argument too long for the report path.
bool ParseArguments(const std::vector<std::string> &words, uint32_t &flags,
                    std::string &report_path);

// Applies the conflict rules in their order; Usage for a conflict.
RunMode ChooseMode(uint32_t flags);

// Prints the usage text through Output.
void PrintUsage();
