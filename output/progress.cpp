#include "output/progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/console.h"

bool ProgressWanted(bool silent, bool stdout_is_console) { return !silent && stdout_is_console; }

std::string ProgressText(const std::string &component, const std::string &mac, unsigned seconds) {
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%u:%02u", seconds / 60, seconds % 60);
  std::string text;
  text.append(component).append(", MAC ").append(mac).append(": ").append(elapsed);
  text.append(" elapsed");
  return text;
}

ToolProgress::ToolProgress(std::string component, std::string mac, bool shown, Writer writer)
    : component_(std::move(component)), mac_(std::move(mac)), shown_(shown),
      writer_(std::move(writer)) {
  if (!writer_) {
    writer_ = [](const std::string &text) { platform::WriteStdout(text.data(), text.size()); };
  }
}

void ToolProgress::Tick(unsigned seconds) {
  if (!shown_) {
    return;
  }
  const std::string text = ProgressText(component_, mac_, seconds);
  // Blanks, not a terminal's erase sequence: every console understands them.
  std::string line(1, '\r');
  line.append(text);
  if (drawn_ > text.size()) {
    line.append(drawn_ - text.size(), ' ');
  }
  drawn_ = std::max(drawn_, text.size());
  writer_(line);
}

void ToolProgress::Erase() {
  if (!shown_ || drawn_ == 0) {
    return;
  }
  std::string blank(drawn_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  writer_(blank);
  drawn_ = 0;
}
