#include "shell/entry.h"

#include <cstdlib>
#include <exception>

#include "catalogue/package_catalogue.h"
#include "discovery/discovery.h"
#include "inventory/show_configuration.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "runstate/events.h"
#include "runstate/output.h"
#include "runstate/run.h"
#include "shell/cmdline.h"
#include "upgrade/upgrade_run.h"

namespace {

constexpr const char *kProductName =
    "Valtro Merro Korvane Online Firmware Upgrade Utility for Windows";
constexpr const char *kLegalNotice = "Copyright (C) 2026 Valtro. All rights reserved.";
const std::string kRule(76, '-');

// Where the run keeps its log and backups, and the program's version.
RunPaths MakeRunPaths() {
  const std::string drive = platform::SystemDrive();
  const std::string sep(1, platform::PathSeparator());
  const std::string system_folder = drive + sep + "mlwsystem";
  RunPaths paths;
  paths.log_path = system_folder + sep + "log" + sep + "Quorlin.log";
  paths.backup_folder = system_folder + sep + "nicfwbackup" + sep;
  paths.program_version = GetProgramVersion();
  return paths;
}

// Creates mlwsystem, its log folder and the backup folder; only the backup
// folder's failure counts. Returns false after printing the error.
bool PrepareFolders(const RunPaths &paths) {
  const std::string sep(1, platform::PathSeparator());
  const std::string system_folder = platform::SystemDrive() + sep + "mlwsystem";
  platform::MakeDirectory(system_folder);
  platform::MakeDirectory(system_folder + sep + "log");
  int error = platform::MakeDirectory(system_folder + sep + "nicfwbackup");
  if (error != 0 && !platform::IsAlreadyExistsError(error)) {
    Output(MSG_PLAIN, "Error:%d trying to create directory %s.\r\n", error,
           paths.backup_folder.c_str());
    return false;
  }
  return true;
}

void PrintBanner(const Run &run) {
  Output(MSG_NOTICE, "%s", kRule.c_str());
  Output(MSG_NOTICE, "\n%s (%s)\n", kProductName, run.paths.program_version.c_str());
  Output(MSG_NOTICE, "%s\n", kLegalNotice);
  Output(MSG_NOTICE, "%s\n\n", kRule.c_str());
}

const char *ModeName(RunMode mode) {
  switch (mode) {
  case RunMode::Usage:
    return "usage";
  case RunMode::Display:
    return "display";
  case RunMode::Discovery:
    return "discovery";
  case RunMode::ReportUpdate:
    return "report_update";
  case RunMode::Upgrade:
    return "upgrade";
  }
  return "usage";
}

// Opens the events file the setting names, if any. False after printing
// the error: the run ends there, before any mode runs.
bool OpenEvents(events::EventWriter &writer) {
  const char *path = std::getenv(events::kEventsSetting);
  if (path == nullptr || *path == '\0') {
    return true;
  }
  unsigned long error = 0;
  if (!events::OpenEventsFile(path, writer, error)) {
    Output(MSG_ERROR, "Cannot open the events file %s (error %lu).\n", path, error);
    return false;
  }
  return true;
}

int RunChosenMode(Run &run, RunMode mode) {
  switch (mode) {
  case RunMode::Usage:
    PrintUsage();
    return 0;
  case RunMode::Display:
    return ShowConfiguration(run);
  case RunMode::Discovery:
    return RunDiscovery(run);
  case RunMode::ReportUpdate:
    return ReadDiscoveryReport(run);
  case RunMode::Upgrade:
    return Do_Upgrade(run);
  }
  return 0;
}

// The chosen mode; an exception it lets out ends it with the error line.
int RunGuarded(Run &run, RunMode mode) {
  try {
    return RunChosenMode(run, mode);
  } catch (const std::exception &error) {
    Output(MSG_ERROR,
           "An unexpected error has occurred.  Firmware update will not be completed. %s\n",
           error.what());
  } catch (...) {
    Output(MSG_ERROR,
           "An unexpected error has occurred.  Firmware update will not be completed.\n");
  }
  return 0;
}

} // namespace

int QuorlinMain(const std::vector<std::string> &words) { return QuorlinMain(words, {}); }

int QuorlinMain(const std::vector<std::string> &words,
                std::span<MessageListener *const> listeners) {
  const double started = platform::MonotonicSeconds();
  RunOptions options;
  const bool parsed = ParseArguments(words, options);
  CatalogueTable catalogue;
  Run run(options, MakeRunPaths(), catalogue);
  for (MessageListener *listener : listeners) {
    run.messages.AddListener(*listener);
  }
  ActiveMessages active(run.messages);
  if (!parsed) {
    PrintUsage();
    return 0;
  }
  if (!PrepareFolders(run.paths)) {
    return 0;
  }
  log_enable();
  // Help and usage errors leave no events; a conflict of options is one.
  const RunMode mode = ChooseMode(run.options.bits);
  if (mode != RunMode::Usage && !OpenEvents(run.events)) {
    return 0;
  }
  PrintBanner(run);
  run.events.RunStart(run.paths.program_version, ModeName(mode), words, platform::ProcessId());
  const int exit_code = RunGuarded(run, mode);
  run.events.RunEnd(exit_code, run.summary, platform::MonotonicSeconds() - started);
  return exit_code;
}
