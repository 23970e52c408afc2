// Console and log output. Every message of the program goes through these.
#pragma once

#include <cstdint>

// Message classes (console character attributes; carried, never applied).
enum : uint16_t {
  CLR_PLAIN = 0,
  CLR_SUCCESS = 10,
  CLR_ERROR = 12,
  CLR_NOTICE = 14,
};

#if defined(__GNUC__)
#define QUORLIN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QUORLIN_PRINTF(fmt, args)
#endif

// Console and log. With RUN_SILENT the console gets nothing.
void Output(uint16_t colour, const char *format, ...) QUORLIN_PRINTF(2, 3);
// Log only.
void log_write(const char *format, ...) QUORLIN_PRINTF(1, 2);
// Standard error, only with RUN_DEBUG and without RUN_SILENT; never logged.
void debug_write(const char *format, ...) QUORLIN_PRINTF(1, 2);

void log_enable();
void log_disable();
void log_close();
