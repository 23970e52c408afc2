// The run's record for machines: one JSON object a line (JSON Lines), appended
// to the file the QUORLIN_EVENTS setting names. Every line carries "v" (2),
// "time" (UTC, RFC 3339 with milliseconds), "run" (the id all lines of one run
// share) and "event"; docs/events.schema.json describes each kind. Nothing of
// it reaches the console or the log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace events {

// The setting that names the events file; unset or empty: no events.
constexpr const char *kEventsSetting = "QUORLIN_EVENTS";

// What was decided for one component of one adapter.
enum class Decision {
  selected,       // the package's image will be written
  declined,       // the operator answered no
  same,           // the installed version is the package's
  older,          // the package's version is older than the installed one
  not_in_package, // the package has no image of it for this adapter
  refused,        // it cannot be written (no image file, a bad MAC, a protected part ...)
  available,      // a check only run: the package's version is newer, nothing is written
};

// How a flash tool's run ended.
enum class ToolClass {
  ok,          // exit code 0 or 95
  warning,     // exit code 35: the image was the same or older
  failed,      // any other exit code
  not_started, // the tool could not be started
  killed,      // a signal ended it (Linux)
};

// How a run ended: one word for each distinct ending of the exit code table.
enum class Outcome {
  written,                // every write or restore succeeded (2)
  no_backups,             // -p found no backup at all (2)
  errors,                 // completed with errors; -c shown with errors (0)
  nothing_selected,       // nothing was chosen to write (3)
  quit,                   // the operator answered q (3)
  nothing_to_compare,     // /n compared nothing (3)
  recommended,            // /n: an update is recommended (4)
  up_to_date,             // /n: the package has the installed versions (5)
  installed_newer,        // /n: the installed versions are newer (6)
  shown,                  // -c (1)
  reported,               // /d: the report was written (1)
  report_not_written,     // /d (0)
  report_without_devices, // /u: the report lists no device (3)
  no_adapters,            // no supported adapter (3)
  unexpected_error,       // an exception ended the mode (0)
  refused,                // ended before any write, for a Cause
};

// Why a run was refused.
enum class Cause {
  not_administrator,
  another_writer,
  lock_not_made,
  package_signature, // detail: the signature case
  client_key,
  library_missing,
  library_too_old,
  library_operation_missing,
  library_init,
  catalogue, // detail: the catalogue's error number
  report_unreadable,
  backup_folder,
  usage, // detail: the word or the options at fault
};

// What run.end tells of the ending; `cause` only with `refused`.
struct Ending {
  Outcome outcome = Outcome::unexpected_error;
  std::optional<Cause> cause;
  std::optional<std::string> detail;
};

const char *DecisionName(Decision decision);
const char *ToolClassName(ToolClass tool_class);
const char *OutcomeName(Outcome outcome);
const char *CauseName(Cause cause);

// Whether a tool that ended so may have written something: ok and warning.
bool MayHaveWritten(ToolClass tool_class);

// The class of a tool run: `started` false when it could not be started;
// `signal` the signal that ended it, 0 when it exited.
ToolClass ClassifyTool(bool started, int exit_code, int signal);

// "2026-12-14T04:50:05.123Z" for milliseconds since 1970 UTC.
std::string FormatUtcTime(int64_t utc_milliseconds);

// A fresh run id: 32 hexadecimal digits from the system's random source
// (the time and the process id when it gives none).
std::string NewRunId();

// A component's version as text; nullopt where none is known.
using Version = std::optional<std::string>;

struct InstalledVersion {
  std::string component;
  Version version;
};

// What the inventory found of one adapter.
struct AdapterFacts {
  std::string mac;
  std::string model;
  uint16_t vendor_id = 0;
  uint16_t device_id = 0;
  uint16_t subsystem_vendor_id = 0;
  uint16_t subsystem_device_id = 0;
  int family = 0;
  std::vector<InstalledVersion> installed;
};

// One run of a flash tool.
struct ToolRun {
  std::string mac;
  std::string component;
  std::vector<std::string> words; // the command line's words, the tool first
  std::string backup;             // empty when the run takes no backup
};

class EventWriter {
public:
  // Takes one whole line, its line feed included; false when it was not written.
  using Sink = std::function<bool(const std::string &line)>;
  // Milliseconds since 1970 UTC.
  using Clock = std::function<int64_t()>;

  // Off: every event is dropped.
  EventWriter() = default;
  EventWriter(std::string run_id, Sink sink, Clock clock);

  bool on() const { return static_cast<bool>(sink_); }
  const std::string &run_id() const { return run_id_; }

  // `mode` as the shell names it ("display", "discovery", "report_update",
  // "upgrade", "usage"); `options` the command line's words as given;
  // `host` the computer's name.
  void RunStart(const std::string &program_version, const std::string &mode,
                const std::vector<std::string> &options, unsigned long process_id,
                const std::string &host);
  // The catalogue as first read: its path, the SHA-256 of the bytes read
  // (lower-case hex) and whether their signature was verified.
  void Package(const std::string &path, const std::string &sha256, bool signature);
  void Adapter(const AdapterFacts &adapter);
  void DecisionMade(const std::string &mac, const std::string &component, const Version &installed,
                    const Version &package, Decision decision, const std::string &reason);
  void ToolStart(const ToolRun &run);
  // `exit_code` as the run counts it (1 for a tool that could not start).
  void ToolEnd(const ToolRun &run, int exit_code, ToolClass tool_class, double seconds);
  void Verify(const std::string &mac, const std::string &component, const Version &expected,
              const Version &read_back, bool ok);
  // /d: the report written and the number of devices in it.
  void DiscoveryReport(const std::string &path, unsigned devices);
  // /u: the report read, its devices and the items read from them.
  void UpdateReport(const std::string &path, unsigned devices, unsigned items);
  // Always the run's last line; `summary` the summary line's text, nullopt
  // when the mode prints none. Tells whether a restart is due (a tool run
  // that may have written). Closes the writer.
  void RunEnd(int exit_code, const std::optional<std::string> &summary, const Ending &ending,
              double seconds);

  // Lets go of the file; later events are dropped.
  void Close();

private:
  void WriteLine(const std::string &text);

  std::string run_id_;
  Sink sink_;
  Clock clock_;
  bool restart_required_ = false;
};

// Lower-case hexadecimal of bytes.
std::string HexText(const unsigned char *bytes, std::size_t size);

// A writer appending to `path` with a fresh run id and the system's clock.
// False, with the system's error number, when the file cannot be opened.
bool OpenEventsFile(const std::string &path, EventWriter &writer, unsigned long &error);

} // namespace events
