/*
 * Builds the flash tool command for a component or for one of the two configuration codes, runs
 * it, and turns its exit code into the run's outcome. FlashCommandWords picks marnel for
 * multi-function adapters and torvel for the others. JoinCommandLine quotes and joins the words,
 * with the trailing blank that FlashCommandTrailingBlank decides. RunFlashTool logs and times the
 * process and reports it through Tell. RunFlashToolAndRecord puts these together and maps the exit
 * code to RUN_UPDATED or RUN_ERRORS.
 */
#include "upgrade/flash_command.h"

#include <algorithm>
#include <cstring>

#include "adapters/models.h"
#include "encoding/ascii_text.h"
#include "encoding/shown_text.h"
#include "output/output.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/process.h"
#include "run/event_facts.h"
#include "upgrade/components.h"

namespace {

bool UsesMarnel(const NicEntry &entry) { return IsMultiFunction(entry.nic_type); }

// marnel takes its paths with forward slashes.
void ForwardSlashes(std::string &word) { std::replace(word.begin(), word.end(), '\\', '/'); }

// The tool's own ".\" stays.
void ForwardSlashes(std::vector<std::string> &words) {
  // The loop starts at 1, so words[0], the tool's own ".\marnel", keeps its backslash.
  for (std::size_t i = 1; i < words.size(); ++i) {
    ForwardSlashes(words[i]);
  }
}

} // namespace

std::string FlashImagePath(const Component &component, const NicEntry &entry,
                           const UpgradeSelection &selection) {
  std::string path = ImagePath(component, selection);
  // Only marnel gets forward slashes; torvel's image path is left exactly as ImagePath gives it.
  if (UsesMarnel(entry)) {
    ForwardSlashes(path);
  }
  return path;
}

bool IsCommandLineMac(const char *mac) {
  // The length is checked first, so the loop below never reads past the terminator of a shorter
  // string.
  if (std::strlen(mac) != 12) {
    return false;
  }
  for (int i = 0; i < 12; ++i) {
    const char c = mac[i];
    // All 12 characters must be hex digits; one separator such as a colon rejects the MAC.
    if (!IsHexDigit(c)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> FlashCommandWords(const Run &run, const NicEntry &entry,
                                           const UpgradeSelection &selection,
                                           const std::string &backup_path, FwComponent code) {
  if (code == FW_CFG_2P5G || code == FW_CFG_GEN2) {
    // Configuration codes always go to marnel, whatever the adapter, and carry no image, backup,
    // -F or silent redirection.
    return {".\\marnel", entry.mac_address, "cfg", code == FW_CFG_2P5G ? "-2p5g" : "-gen2", "1"};
  }
  const Component *component = ComponentFor(code);
  // A code with no component row that is not a configuration code yields an empty word list.
  if (component == nullptr) {
    return {};
  }
  const bool marnel = UsesMarnel(entry);
  std::vector<std::string> words = {marnel ? ".\\marnel" : ".\\torvel", entry.mac_address,
                                    "upgrade", "-noreset"};
  // -F comes either from the run's force option or from this component's own force bit in the
  // selection.
  if (run.options.Has(RUN_FORCE) || (selection.sel_flags & component->force_bit) != 0) {
    words.push_back("-F");
  }
  words.push_back(FlashOption(*component, entry));
  words.push_back(ImagePath(*component, selection));
  words.push_back(backup_path);
  if (run.options.Has(RUN_SILENT)) {
    // In silent runs the tool's output is appended to the log; ">>" and the log path are quoted
    // and joined like any other word.
    words.push_back(">>");
    words.push_back(run.paths.log_path);
  }
  if (marnel) {
    // This runs after the redirection is added, so the log path also gets forward slashes for
    // marnel.
    ForwardSlashes(words);
  }
  return words;
}

std::string JoinCommandLine(const std::vector<std::string> &words, bool trailing_blank) {
  std::string line;
  for (const std::string &word : words) {
    // A blank is added only between words, so an empty word list gives an empty line.
    if (!line.empty()) {
      line += ' ';
    }
    line += platform::QuoteArgument(word);
  }
  if (trailing_blank) {
    line += ' ';
  }
  return line;
}

bool FlashCommandTrailingBlank(const Run &run, FwComponent code) {
  // Gen2 always ends with a blank and 2.5G never does. A component ends with one only in silent
  // runs, after the log path. A code with no row gets none, matching its empty word list.
  return code == FW_CFG_GEN2 ||
         (code != FW_CFG_2P5G && run.options.Has(RUN_SILENT) && ComponentFor(code) != nullptr);
}

std::string BuildFlashCommand(const Run &run, const NicEntry &entry,
                              const UpgradeSelection &selection, const std::string &backup_path,
                              FwComponent code) {
  return JoinCommandLine(FlashCommandWords(run, entry, selection, backup_path, code),
                         FlashCommandTrailingBlank(run, code));
}

int RunFlashTool(Run &run, const events::ToolRun &tool, bool trailing_blank,
                 std::string_view shown_name) {
  const std::string command_line = JoinCommandLine(tool.words, trailing_blank);
  // The image's name is the catalogue's.
  log_write(run.output, "%s\n", ShownText(command_line).c_str());
  platform::ProcessEnd end;
  platform::EachSecond each_second;
  // The per-second callback is set only when the output takes ticks; otherwise each_second stays
  // empty.
  if (run.output.TakesTicks()) {
    each_second = [&run](unsigned seconds) { Tell(run, ToolTicked{seconds}); };
  }
  Tell(run, ToolStarted{tool, shown_name});
  // The clock is read just around RunProcess, so the reported seconds leave out the logging and
  // the start event.
  const double started_at = platform::MonotonicSeconds();
  const bool started = platform::RunProcess(command_line, end, each_second);
  const double seconds = platform::MonotonicSeconds() - started_at;
  // A process that never started reports 1, while ClassifyTool still gets started together with
  // the raw exit code and signal.
  const int code = started ? end.exit_code : 1;
  Tell(run,
       ToolEnded{tool, code, events::ClassifyTool(started, end.exit_code, end.signal), seconds});
  if (!started) {
    run.outcome.Add(RUN_ERRORS);
  }
  return code;
}

int RunFlashToolAndRecord(Run &run, const NicEntry &entry, const UpgradeSelection &selection,
                          const std::string &backup_path, FwComponent code_written) {
  RunOutcome &outcome = run.outcome;
  const Component *component = ComponentFor(code_written);
  // Configuration codes have no component row, so they get fixed text, and any code without a row
  // other than FW_CFG_2P5G is called "gen2 setting".
  const char *progress_name = component != nullptr          ? component->display
                              : code_written == FW_CFG_2P5G ? "2.5G setting"
                                                            : "gen2 setting";
  events::ToolRun tool;
  tool.mac = EventText(entry.mac_address);
  tool.component = EventComponentName(code_written);
  tool.words = FlashCommandWords(run, entry, selection, backup_path, code_written);
  tool.backup = backup_path;
  const int code =
      RunFlashTool(run, tool, FlashCommandTrailingBlank(run, code_written), progress_name);
  // Exit codes 0 and 95 both count as written; 35, same or older firmware, also counts as updated
  // but prints a warning first.
  if (code == 0 || code == 95) {
    outcome.Add(RUN_UPDATED);
  } else if (code == 35) {
    Output(run.output, MSG_NOTICE,
           "Warning: Supplied firmware has the same or older version. '-F' option is "
           "recommended.\n");
    outcome.Add(RUN_UPDATED);
  } else {
    outcome.Add(RUN_ERRORS);
    log_write(run.output, "ERROR: Upgrade of %s MAC: %-12s failed with internal error %d\n",
              entry.model_name, entry.mac_address, code);
    // Exit code 13 gets one extra log line about reading the image into memory.
    if (code == 13) {
      log_write(run.output, "Failed to read the firmware image file into memory!\n");
    }
    console_write(run.output, MSG_ERROR, "ERROR: Upgrade of %s MAC: %-12s failed.\n",
                  entry.model_name, entry.mac_address);
  }
  return code;
}
