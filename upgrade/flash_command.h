// Command lines of the flash tools, their runs and what their exit codes
// mean for the run.
#pragma once

#include <string>
#include <vector>

#include "runstate/adapter_table.h"
#include "runstate/run.h"
#include "runstate/upgrade_selection.h"

// The words of the command that writes `code` (a component, or one of the
// two configuration codes) with the backup taken to `backup_path`.
std::vector<std::string> FlashCommandWords(const Run &run, const NicEntry &entry,
                                           const UpgradeSelection &selection,
                                           const std::string &backup_path, FwComponent code);

// The command line: the words joined by blanks, each quoted where it holds a
// blank, a tab or a double quote; the silent log redirection and the gen2
// setting end with a blank.
std::string BuildFlashCommand(const Run &run, const NicEntry &entry,
                              const UpgradeSelection &selection, const std::string &backup_path,
                              FwComponent code);

// The words joined into a line as the tools read it back.
std::string JoinCommandLine(const std::vector<std::string> &words, bool trailing_blank);

// Logs the line and runs it; 1 (and RUN_ERRORS) when the tool cannot be
// started.
int RunFlashTool(RunOutcome &outcome, const std::string &command_line);

// Runs the line through RunFlashTool and records the outcome for the
// adapter of `entry` in the run's outcome (and its failure in the log);
// returns the exit code.
int RunFlashToolAndRecord(RunOutcome &outcome, const NicEntry &entry,
                          const std::string &command_line);

// True for a MAC text that may go into a command line: 12 hexadecimal
// digits.
bool IsCommandLineMac(const char *mac);
