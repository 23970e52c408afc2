// A sign of life while a flash tool runs: one console line with the
// component, the adapter's MAC and the time elapsed, rewritten in place each
// second and erased when the tool ends, so the screen afterwards holds what
// it would have held without it. Console only: never the log or the events.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "output/happenings.h"

// Whether the line is shown: only on an interactive console, never in a
// silent run, never when standard output is a file or a pipe.
bool ProgressWanted(bool silent, bool stdout_is_console);

// The line's text after `seconds`: "PXE, MAC 00105A00D001: 1:05 elapsed".
std::string ProgressText(const std::string &component, const std::string &mac, unsigned seconds);

// The progress line as a target: a tool's start names the line, each tick
// draws it, the tool's end erases it.
class ProgressTarget : public OutputTarget {
public:
  using Writer = std::function<void(const std::string &text)>;

  // `writer` defaults to standard output.
  explicit ProgressTarget(Writer writer = {});
  ~ProgressTarget() override { Erase(); }
  ProgressTarget(const ProgressTarget &) = delete;
  ProgressTarget &operator=(const ProgressTarget &) = delete;

  void Take(const Happening &happening) override;
  bool TakesTicks() const override { return true; }

private:
  // Draws the line for `seconds` over the one before. It starts at the
  // beginning of the line the console is on, which is empty: every message
  // before a tool runs ends with its line.
  void Tick(unsigned seconds);
  // Blanks what was drawn and puts the cursor back at the line's start.
  void Erase();

  std::string component_;
  std::string mac_;
  Writer writer_;
  std::size_t drawn_ = 0;
};
