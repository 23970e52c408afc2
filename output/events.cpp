/*
 * Builds the events file's lines. Each EventWriter method returns at once when on() is false.
 * Otherwise it starts an object with Head's common keys, adds its own keys in insertion order, and
 * passes the compact dump to the sink. A failing sink, or RunEnd, calls Close, which clears sink
 * and clock, so every later event is dropped. restart_required_ is gathered in ToolEnd even when
 * off and is reported only by RunEnd. Helpers name the enums, classify tool exits, format UTC
 * times and make run ids.
 */
#include "output/events.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/append_file.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace events {

namespace {

// Keys in the order they are written: the common four first.
using Json = nlohmann::ordered_json;

// An absent version becomes JSON null, so the key is written either way.
Json OrNull(const Version &version) { return version ? Json(*version) : Json(nullptr); }

// Seconds to the millisecond: the clocks say no more.
double Rounded(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// Days since 1970-01-01 to a civil date (H. Hinnant's algorithm, proleptic
// Gregorian calendar).
void CivilFromDays(int64_t days, int64_t &year, unsigned &month, unsigned &day) {
  // Worked example: day 0 becomes 719468, era 4, day of era 135080, year of era 369 and day of
  // year 306. Month index 10 gives day 1 and month 1, and the year is 369 + 1600 + 1, so
  // 1970-01-01.
  days += 719468;
  // Before 0000-03-01, days is negative; subtracting 146096 makes the truncating division round
  // down, so the day of era stays in 0 to 146096.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned month_index = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * month_index + 2) / 5 + 1;
  // The month index counts from March, so indexes 10 and 11 are January and February. Their year
  // is the next one, hence the +1 below.
  month = month_index < 10 ? month_index + 3 : month_index - 9;
  year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

Json ToolFields(const ToolRun &run) {
  Json fields = Json::object();
  fields["mac"] = run.mac;
  fields["component"] = run.component;
  fields["words"] = run.words;
  // An empty backup path is written as null rather than as an empty string.
  fields["backup"] = run.backup.empty() ? Json(nullptr) : Json(run.backup);
  return fields;
}

struct OutcomeWord {
  Outcome outcome;
  const char *word;
};

// Looked up by a linear scan. A value not listed falls back to "unexpected_error" here and to
// "usage" in CauseName.
constexpr OutcomeWord kOutcomeWords[] = {
    {Outcome::written, "written"},
    {Outcome::no_backups, "no_backups"},
    {Outcome::errors, "errors"},
    {Outcome::nothing_selected, "nothing_selected"},
    {Outcome::quit, "quit"},
    {Outcome::nothing_to_compare, "nothing_to_compare"},
    {Outcome::recommended, "recommended"},
    {Outcome::up_to_date, "up_to_date"},
    {Outcome::installed_newer, "installed_newer"},
    {Outcome::shown, "shown"},
    {Outcome::reported, "reported"},
    {Outcome::report_not_written, "report_not_written"},
    {Outcome::report_without_devices, "report_without_devices"},
    {Outcome::no_adapters, "no_adapters"},
    {Outcome::unexpected_error, "unexpected_error"},
    {Outcome::refused, "refused"},
};

struct CauseWord {
  Cause cause;
  const char *word;
};

constexpr CauseWord kCauseWords[] = {
    {Cause::not_administrator, "not_administrator"},
    {Cause::another_writer, "another_writer"},
    {Cause::lock_not_made, "lock_not_made"},
    {Cause::package_signature, "package_signature"},
    {Cause::client_key, "client_key"},
    {Cause::library_missing, "library_missing"},
    {Cause::library_too_old, "library_too_old"},
    {Cause::library_operation_missing, "library_operation_missing"},
    {Cause::library_init, "library_init"},
    {Cause::catalogue, "catalogue"},
    {Cause::report_unreadable, "report_unreadable"},
    {Cause::backup_folder, "backup_folder"},
    {Cause::usage, "usage"},
};

} // namespace

// Two digits a byte, high nibble first: {0xAB, 0x01} gives "ab01".
std::string HexText(const unsigned char *bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

const char *OutcomeName(Outcome outcome) {
  for (const OutcomeWord &row : kOutcomeWords) {
    if (row.outcome == outcome) {
      return row.word;
    }
  }
  return "unexpected_error";
}

const char *CauseName(Cause cause) {
  for (const CauseWord &row : kCauseWords) {
    if (row.cause == cause) {
      return row.word;
    }
  }
  return "usage";
}

bool MayHaveWritten(ToolClass tool_class) {
  return tool_class == ToolClass::ok || tool_class == ToolClass::warning;
}

// The trailing return answers a value outside the enumerators, which the switch does not cover.
const char *DecisionName(Decision decision) {
  switch (decision) {
  case Decision::selected:
    return "selected";
  case Decision::declined:
    return "declined";
  case Decision::same:
    return "same";
  case Decision::older:
    return "older";
  case Decision::not_in_package:
    return "not_in_package";
  case Decision::refused:
    return "refused";
  case Decision::available:
    return "available";
  }
  return "refused";
}

const char *ToolClassName(ToolClass tool_class) {
  switch (tool_class) {
  case ToolClass::ok:
    return "ok";
  case ToolClass::warning:
    return "warning";
  case ToolClass::failed:
    return "failed";
  case ToolClass::not_started:
    return "not_started";
  case ToolClass::killed:
    return "killed";
  }
  return "failed";
}

// Order matters: a tool never started is not_started whatever its codes, and a signal wins over
// the exit code. Exit 95 is ok, 35 is warning, and 1 is failed.
ToolClass ClassifyTool(bool started, int exit_code, int signal) {
  if (!started) {
    return ToolClass::not_started;
  }
  if (signal != 0) {
    return ToolClass::killed;
  }
  if (exit_code == 0 || exit_code == 95) {
    return ToolClass::ok;
  }
  if (exit_code == 35) {
    return ToolClass::warning;
  }
  return ToolClass::failed;
}

std::string FormatUtcTime(int64_t utc_milliseconds) {
  // Division truncates toward zero. For -1 ms, millis is -1, so it becomes 999 with seconds -1.
  // Then in_day -1 becomes 86399 with days -1, giving 1969-12-31T23:59:59.999Z.
  int64_t seconds = utc_milliseconds / 1000;
  int64_t millis = utc_milliseconds % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  int64_t days = seconds / 86400;
  int64_t in_day = seconds % 86400;
  if (in_day < 0) {
    in_day += 86400;
    days -= 1;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char text[40];
  // %04 pads years below 1000, and a year beyond 9999 simply widens the text; 40 bytes hold any
  // int64 year.
  std::snprintf(text, sizeof text, "%04" PRId64 "-%02u-%02uT%02u:%02u:%02u.%03uZ", year, month, day,
                static_cast<unsigned>(in_day / 3600), static_cast<unsigned>(in_day / 60 % 60),
                static_cast<unsigned>(in_day % 60), static_cast<unsigned>(millis));
  return text;
}

std::string NewRunId() {
  unsigned char bytes[16];
  if (platform::RandomBytes(bytes, sizeof bytes)) {
    return HexText(bytes, sizeof bytes);
  }
  // Fallback id: the milliseconds fill bytes 0 to 7 and the process id bytes 8 to 15, most
  // significant byte first, so the id is still 32 digits.
  const auto now = static_cast<uint64_t>(platform::UtcMilliseconds());
  const auto pid = static_cast<uint64_t>(platform::ProcessId());
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<unsigned char>(now >> (56 - 8 * i));
    bytes[8 + i] = static_cast<unsigned char>(pid >> (56 - 8 * i));
  }
  return HexText(bytes, sizeof bytes);
}

EventWriter::EventWriter(std::string run_id, Sink sink, Clock clock)
    : run_id_(std::move(run_id)), sink_(std::move(sink)), clock_(std::move(clock)) {}

namespace {

// ordered_json keeps insertion order, so these four keys lead every line and the caller's keys
// follow.
Json Head(const std::string &run_id, int64_t now, const char *event) {
  Json line = Json::object();
  line["v"] = 2;
  line["time"] = FormatUtcTime(now);
  line["run"] = run_id;
  line["event"] = event;
  return line;
}

// Texts from adapters and files may hold anything: bytes that are not UTF-8
// become U+FFFD rather than ending the run.
std::string Dump(const Json &line) {
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  return text;
}

} // namespace

void EventWriter::WriteLine(const std::string &text) {
  if (!sink_(text)) {
    // A line cut short would run into the next one: nothing more is written.
    Close();
  }
}

void EventWriter::RunStart(const std::string &program_version, const std::string &mode,
                           const std::vector<std::string> &options, unsigned long process_id,
                           const std::string &host) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "run.start");
  line["version"] = program_version;
  line["mode"] = mode;
  line["options"] = options;
  line["pid"] = process_id;
  line["host"] = host;
  WriteLine(Dump(line));
}

void EventWriter::Package(const std::string &path, const std::string &sha256, bool signature) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "package");
  line["path"] = path;
  line["sha256"] = sha256;
  line["signature"] = signature;
  WriteLine(Dump(line));
}

void EventWriter::Adapter(const AdapterFacts &adapter) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "adapter");
  line["mac"] = adapter.mac;
  line["model"] = adapter.model;
  char id[5];
  // Four upper-case digits, zero-padded: 0x1A becomes "001A". `id` holds the four digits and the
  // terminator.
  const auto hex = [&id](uint16_t value) {
    std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(value));
    return std::string(id);
  };
  line["vendor_id"] = hex(adapter.vendor_id);
  line["device_id"] = hex(adapter.device_id);
  line["subsystem_vendor_id"] = hex(adapter.subsystem_vendor_id);
  line["subsystem_device_id"] = hex(adapter.subsystem_device_id);
  line["family"] = adapter.family;
  Json installed = Json::object();
  // Keyed by component name: a second entry with the same name replaces the first.
  for (const InstalledVersion &entry : adapter.installed) {
    installed[entry.component] = OrNull(entry.version);
  }
  line["installed"] = installed;
  WriteLine(Dump(line));
}

void EventWriter::DecisionMade(const std::string &mac, const std::string &component,
                               const Version &installed, const Version &package, Decision decision,
                               const std::string &reason) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "decision");
  line["mac"] = mac;
  line["component"] = component;
  line["installed"] = OrNull(installed);
  line["package"] = OrNull(package);
  line["decision"] = DecisionName(decision);
  line["reason"] = reason;
  WriteLine(Dump(line));
}

void EventWriter::ToolStart(const ToolRun &run) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "tool.start");
  // update appends the tool's four keys after the common four, and ToolEnd adds its own keys after
  // them.
  line.update(ToolFields(run));
  WriteLine(Dump(line));
}

void EventWriter::ToolEnd(const ToolRun &run, int exit_code, ToolClass tool_class, double seconds) {
  // Done before the on() check, so a writer that is off, or was closed by a failed write, still
  // counts tool runs that may have written.
  restart_required_ = restart_required_ || MayHaveWritten(tool_class);
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "tool.end");
  line.update(ToolFields(run));
  line["exit_code"] = exit_code;
  line["class"] = ToolClassName(tool_class);
  // Rounded to milliseconds: 1.23456 seconds is written as 1.235.
  line["seconds"] = Rounded(seconds);
  WriteLine(Dump(line));
}

void EventWriter::Verify(const std::string &mac, const std::string &component,
                         const Version &expected, const Version &read_back, bool ok) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "verify");
  line["mac"] = mac;
  line["component"] = component;
  line["expected"] = OrNull(expected);
  line["read_back"] = OrNull(read_back);
  line["ok"] = ok;
  WriteLine(Dump(line));
}

void EventWriter::DiscoveryReport(const std::string &path, unsigned devices) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "report");
  line["mode"] = "discovery";
  line["path"] = path;
  line["devices"] = devices;
  WriteLine(Dump(line));
}

void EventWriter::UpdateReport(const std::string &path, unsigned devices, unsigned items) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "report");
  line["mode"] = "report_update";
  line["path"] = path;
  line["devices"] = devices;
  line["items"] = items;
  WriteLine(Dump(line));
}

void EventWriter::RunEnd(int exit_code, const std::optional<std::string> &summary,
                         const Ending &ending, double seconds) {
  if (!on()) {
    return;
  }
  Json line = Head(run_id_, clock_(), "run.end");
  line["exit_code"] = exit_code;
  line["summary"] = OrNull(summary);
  line["outcome"] = OutcomeName(ending.outcome);
  // A cause belongs to a refusal alone.
  const bool refused = ending.outcome == Outcome::refused && ending.cause.has_value();
  // A refused outcome without a cause, like any other outcome, writes null.
  line["cause"] = refused ? Json(CauseName(*ending.cause)) : Json(nullptr);
  line["detail"] = OrNull(ending.detail);
  line["restart_required"] = restart_required_;
  line["seconds"] = Rounded(seconds);
  WriteLine(Dump(line));
  // Closing here is why RunEnd is the last line: any event after it is dropped.
  Close();
}

void EventWriter::Close() {
  // An empty sink makes on() false. Dropping the sink also releases its copy of the file handle.
  sink_ = nullptr;
  clock_ = nullptr;
}

bool OpenEventsFile(const std::string &path, EventWriter &writer, unsigned long &error) {
  platform::AppendFile *opened = platform::OpenAppendFile(path, error);
  if (opened == nullptr) {
    return false;
  }
  // CloseAppendFile is the deleter, so the file closes when the last copy of the sink lambda goes,
  // on Close or when the writer is replaced.
  std::shared_ptr<platform::AppendFile> file(opened, platform::CloseAppendFile);
  // Move-assigned: any sink the writer held before is dropped, and restart_required_ starts again
  // from false.
  writer = EventWriter(
      NewRunId(),
      [file](const std::string &line) {
        return platform::AppendRecord(file.get(), line.data(), line.size());
      },
      platform::UtcMilliseconds);
  return true;
}

} // namespace events
