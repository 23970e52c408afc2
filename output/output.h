// Where the run's happenings go. Every message goes through Output,
// log_write, console_write or debug_write, and every other happening through
// Tell, to the targets attached to the output they are given: the shell
// attaches the console, the log, the events file and the progress line, a
// test its recorder. Nothing below the shell names a target.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/happenings.h"
#include "platform/console.h"

// The targets a run's happenings go to, in the order they were attached.
class OutputTargets {
public:
  OutputTargets() = default;
  OutputTargets(const OutputTargets &) = delete;
  OutputTargets &operator=(const OutputTargets &) = delete;

  void Attach(OutputTarget &target) { targets_.push_back(&target); }
  void Tell(const Happening &happening);
  bool TakesTicks() const;

private:
  std::vector<OutputTarget *> targets_;
};

// The log file: appended to, opened on the first message after logging was
// enabled. A failed open is tried once only: the log stays closed. A tool's
// start closes it (the next message opens it again), so that the tool may
// append to it.
class LogTarget : public OutputTarget {
public:
  // `output` hears of an open that failed, as a debug message.
  LogTarget(OutputTargets &output, std::string path) : output_(output), path_(std::move(path)) {}
  ~LogTarget() override { Close(); }
  LogTarget(const LogTarget &) = delete;
  LogTarget &operator=(const LogTarget &) = delete;

  // The phase of the run whose messages are logged: set by the shell.
  void Enable() { enabled_ = true; }
  void Disable() { enabled_ = false; }
  // Closes the file; the next message opens it again.
  void Close();
  // Opens the file when due before a message; false when this open failed.
  bool Admit(const Message &message) override;
  void Take(const Happening &happening) override;

private:
  OutputTargets &output_;
  std::string path_;
  bool enabled_ = false;
  bool open_ = false; // an open was tried since the last close
  platform::LogFile *file_ = nullptr;
};

// Standard output, or standard error for debug messages; nothing in silent
// runs.
class ConsoleTarget : public OutputTarget {
public:
  ConsoleTarget(bool silent, bool debug) : silent_(silent), debug_(debug) {}
  void Take(const Happening &happening) override;

private:
  bool silent_, debug_;
};

#if defined(__GNUC__)
#define QUORLIN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QUORLIN_PRINTF(fmt, args)
#endif

// A message of `message_class` on `channel`, formatted as printf does.
void WriteMessageV(OutputTargets &output, uint16_t message_class, MessageChannel channel,
                   const char *format, va_list args) QUORLIN_PRINTF(4, 0);

// Console and log. Silent runs give the console nothing.
void Output(OutputTargets &output, uint16_t message_class, const char *format, ...)
    QUORLIN_PRINTF(3, 4);
// Console only: never logged.
void console_write(OutputTargets &output, uint16_t message_class, const char *format, ...)
    QUORLIN_PRINTF(3, 4);
// Log only.
void log_write(OutputTargets &output, const char *format, ...) QUORLIN_PRINTF(2, 3);
// Standard error, only with -debug and without -s; never logged.
void debug_write(OutputTargets &output, const char *format, ...) QUORLIN_PRINTF(2, 3);
