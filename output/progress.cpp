/*
 * Draws the tool's progress line with carriage returns, through standard output or a writer the
 * caller gives. A ToolStarted erases any line left over and records the name and MAC, each
 * ToolTicked redraws the line, and ToolEnded erases it. drawn_ holds the longest text drawn since
 * the last erase, so shorter redraws and the erase blank all of it.
 */
#include "output/progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/console.h"

bool ProgressWanted(bool silent, bool stdout_is_console) { return !silent && stdout_is_console; }

std::string ProgressText(const std::string &component, const std::string &mac, unsigned seconds) {
  char elapsed[32];
  // 65 seconds gives "1:05"; 3600 gives "60:00", because minutes never roll into hours.
  std::snprintf(elapsed, sizeof elapsed, "%u:%02u", seconds / 60, seconds % 60);
  std::string text;
  text.append(component).append(", MAC ").append(mac).append(": ").append(elapsed);
  text.append(" elapsed");
  return text;
}

ProgressTarget::ProgressTarget(Writer writer) : writer_(std::move(writer)) {
  if (!writer_) {
    writer_ = [](const std::string &text) { platform::WriteStdout(text.data(), text.size()); };
  }
}

void ProgressTarget::Take(const Happening &happening) {
  if (const ToolStarted *started = std::get_if<ToolStarted>(&happening)) {
    Erase();
    component_ = started->shown_name;
    mac_ = started->tool.mac;
  } else if (const ToolTicked *ticked = std::get_if<ToolTicked>(&happening)) {
    Tick(ticked->seconds);
  } else if (std::holds_alternative<ToolEnded>(happening)) {
    Erase();
  }
}

void ProgressTarget::Tick(unsigned seconds) {
  const std::string text = ProgressText(component_, mac_, seconds);
  // Blanks, not a terminal's erase sequence: every console understands them.
  std::string line(1, '\r');
  line.append(text);
  // After a 40-character line, a 38-character one gets two blanks to cover the old tail.
  if (drawn_ > text.size()) {
    line.append(drawn_ - text.size(), ' ');
  }
  drawn_ = std::max(drawn_, text.size());
  writer_(line);
}

void ProgressTarget::Erase() {
  if (drawn_ == 0) {
    return;
  }
  // With drawn_ at 38, this is 40 characters: a carriage return, 38 blanks, and a carriage return
  // back to the line's start.
  std::string blank(drawn_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  writer_(blank);
  drawn_ = 0;
}
