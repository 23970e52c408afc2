// One run of the program as a value: its options and settings, the paths it works with,
// the package catalogue it reads, what it has decided so far and where its
// messages go. The shell makes one per run and hands it down; nothing below
// keeps a run of its own.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "output/events.h"
#include "output/happenings.h"
#include "output/output.h"
#include "run/run_flags.h"
#include "zorvi/client_key.h"
#include "zorvi/zorvi.h"

struct CatalogueTable; // catalogue/package_catalogue.h

// The settings (environment variables) the shell reads when the run starts,
// each once; an unset one is nullopt, a set but empty one is kept as it is.
struct RunSettings {
  std::optional<std::string> system_drive; // QUORLIN_SYSTEM_DRIVE (Linux only)
  std::optional<std::string> events_file;  // QUORLIN_EVENTS
  std::optional<std::string> package_key;  // QUORLIN_PACKAGE_KEY
  ClientKeySettings client_key;            // QUORLIN_CLIENT_KEY, QUORLIN_CLIENT_KEY_FILE
};

struct RunPaths {
  std::string system_folder;   // <drive>\mlwsystem
  std::string log_folder;      // <drive>\mlwsystem\log
  std::string log_path;        // <drive>\mlwsystem\log\Quorlin.log
  std::string backup_folder;   // <drive>\mlwsystem\nicfwbackup\ (with the separator)
  std::string lock_file;       // <drive>\mlwsystem\quorlin.lock
  std::string program_version; // four numbers joined by "."
};

struct Run {
  Run(const RunOptions &run_options, const RunPaths &run_paths, CatalogueTable &table,
      const RunSettings &run_settings = RunSettings{})
      : options(run_options), settings(run_settings), paths(run_paths), catalogue(table) {}
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

  const RunOptions options;
  const RunSettings settings;
  const RunPaths paths;
  CatalogueTable &catalogue;
  RunOutcome outcome;
  // The management library's binding, loaded when a mode first begins a
  // library session (a test may give a whole one before); kept while the run
  // lasts.
  std::optional<ZorviLibrary> library;
  // The names TakeBackupFileName gave in this run.
  std::set<std::string> backup_names;
  // Where the run's messages and other happenings go: the targets the shell
  // attached (console, log, events, progress line), or a test's.
  OutputTargets output;
  // The line that closed the mode, for the run's last event; none when the
  // mode printed none (see PrintSummary, run/event_facts.h).
  std::optional<std::string> summary;
  // How the mode ended, for the run's last event (see RunEnds, RunRefused).
  std::optional<events::Ending> ending;
};

// Any other happening of the run.
inline void Tell(Run &run, const Happening &happening) { run.output.Tell(happening); }
