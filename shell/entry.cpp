#include "shell/entry.h"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/package_catalogue.h"
#include "discovery/discovery.h"
#include "inventory/show_configuration.h"
#include "output/events.h"
#include "output/events_target.h"
#include "output/output.h"
#include "output/progress.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/system.h"
#include "run/event_facts.h"
#include "run/run.h"
#include "shell/cmdline.h"
#include "upgrade/upgrade_run.h"
#include "zorvi/client_key.h"

namespace {

constexpr const char *kProductName =
    "Valtro Merro Korvane Online Firmware Upgrade Utility for Windows";
constexpr const char *kLegalNotice = "Copyright (C) 2026 Valtro. All rights reserved.";
const std::string kRule(76, '-');

// A setting's value as the environment holds it now; nullopt when unset.
std::optional<std::string> Setting(const char *name) {
  const char *value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

RunSettings ReadSettings() {
  RunSettings settings;
  settings.system_drive = Setting("QUORLIN_SYSTEM_DRIVE");
  settings.events_file = Setting(events::kEventsSetting);
  settings.package_key = Setting("QUORLIN_PACKAGE_KEY");
  settings.client_key.key = Setting(kClientKeySetting);
  settings.client_key.file = Setting(kClientKeyFileSetting);
  return settings;
}

// Where the run keeps its log, backups and writer lock, and the program's
// version.
RunPaths MakeRunPaths(const RunSettings &settings) {
  const std::string drive =
      platform::SystemDrive(settings.system_drive ? settings.system_drive->c_str() : nullptr);
  const std::string sep(1, platform::PathSeparator());
  RunPaths paths;
  paths.system_folder = drive + sep + "mlwsystem";
  paths.log_folder = paths.system_folder + sep + "log";
  paths.log_path = paths.log_folder + sep + "Quorlin.log";
  paths.backup_folder = paths.system_folder + sep + "nicfwbackup" + sep;
  paths.lock_file = paths.system_folder + sep + "quorlin.lock";
  paths.program_version = GetProgramVersion();
  return paths;
}

// Creates mlwsystem, its log folder and the backup folder; only the backup
// folder's failure counts. Returns false after printing the error.
bool PrepareFolders(Run &run) {
  const RunPaths &paths = run.paths;
  platform::MakeDirectory(paths.system_folder);
  platform::MakeDirectory(paths.log_folder);
  // The backup folder's name ends with its separator.
  const std::string backup_folder = paths.backup_folder.substr(0, paths.backup_folder.size() - 1);
  int error = platform::MakeDirectory(backup_folder);
  if (error != 0 && !platform::IsAlreadyExistsError(error)) {
    Output(run.output, MSG_PLAIN, "Error:%d trying to create directory %s.\r\n", error,
           paths.backup_folder.c_str());
    return false;
  }
  return true;
}

void PrintBanner(Run &run) {
  Output(run.output, MSG_NOTICE, "%s", kRule.c_str());
  Output(run.output, MSG_NOTICE, "\n%s (%s)\n", kProductName, run.paths.program_version.c_str());
  Output(run.output, MSG_NOTICE, "%s\n", kLegalNotice);
  Output(run.output, MSG_NOTICE, "%s\n\n", kRule.c_str());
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

// Opens the events file the setting names, if any, into `writer`. False
// after printing the error (unless `quiet`): the run ends there, before any
// mode runs.
bool OpenEventsWriter(Run &run, events::EventWriter &writer, bool quiet) {
  if (!run.settings.events_file || run.settings.events_file->empty()) {
    return true;
  }
  const char *path = run.settings.events_file->c_str();
  unsigned long error = 0;
  if (!events::OpenEventsFile(path, writer, error)) {
    if (!quiet) {
      Output(run.output, MSG_ERROR, "Cannot open the events file %s (error %lu).\n", path, error);
    }
    return false;
  }
  return true;
}

void StartEvents(Run &run, RunMode mode, const std::vector<std::string> &words) {
  Tell(run, RunStarted{run.paths.program_version, ModeName(mode), words, platform::ProcessId(),
                       platform::ComputerName()});
}

// Words joined by blanks, as a record's detail.
std::string Joined(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &word : words) {
    if (!text.empty()) {
      text += ' ';
    }
    text += ShownWord(word);
  }
  return text;
}

// The run's targets, attached once to its output from the settings: the log
// first (a message its file cannot be opened for is shown nowhere), then the
// console, the events file once it is open, the progress line when a
// console shows it.
struct RunTargets {
  explicit RunTargets(Run &run)
      : log(run.output, run.paths.log_path),
        console(run.options.Has(RUN_SILENT), run.options.Has(RUN_DEBUG)), events_file(writer) {
    run.output.Attach(log);
    run.output.Attach(console);
    if (ProgressWanted(run.options.Has(RUN_SILENT), platform::StdoutIsConsole())) {
      run.output.Attach(progress);
    }
  }
  // Attaches the events file the setting names, if any. False after
  // printing the error (unless `quiet`).
  bool OpenEvents(Run &run, bool quiet) {
    if (!OpenEventsWriter(run, writer, quiet)) {
      return false;
    }
    if (writer.on()) {
      run.output.Attach(events_file);
    }
    return true;
  }

  LogTarget log;
  ConsoleTarget console;
  events::EventWriter writer;
  EventsTarget events_file;
  ProgressTarget progress;
};

// A command line that cannot be read leaves one log line when the log's
// folder is there already (it is never made for this), and its record.
void RecordUnreadable(Run &run, RunTargets &targets, const std::vector<std::string> &words,
                      const UnreadWord &unread) {
  if (platform::PathExists(run.paths.log_folder)) {
    targets.log.Enable();
    log_write(run.output, "%s", UnreadLogLine(unread).c_str());
    targets.log.Disable();
  }
  if (targets.OpenEvents(run, true)) {
    StartEvents(run, RunMode::Usage, words);
    RunRefused(run, events::Cause::usage, ShownWord(unread.word));
  }
}

// A clash of options: its log line, then the usage text.
void RefuseClash(Run &run, const std::vector<std::string> &words, const OptionClash &clash) {
  const std::vector<std::string> option = WordsSetting(words, clash.option);
  const std::vector<std::string> others = WordsSetting(words, clash.others);
  log_write(run.output, "%s", ClashLogLine(option, others).c_str());
  PrintUsage(run);
  std::vector<std::string> all = option;
  all.insert(all.end(), others.begin(), others.end());
  RunRefused(run, events::Cause::usage, Joined(all));
}

// The outcome of a mode that found no adapter, or nothing to write, because
// the catalogue could not be read is that refusal.
void NameCatalogueRefusal(Run &run) {
  const bool unread_catalogue = !run.catalogue.loaded && run.catalogue.load_error != 0;
  if (unread_catalogue && run.ending &&
      (run.ending->outcome == events::Outcome::no_adapters ||
       run.ending->outcome == events::Outcome::nothing_selected)) {
    RunRefused(run, events::Cause::catalogue, std::to_string(run.catalogue.load_error));
  }
}

int RunChosenMode(Run &run, RunMode mode) {
  switch (mode) {
  case RunMode::Usage:
    PrintUsage(run);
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
    Output(run.output, MSG_ERROR,
           "An unexpected error has occurred.  Firmware update will not be completed. %s\n",
           error.what());
  } catch (...) {
    Output(run.output, MSG_ERROR,
           "An unexpected error has occurred.  Firmware update will not be completed.\n");
  }
  RunEnds(run, events::Outcome::unexpected_error);
  return 0;
}

} // namespace

int QuorlinMain(const std::vector<std::string> &words) { return QuorlinMain(words, {}); }

int QuorlinMain(const std::vector<std::string> &words, std::span<OutputTarget *const> added) {
  const double started = platform::MonotonicSeconds();
  RunOptions options;
  UnreadWord unread;
  const bool parsed = ParseArguments(words, options, &unread);
  CatalogueTable catalogue;
  const RunSettings settings = ReadSettings();
  Run run(options, MakeRunPaths(settings), catalogue, settings);
  RunTargets targets(run);
  for (OutputTarget *target : added) {
    run.output.Attach(*target);
  }
  const auto end_events = [&run, started](int exit_code) {
    if (run.ending) {
      Tell(run,
           RunEnded{exit_code, run.summary, *run.ending, platform::MonotonicSeconds() - started});
    }
    return exit_code;
  };
  if (!parsed) {
    PrintUsage(run);
    // Help leaves nothing behind; a command line that cannot be read does.
    if (unread.fault != CommandLineFault::help) {
      RecordUnreadable(run, targets, words, unread);
    }
    return end_events(0);
  }
  OptionClash clash;
  const RunMode mode = ChooseMode(run.options.bits, &clash);
  if (!PrepareFolders(run)) {
    // Its record, if the events file can be had: the console stays as it was.
    if (targets.OpenEvents(run, true)) {
      StartEvents(run, mode, words);
      RunRefused(run, events::Cause::backup_folder);
    }
    return end_events(0);
  }
  targets.log.Enable();
  // A clash of options is refused after the banner; an events file that
  // cannot be opened changes nothing of its console.
  if (!targets.OpenEvents(run, mode == RunMode::Usage) && mode != RunMode::Usage) {
    return 0;
  }
  PrintBanner(run);
  StartEvents(run, mode, words);
  int exit_code = 0;
  if (mode == RunMode::Usage) {
    RefuseClash(run, words, clash);
  } else {
    exit_code = RunGuarded(run, mode);
  }
  NameCatalogueRefusal(run);
  if (!run.ending) {
    // Every mode names its ending; none named is a fault of the program's.
    RunEnds(run, events::Outcome::unexpected_error);
  }
  return end_events(exit_code);
}
