// Console streams and the log file. Windows writes through the C runtime in
// text mode (each "\n" becomes "\r\n"); Linux writes the bytes as formatted.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Sizes the console window to 120x60 with a 120x180 buffer when standard
// output is a console; does nothing otherwise (and nothing on Linux).
void SizeConsole();

// Linux: a standard stream the program was started without is opened on
// /dev/null, so that no file the program opens later (the log) takes its
// number and receives the console's text. Windows: nothing; the runtime
// never gives a file a standard stream's number.
void KeepStandardStreams();

// A standard stream on a pipe whose reader has gone fails its writes, which
// the program ignores, instead of ending the program (Linux: SIGPIPE is
// ignored; flash tools get the default back). Windows only fails the write.
void IgnoreClosedPipes();

// True when standard output is an interactive console (a terminal on Linux,
// a console window on Windows), not a file, a pipe or a device.
bool StdoutIsConsole();

void WriteStdout(const char *data, std::size_t size);
void WriteStderr(const char *data, std::size_t size);

struct LogFile;
// Opens for appending; on failure returns nullptr and the runtime's error number.
LogFile *OpenLogAppend(const std::string &path, int *error);
void WriteLog(LogFile *file, const char *data, std::size_t size);
void CloseLog(LogFile *file);

} // namespace platform
