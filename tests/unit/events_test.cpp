/*
 * Tests the JSON-lines event writer and the two output targets built on it: UTC time text, how a
 * tool's end is classed, the head and fields of each event kind, run.end's outcome, cause and
 * restart flag, escaping, what happens when the writer is off or a write fails, run ids, appending
 * to a file, and the console progress line. Most tests build the writer with Collecting, whose
 * sink keeps each line in a vector and whose clock returns kNow. Because every line then has the
 * same time and run id, the lines can be compared exactly.
 */
#include "output/events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "output/events_target.h"
#include "output/output.h"
#include "output/progress.h"
#include "test_files.h"

namespace {

using events::Decision;
using events::EventWriter;
using events::ToolClass;
using Json = nlohmann::ordered_json;

// Milliseconds since the epoch. The clock in Collecting returns it, so every collected line's time
// field equals its formatted text.
constexpr int64_t kNow = 1781411405123; // 2026-06-14T04:30:05.123Z
// Has the shape NewRunId is checked to produce: 32 lowercase hex digits.
const std::string kRun = "0123456789abcdef0123456789abcdef";

// A writer whose lines land in `lines`.
EventWriter Collecting(std::vector<std::string> &lines) {
  // The sink returns true to report a successful write. It holds `lines` by reference, so the
  // vector must outlive the writer.
  return EventWriter(
      kRun,
      [&lines](const std::string &line) {
        lines.push_back(line);
        return true;
      },
      [] { return kNow; });
}

// The line as an object, after checking it is one whole line.
Json Parsed(const std::string &line) {
  // Together these checks require each event to be exactly one line. It must end in its only line
  // feed and hold no carriage return, so any line breaks inside values have to be escaped.
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  return Json::parse(line);
}

// Uses ordered_json, which keeps insertion order, so the list gives the field order the writer
// used.
std::vector<std::string> Keys(const Json &object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) {
    keys.push_back(it.key());
  }
  return keys;
}

TEST(EventsTest, TimeIsUtcRfc3339WithMilliseconds) {
  // The -1 case needs negative times to floor: one millisecond before the epoch reads .999 of the
  // previous second, not a truncation toward zero. The last case checks the largest four-digit
  // year still formats.
  const struct {
    int64_t milliseconds;
    const char *text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {1709251199999, "2024-02-29T23:59:59.999Z"},
      {kNow, "2026-06-14T04:30:05.123Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(events::FormatUtcTime(c.milliseconds), c.text) << c.milliseconds;
  }
}

// Exit codes 0 and 95 count as ok, 35 as a warning, and other codes, -1 included, as failed. For
// 137 a nonzero signal decides: with signal 0 it is failed, with a signal it is killed. A tool
// that did not start is not_started whatever its exit code.
TEST(EventsTest, ToolClasses) {
  const struct {
    bool started;
    int exit_code;
    int signal;
    ToolClass expected;
  } cases[] = {
      {true, 0, 0, ToolClass::ok},
      {true, 95, 0, ToolClass::ok},
      {true, 35, 0, ToolClass::warning},
      {true, 1, 0, ToolClass::failed},
      {true, 7, 0, ToolClass::failed},
      {true, 13, 0, ToolClass::failed},
      {true, -1, 0, ToolClass::failed},
      {true, 137, 0, ToolClass::failed}, // exited with 137 itself
      {true, 137, 9, ToolClass::killed},
      {true, 143, 15, ToolClass::killed},
      {false, 1, 0, ToolClass::not_started},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(events::ClassifyTool(c.started, c.exit_code, c.signal), c.expected)
        << c.started << " " << c.exit_code << " " << c.signal;
  }
  EXPECT_STREQ(events::ToolClassName(ToolClass::not_started), "not_started");
  EXPECT_STREQ(events::DecisionName(Decision::not_in_package), "not_in_package");
}

TEST(EventsTest, EveryKindHasTheCommonHeadAndItsFields) {
  std::vector<std::string> lines;
  EventWriter writer = Collecting(lines);
  // Only mac and component of this ToolRun are relied on below. The same value feeds tool.start
  // and tool.end.
  const events::ToolRun tool{"00105A00D001", "PXE", {".\\torvel", "00105A00D001", "upgrade"}, ""};
  writer.RunStart("1.0.0.1", "upgrade", {"-s", "-f"}, 4321, "web01");
  writer.Package("./nic_fw/NICFWData.xml", std::string(64, 'a'), true);
  writer.Adapter({"00105A00D001",
                  "Dual Port 1GbE",
                  0x1F2B,
                  0x7A01,
                  0x1E5A,
                  0x0A11,
                  2,
                  {{"Boot Code", "7.10.4"}, {"PXE", std::nullopt}}});
  writer.DecisionMade("00105A00D001", "PXE", "1.2.3", std::nullopt, Decision::not_in_package,
                      "the package has no PXE image for this model");
  writer.ToolStart(tool);
  writer.ToolEnd(tool, 95, ToolClass::ok, 1.23456);
  writer.Verify("00105A00D001", "Boot Code", "7.10.4", "7.10.3", false);
  writer.DiscoveryReport("report.xml", 3);
  writer.UpdateReport("report.xml", 3, 7);
  // Exit code 1 and no summary; the checks below find these as exit_code 1 and a null summary.
  writer.RunEnd(1, std::nullopt, {events::Outcome::shown, {}, {}}, 2.5);
  // Each of the ten calls above must produce exactly one line while the sink succeeds.
  ASSERT_EQ(lines.size(), 10u);

  const char *kinds[] = {"run.start", "package", "adapter", "decision", "tool.start",
                         "tool.end",  "verify",  "report",  "report",   "run.end"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Json line = Parsed(lines[i]);
    const std::vector<std::string> keys = Keys(line);
    // The first four keys must be v, time, run and event, in that order. The kind's own fields
    // follow them.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"v", "time", "run", "event"}));
    EXPECT_EQ(line["v"], 2);
    EXPECT_EQ(line["time"], "2026-06-14T04:30:05.123Z");
    EXPECT_EQ(line["run"], kRun);
    EXPECT_EQ(line["event"], kinds[i]);
  }
  EXPECT_EQ(Parsed(lines[0])["options"], Json::parse(R"(["-s","-f"])"));
  EXPECT_EQ(Parsed(lines[0])["pid"], 4321);
  EXPECT_EQ(Parsed(lines[0])["host"], "web01");
  EXPECT_EQ(Parsed(lines[1])["path"], "./nic_fw/NICFWData.xml");
  EXPECT_EQ(Parsed(lines[1])["sha256"], std::string(64, 'a'));
  EXPECT_EQ(Parsed(lines[1])["signature"], true);
  // Dropping the package line shifts the indexes. From here adapter is 1, decision 2, tool.start
  // 3, tool.end 4, verify 5, the two reports 6 and 7, and run.end 8.
  lines.erase(lines.begin() + 1);
  const Json adapter = Parsed(lines[1]);
  // PCI ids are written as four uppercase hex digits, not as numbers.
  EXPECT_EQ(adapter["vendor_id"], "1F2B");
  EXPECT_EQ(adapter["subsystem_device_id"], "0A11");
  // A version given as nullopt becomes JSON null, and components keep the order they were given.
  EXPECT_EQ(adapter["installed"].dump(), R"({"Boot Code":"7.10.4","PXE":null})");
  EXPECT_EQ(Parsed(lines[2])["package"], nullptr);
  EXPECT_EQ(Parsed(lines[2])["decision"], "not_in_package");
  EXPECT_EQ(Parsed(lines[3])["backup"], nullptr);
  const Json end = Parsed(lines[4]);
  EXPECT_EQ(end["class"], "ok");
  EXPECT_EQ(end["exit_code"], 95);
  // Seconds are rounded to three places: 1.23456 is written as 1.235.
  EXPECT_DOUBLE_EQ(end["seconds"].get<double>(), 1.235);
  EXPECT_EQ(Parsed(lines[5])["ok"], false);
  EXPECT_EQ(Parsed(lines[7])["items"], 7);
  EXPECT_EQ(Parsed(lines[8])["summary"], nullptr);
  EXPECT_EQ(Parsed(lines[8])["exit_code"], 1);
  EXPECT_EQ(Parsed(lines[8])["outcome"], "shown");
  EXPECT_EQ(Parsed(lines[8])["cause"], nullptr);
  EXPECT_EQ(Parsed(lines[8])["detail"], nullptr);
  // True although the outcome is shown, because this writer saw a tool.end classed ok. The restart
  // flag follows the tool ends, not the outcome.
  EXPECT_EQ(Parsed(lines[8])["restart_required"], true);

  // run.end is the last line: the writer is closed after it.
  EXPECT_FALSE(writer.on());
  writer.RunStart("1.0.0.1", "display", {}, 1, "web01");
  EXPECT_EQ(lines.size(), 9u);
}

// Each case uses a fresh writer that sees only its own tool ends. In these cases restart_required
// is true exactly when one of those tools ended ok or warning; failed, not_started, killed or no
// tools give false. A lock_not_made refusal with no detail writes null for detail.
TEST(EventsTest, RunEndTellsTheOutcomeItsCauseAndWhetherARestartIsDue) {
  using events::Cause;
  using events::Outcome;
  const events::ToolRun tool{"00105A00D001", "pxe", {".\\torvel"}, ""};
  const struct {
    std::vector<ToolClass> tools;
    events::Ending ending;
    const char *outcome;
    Json cause;
    Json detail;
    bool restart_required;
  } cases[] = {
      {{}, {Outcome::nothing_selected, {}, {}}, "nothing_selected", nullptr, nullptr, false},
      {{ToolClass::ok}, {Outcome::written, {}, {}}, "written", nullptr, nullptr, true},
      {{ToolClass::failed, ToolClass::warning},
       {Outcome::errors, {}, {}},
       "errors",
       nullptr,
       nullptr,
       true},
      {{ToolClass::failed, ToolClass::not_started, ToolClass::killed},
       {Outcome::errors, {}, {}},
       "errors",
       nullptr,
       nullptr,
       false},
      {{},
       {Outcome::refused, Cause::package_signature, "mismatch"},
       "refused",
       "package_signature",
       "mismatch",
       false},
      {{}, {Outcome::refused, Cause::catalogue, "41"}, "refused", "catalogue", "41", false},
      {{}, {Outcome::refused, Cause::usage, "-x"}, "refused", "usage", "-x", false},
      {{},
       {Outcome::refused, Cause::lock_not_made, {}},
       "refused",
       "lock_not_made",
       nullptr,
       false},
      // a cause goes with a refusal only
      {{}, {Outcome::no_adapters, Cause::client_key, {}}, "no_adapters", nullptr, nullptr, false},
  };
  for (const auto &c : cases) {
    std::vector<std::string> lines;
    EventWriter writer = Collecting(lines);
    for (ToolClass tool_class : c.tools) {
      // The exit code is 0 in every case, so only the class given here can set the restart flag.
      writer.ToolEnd(tool, 0, tool_class, 0);
    }
    writer.RunEnd(0, std::nullopt, c.ending, 0);
    const Json end = Parsed(lines.back());
    EXPECT_EQ(end["outcome"], c.outcome);
    EXPECT_EQ(end["cause"], c.cause) << c.outcome;
    EXPECT_EQ(end["detail"], c.detail) << c.outcome;
    EXPECT_EQ(end["restart_required"], c.restart_required) << c.outcome;
  }
  EXPECT_STREQ(events::CauseName(Cause::library_operation_missing), "library_operation_missing");
  EXPECT_STREQ(events::OutcomeName(Outcome::report_without_devices), "report_without_devices");
}

TEST(EventsTest, OddTextsAreEscapedIntoOneValidLine) {
  const struct {
    std::string text;
    std::string expected; // as the JSON value reads back
  } cases[] = {
      {"say \"hi\"", "say \"hi\""},
      {"back\\slash", "back\\slash"},
      {"line\nfeed\r\ttab", "line\nfeed\r\ttab"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {"\x01\x1f\x7f", "\x01\x1f\x7f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      // bytes that are not UTF-8, as an adapter's name may hold: U+FFFD each
      {"bad \xff end", "bad \xef\xbf\xbd end"},
      {"cut \xc3", "cut \xef\xbf\xbd"},
      {"", ""},
  };
  // The same text goes into three string fields and must read back byte for byte. Quotes,
  // backslashes, control bytes and NUL survive the round trip, and Parsed confirms raw line breaks
  // were escaped. Invalid UTF-8, including a sequence cut off at the end, comes back as U+FFFD.
  for (const auto &c : cases) {
    std::vector<std::string> lines;
    EventWriter writer = Collecting(lines);
    writer.DecisionMade(c.text, "PXE", c.text, std::nullopt, Decision::refused, c.text);
    ASSERT_EQ(lines.size(), 1u);
    const Json line = Parsed(lines[0]);
    EXPECT_EQ(line["mac"], c.expected);
    EXPECT_EQ(line["installed"], c.expected);
    EXPECT_EQ(line["reason"], c.expected);
  }
}

TEST(EventsTest, AWriterThatIsOffWritesNothing) {
  // A default-built writer has no sink and is off. Calls on it must do nothing rather than fail.
  EventWriter writer;
  EXPECT_FALSE(writer.on());
  writer.RunStart("1.0.0.1", "upgrade", {}, 1, "");
  writer.RunEnd(0, std::string("x"), {}, 0);
}

TEST(EventsTest, AFailedWriteEndsTheEvents) {
  int calls = 0;
  EventWriter writer(
      kRun,
      [&calls](const std::string &) {
        ++calls;
        return false;
      },
      [] { return kNow; });
  // The first write fails, which turns the writer off. RunEnd then never reaches the sink, so it
  // is called only once.
  writer.RunStart("1.0.0.1", "upgrade", {}, 1, "");
  writer.RunEnd(0, std::nullopt, {}, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(writer.on());
}

TEST(EventsTest, RunIdsAreFreshHex) {
  const std::string a = events::NewRunId();
  const std::string b = events::NewRunId();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

TEST(EventsTest, TheFileIsAppendedToRunByRun) {
  const std::filesystem::path folder = MakeTempFolder("quorlin-events-");
  const std::string path = (folder / "events.jsonl").string();
  std::ofstream(path, std::ios::binary) << "kept\n";
  // The line written before the loop must survive, so the file is opened for appending. Each pass
  // opens a new writer with a new run id and adds two lines, giving five in all.
  for (int run = 0; run < 2; ++run) {
    EventWriter writer;
    unsigned long error = 0;
    ASSERT_TRUE(events::OpenEventsFile(path, writer, error)) << error;
    writer.RunStart("1.0.0.1", "display", {"-c"}, 1, "host");
    writer.RunEnd(1, std::nullopt, {events::Outcome::shown, {}, {}}, 0.5);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::vector<std::string> lines;
  std::string line;
  std::istringstream split(text.str());
  while (std::getline(split, line)) {
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 5u) << text.str();
  EXPECT_EQ(lines[0], "kept");
  const Json first = Json::parse(lines[1]);
  // Lines from the same run share an id, and the second run's lines carry a different one.
  EXPECT_EQ(Json::parse(lines[2])["run"], first["run"]);
  EXPECT_NE(Json::parse(lines[3])["run"], first["run"]);
  EXPECT_EQ(Json::parse(lines[4])["event"], "run.end");
  // Line feeds alone, on Windows too.
  EXPECT_EQ(text.str().find('\r'), std::string::npos);

  EventWriter writer;
  unsigned long error = 0;
  // A path naming a folder, or a file under a missing folder, fails with a nonzero error and
  // leaves the writer off.
  EXPECT_FALSE(events::OpenEventsFile(folder.string(), writer, error));
  EXPECT_NE(error, 0u);
  EXPECT_FALSE(events::OpenEventsFile((folder / "missing" / "e.jsonl").string(), writer, error));
  EXPECT_NE(error, 0u);
  EXPECT_FALSE(writer.on());
  std::filesystem::remove_all(folder);
}

TEST(ProgressTest, ShownOnlyOnAConsoleWithoutSilence) {
  const struct {
    bool silent;
    bool console;
    bool shown;
  } cases[] = {
      {false, true, true},
      {false, false, false}, // redirected or piped
      {true, true, false},   // -s
      {true, false, false},
  };
  for (const auto &c : cases) {
    // Progress shows only on a console when silence was not asked for.
    EXPECT_EQ(ProgressWanted(c.silent, c.console), c.shown) << c.silent << c.console;
  }
}

// The events file as a target: the happenings it records become the
// writer's lines, the catalogue's bytes hashed there; messages and ticks
// write nothing.
TEST(EventsTargetTest, WritesTheHappeningsItRecords) {
  std::vector<std::string> lines;
  EventWriter writer = Collecting(lines);
  // The target turns recorded happenings into writer lines. A plain message and a tick add
  // nothing, so only two lines appear.
  EventsTarget target(writer);
  OutputTargets output;
  output.Attach(target);
  Output(output, MSG_PLAIN, "a message\n");
  output.Tell(PackageRead{"./nic_fw/NICFWData.xml", "abc", true});
  output.Tell(ToolTicked{1});
  output.Tell(DecisionMade{"00105A00D001", "pxe", "7.1.3", "7.1.4", Decision::selected, "why"});
  ASSERT_EQ(lines.size(), 2u);
  const Json package = Parsed(lines[0]);
  EXPECT_EQ(package["event"], "package");
  // The sha256 field is the digest of the bytes "abc" carried by PackageRead, computed by the
  // target rather than passed in.
  EXPECT_EQ(package["sha256"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(package["signature"], true);
  const Json decision = Parsed(lines[1]);
  EXPECT_EQ(decision["event"], "decision");
  EXPECT_EQ(decision["decision"], "selected");
  EXPECT_EQ(decision["installed"], "7.1.3");
}

TEST(ProgressTest, TheLineIsRewrittenInPlaceAndErased) {
  // Elapsed time is minutes:seconds with the seconds padded to two digits. Minutes do not wrap at
  // 60: 3725 seconds is 62 minutes 5 seconds, shown as 62:05.
  EXPECT_EQ(ProgressText("PXE", "00105A00D001", 5), "PXE, MAC 00105A00D001: 0:05 elapsed");
  EXPECT_EQ(ProgressText("Boot Code", "00105A00D001", 3725),
            "Boot Code, MAC 00105A00D001: 62:05 elapsed");
  std::string screen;
  ProgressTarget progress([&screen](const std::string &text) { screen += text; });
  OutputTargets output;
  output.Attach(progress);
  events::ToolRun tool;
  tool.mac = "00105A00D001";
  tool.component = "pxe";
  // Starting a tool draws nothing; the first tick draws the line. Each draw starts with a carriage
  // return, so it overwrites the one before.
  output.Tell(ToolStarted{tool, "PXE"});
  output.Tell(ToolTicked{1});
  // messages are the console's: the line never shows them
  Output(output, MSG_PLAIN, "not drawn\n");
  output.Tell(ToolTicked{2});
  output.Tell(ToolEnded{tool, 0, events::ToolClass::ok, 2.0});
  const std::string line = "PXE, MAC 00105A00D001: 0:0";
  // The nine extra spaces cover "1 elapsed", so the blanks span exactly the last text drawn before
  // the closing carriage return.
  const std::string blank(line.size() + 9, ' ');
  EXPECT_EQ(screen, "\r" + line + "1 elapsed\r" + line + "2 elapsed\r" + blank + "\r");

  // a tool that ends before its first second leaves nothing to erase
  screen.clear();
  output.Tell(ToolStarted{tool, "PXE"});
  output.Tell(ToolEnded{tool, 0, events::ToolClass::ok, 0.5});
  EXPECT_EQ(screen, "");
}

} // namespace
