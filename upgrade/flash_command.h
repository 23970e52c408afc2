// Command lines of the flash tools, their runs and what their exit codes
// mean for the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "adapters/adapter_table.h"
#include "adapters/upgrade_selection.h"
#include "output/events.h"
#include "run/run.h"
#include "upgrade/components.h"

// The words of the command that writes `code` (a component, or one of the
// two configuration codes) with the backup taken to `backup_path`.
std::vector<std::string> FlashCommandWords(const Run &run, const NicEntry &entry,
                                           const UpgradeSelection &selection,
                                           const std::string &backup_path, FwComponent code);

// The image path of `component` as the flash tool of `entry` is given it.
std::string FlashImagePath(const Component &component, const NicEntry &entry,
                           const UpgradeSelection &selection);

// The command line: the words joined by blanks, each quoted where it holds a
// blank, a tab or a double quote; the silent log redirection and the gen2
// setting end with a blank.
std::string BuildFlashCommand(const Run &run, const NicEntry &entry,
                              const UpgradeSelection &selection, const std::string &backup_path,
                              FwComponent code);

// Whether the command line that writes `code` ends with a blank.
bool FlashCommandTrailingBlank(const Run &run, FwComponent code);

// The words joined into a line as the tools read it back.
std::string JoinCommandLine(const std::vector<std::string> &words, bool trailing_blank);

// Logs the command line of `tool` (its words joined, with a trailing blank
// when asked) and runs it; 1 (and RUN_ERRORS) when the tool cannot be
// started. The run hears of the tool's start (its progress line named
// `shown_name`), of each second it runs and of its end.
int RunFlashTool(Run &run, const events::ToolRun &tool, bool trailing_blank,
                 std::string_view shown_name);

// Runs the command that writes `code` (a component or a configuration code)
// to the adapter of `entry`, with the backup taken to `backup_path` (empty
// for a configuration), through RunFlashTool, and records the outcome in the
// run's outcome (and its failure in the log); returns the exit code.
int RunFlashToolAndRecord(Run &run, const NicEntry &entry, const UpgradeSelection &selection,
                          const std::string &backup_path, FwComponent code);

// True for a MAC text that may go into a command line: 12 hexadecimal
// digits.
bool IsCommandLineMac(const char *mac);
