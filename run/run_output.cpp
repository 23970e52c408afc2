/*
 * Gives each message channel a printf-style entry point that forwards its variable arguments to
 * WriteMessageV with the run's output targets. Output reaches the console and the log,
 * console_write only the console, log_write only the log, and debug_write the debug channel;
 * log_write and debug_write always use MSG_PLAIN.
 */
#include <cstdarg>

#include "run/run.h"

void Output(Run &run, uint16_t message_class, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessageV(run.output, message_class, MessageChannel::console_and_log, format, args);
  va_end(args);
}

void console_write(Run &run, uint16_t message_class, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessageV(run.output, message_class, MessageChannel::console_only, format, args);
  va_end(args);
}

void log_write(Run &run, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessageV(run.output, MSG_PLAIN, MessageChannel::log_only, format, args);
  va_end(args);
}

void debug_write(Run &run, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessageV(run.output, MSG_PLAIN, MessageChannel::debug, format, args);
  va_end(args);
}
