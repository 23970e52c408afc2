/*
 * Formats each message once and routes it to the log file, the console or standard error according
 * to RunFlags. The log is opened on the first Output or log_write after log_enable. log_close
 * drops it, so a later enabled write opens it again.
 */
#include "runstate/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "runstate/run_flags.h"

namespace {

platform::LogFile *log_file = nullptr;

// Formats into a 512-byte buffer first. A longer text, say 600 characters, is formatted again into
// a 601-byte string and trimmed to 600. The copy is needed because args is read twice.
std::string FormatV(const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) {
    return std::string();
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    return std::string(small, static_cast<std::size_t>(length));
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Opens the log on first use after logging was enabled. A failed open is
// tried once only: RUN_LOG_OPEN stays set and the log stays closed.
bool OpenLogIfDue(const char *failure_format) {
  if ((RunFlags & RUN_LOG_OPEN) == 0 && (RunFlags & RUN_LOG_ENABLED) != 0) {
    RunFlags |= RUN_LOG_OPEN;
    int error = 0;
    log_file = platform::OpenLogAppend(log_path, &error);
    // On a failed open, only this call returns false and drops its message; later calls see
    // RUN_LOG_OPEN and carry on without the log.
    if (log_file == nullptr) {
      debug_write(failure_format, log_path.c_str(), static_cast<unsigned long>(error));
      return false;
    }
  }
  return true;
}

void WriteToLog(const std::string &text) {
  if ((RunFlags & RUN_LOG_ENABLED) != 0 && log_file != nullptr) {
    platform::WriteLog(log_file, text.data(), text.size());
  }
}

} // namespace

void Output(uint16_t colour, const char *format, ...) {
  (void)colour; // the class is part of each message's contract; colours are not applied
  if (!OpenLogIfDue("Output() open() %s failed %lu\r\n")) {
    return;
  }
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  WriteToLog(text);
  if ((RunFlags & RUN_SILENT) != 0) {
    return;
  }
  platform::WriteStdout(text.data(), text.size());
}

void log_write(const char *format, ...) {
  if (!OpenLogIfDue("log_write() open() %s failed %lu\r\n")) {
    return;
  }
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  WriteToLog(text);
}

// Never touches the log, so OpenLogIfDue can use it to report its own failure.
void debug_write(const char *format, ...) {
  if ((RunFlags & RUN_SILENT) != 0 || (RunFlags & RUN_DEBUG) == 0) {
    return;
  }
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  platform::WriteStderr(text.data(), text.size());
}

void log_enable() { RunFlags |= RUN_LOG_ENABLED; }

void log_disable() { RunFlags &= ~static_cast<uint32_t>(RUN_LOG_ENABLED); }

// Leaves RUN_LOG_ENABLED as it was.
void log_close() {
  if ((RunFlags & RUN_LOG_OPEN) != 0) {
    RunFlags &= ~static_cast<uint32_t>(RUN_LOG_OPEN);
    if (log_file != nullptr) {
      platform::CloseLog(log_file);
      log_file = nullptr;
    }
  }
}
