// What happens in a run, each as a small value: a message, the run's start
// and end, what the catalogue, the inventory and the selection found, a
// flash tool's start, ticks and end, a read-back, a report. The code that
// makes them names no target; each target attached to the run's output
// (console, log, events, progress line) takes the ones it cares about and
// formats them its own way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "output/events.h"

// Message classes, kept with each message for its targets: what the
// message tells, never how it looks.
enum : uint16_t {
  MSG_PLAIN,
  MSG_SUCCESS,
  MSG_ERROR,
  MSG_NOTICE,
};

// Where a message is meant to go.
enum class MessageChannel {
  console_and_log, // Output
  log_only,        // log_write
  debug,           // debug_write: standard error with -debug, never logged
  console_only,    // console_write: shown, never logged
};

struct Message {
  uint16_t message_class;
  MessageChannel channel;
  std::string_view text;
  // False when the log's file could not be opened for it: then neither the
  // console nor the log shows it.
  bool admitted = true;
};

struct RunStarted {
  std::string program_version;
  std::string mode; // "display", "discovery", "report_update", "upgrade", "usage"
  std::vector<std::string> options;
  unsigned long process_id = 0;
  std::string host;
};

// The catalogue as first read: its path, the bytes read (before they are
// parsed) and whether their signature was verified.
struct PackageRead {
  std::string_view path;
  std::string_view bytes;
  bool signature = false;
};

struct AdapterFound {
  events::AdapterFacts facts;
};

struct DecisionMade {
  std::string mac;
  std::string component;
  events::Version installed;
  events::Version package;
  events::Decision decision = events::Decision::refused;
  std::string reason;
};

// A flash tool about to run, its command line already logged: everything
// logged so far is in the file before the tool appends to it.
struct ToolStarted {
  const events::ToolRun &tool;
  // The name its progress line shows ("PXE", "2.5G setting", "Restore").
  std::string_view shown_name;
};

// Each whole second a tool runs, while an attached target takes ticks.
struct ToolTicked {
  unsigned seconds;
};

struct ToolEnded {
  const events::ToolRun &tool;
  int exit_code; // as the run counts it (1 for a tool that could not start)
  events::ToolClass tool_class;
  double seconds;
};

struct ReadBack {
  std::string mac;
  std::string component;
  events::Version expected;
  events::Version read_back;
  bool ok = false;
};

// /d: the report written and the number of devices in it.
struct DiscoveryReportWritten {
  std::string path;
  unsigned devices = 0;
};

// /u: the report read, its devices and the items read from them.
struct UpdateReportRead {
  std::string path;
  unsigned devices = 0;
  unsigned items = 0;
};

// The run's last happening: its exit code, the summary line's text (none
// when the mode printed none) and how it ended.
struct RunEnded {
  int exit_code;
  const std::optional<std::string> &summary;
  const events::Ending &ending;
  double seconds;
};

using Happening = std::variant<Message, RunStarted, PackageRead, AdapterFound, DecisionMade,
                               ToolStarted, ToolTicked, ToolEnded, ReadBack, DiscoveryReportWritten,
                               UpdateReportRead, RunEnded>;

// One place happenings go: the console, the log, the events file, the
// progress line, or a test's recorder.
class OutputTarget {
public:
  virtual ~OutputTarget() = default;
  // Asked before any target takes `message`; false holds it back from the
  // console and the log (see Message::admitted).
  virtual bool Admit(const Message &message) {
    static_cast<void>(message);
    return true;
  }
  virtual void Take(const Happening &happening) = 0;
  // Whether the target takes a tool's ticks: without such a target a tool
  // is awaited in one blocking wait.
  virtual bool TakesTicks() const { return false; }
};
