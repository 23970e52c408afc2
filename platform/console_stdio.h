// Internal to platform/: the mode each system opens the log file with.
#pragma once

namespace platform {

// Text mode on Windows, where "\n" goes out as "\r\n"; bytes elsewhere.
extern const char *const kLogAppendMode;

} // namespace platform
