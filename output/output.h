// Console and log output. Every message of the program goes through Output,
// log_write or debug_write, which hand it to the listeners of the active
// MessageOutput: the console and the log, and whatever else was added. The
// progress line (progress.h) and the events writer write on their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

// Message classes, kept with each message for its listeners: what the
// message tells, never how it looks.
enum : uint16_t {
  MSG_PLAIN,
  MSG_SUCCESS,
  MSG_ERROR,
  MSG_NOTICE,
};

// Where a message is meant to go.
enum class MessageChannel {
  console_and_log, // Output
  log_only,        // log_write
  debug,           // debug_write: standard error with -debug, never logged
};

struct Message {
  uint16_t message_class;
  MessageChannel channel;
  std::string_view text;
};

class MessageListener {
public:
  virtual ~MessageListener() = default;
  virtual void Take(const Message &message) = 0;
};

// The log file: appended to, opened on the first message after logging was
// enabled. A failed open is tried once only: the log stays closed.
class LogSink : public MessageListener {
public:
  explicit LogSink(std::string path) : path_(std::move(path)) {}
  ~LogSink() override { Close(); }
  LogSink(const LogSink &) = delete;
  LogSink &operator=(const LogSink &) = delete;

  void Enable() { enabled_ = true; }
  void Disable() { enabled_ = false; }
  // Closes the file; the next message opens it again.
  void Close();
  // Opens the file when due before a message of `channel`; false when this
  // open failed, and then the message goes to neither the log nor the
  // console.
  bool Admit(MessageChannel channel);
  void Take(const Message &message) override;

private:
  std::string path_;
  bool enabled_ = false;
  bool open_ = false; // an open was tried since the last close
  platform::LogFile *file_ = nullptr;
};

// Standard output, or standard error for debug messages; nothing in silent
// runs.
class ConsoleSink : public MessageListener {
public:
  ConsoleSink(bool silent, bool debug) : silent_(silent), debug_(debug) {}
  void Take(const Message &message) override;

private:
  bool silent_, debug_;
};

// The one place messages go through: the log, then the console, then every
// listener added.
class MessageOutput {
public:
  MessageOutput(bool silent, bool debug, std::string log_path)
      : log_(std::move(log_path)), console_(silent, debug) {}
  MessageOutput(const MessageOutput &) = delete;
  MessageOutput &operator=(const MessageOutput &) = delete;

  // An added listener receives every later message with its class and
  // channel, whether or not the console or the log shows it.
  void AddListener(MessageListener &listener) { listeners_.push_back(&listener); }

  void Send(uint16_t message_class, MessageChannel channel, std::string_view text);
  LogSink &Log() { return log_; }

private:
  LogSink log_;
  ConsoleSink console_;
  std::vector<MessageListener *> listeners_;
};

// Makes `output` the one the free functions below use while it lives (the
// previous one again after); without one, messages go to the console alone.
class ActiveMessages {
public:
  explicit ActiveMessages(MessageOutput &output);
  ~ActiveMessages();
  ActiveMessages(const ActiveMessages &) = delete;
  ActiveMessages &operator=(const ActiveMessages &) = delete;

private:
  MessageOutput *previous_;
};

#if defined(__GNUC__)
#define QUORLIN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QUORLIN_PRINTF(fmt, args)
#endif

// Console and log. Silent runs give the console nothing.
void Output(uint16_t message_class, const char *format, ...) QUORLIN_PRINTF(2, 3);
// Log only.
void log_write(const char *format, ...) QUORLIN_PRINTF(1, 2);
// Standard error, only with -debug and without -s; never logged.
void debug_write(const char *format, ...) QUORLIN_PRINTF(1, 2);

// The active log's switch, and its close before a tool appends to it.
void log_enable();
void log_disable();
void log_close();
