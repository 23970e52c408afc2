#include "output/output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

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

// Used while no run has made its own active: the console alone, the log
// never enabled.
MessageOutput &Fallback() {
  static MessageOutput output(false, false, std::string());
  return output;
}

MessageOutput *active = nullptr;

MessageOutput &Active() { return active != nullptr ? *active : Fallback(); }

void SendFormatted(uint16_t message_class, MessageChannel channel, const char *format,
                   va_list args) {
  const std::string text = FormatV(format, args);
  Active().Send(message_class, channel, text);
}

} // namespace

void LogSink::Close() {
  if (!open_) {
    return;
  }
  open_ = false;
  if (file_ != nullptr) {
    platform::CloseLog(file_);
    file_ = nullptr;
  }
}

bool LogSink::Admit(MessageChannel channel) {
  if (channel == MessageChannel::debug || open_ || !enabled_) {
    return true;
  }
  open_ = true;
  int error = 0;
  file_ = platform::OpenLogAppend(path_, &error);
  if (file_ == nullptr) {
    debug_write(channel == MessageChannel::log_only ? "log_write() open() %s failed %lu\r\n"
                                                    : "Output() open() %s failed %lu\r\n",
                path_.c_str(), static_cast<unsigned long>(error));
    return false;
  }
  return true;
}

void LogSink::Take(const Message &message) {
  if (message.channel != MessageChannel::debug && enabled_ && file_ != nullptr) {
    platform::WriteLog(file_, message.text.data(), message.text.size());
  }
}

void ConsoleSink::Take(const Message &message) {
  if (silent_) {
    return;
  }
  if (message.channel == MessageChannel::console_and_log) {
    platform::WriteStdout(message.text.data(), message.text.size());
  } else if (message.channel == MessageChannel::debug && debug_) {
    platform::WriteStderr(message.text.data(), message.text.size());
  }
}

void MessageOutput::Send(uint16_t message_class, MessageChannel channel, std::string_view text) {
  const Message message{message_class, channel, text};
  if (log_.Admit(channel)) {
    log_.Take(message);
    console_.Take(message);
  }
  for (MessageListener *listener : listeners_) {
    listener->Take(message);
  }
}

ActiveMessages::ActiveMessages(MessageOutput &output) : previous_(active) { active = &output; }

ActiveMessages::~ActiveMessages() { active = previous_; }

void Output(uint16_t message_class, const char *format, ...) {
  va_list args;
  va_start(args, format);
  SendFormatted(message_class, MessageChannel::console_and_log, format, args);
  va_end(args);
}

void log_write(const char *format, ...) {
  va_list args;
  va_start(args, format);
  SendFormatted(MSG_PLAIN, MessageChannel::log_only, format, args);
  va_end(args);
}

void debug_write(const char *format, ...) {
  va_list args;
  va_start(args, format);
  SendFormatted(MSG_PLAIN, MessageChannel::debug, format, args);
  va_end(args);
}

void log_enable() { Active().Log().Enable(); }

void log_disable() { Active().Log().Disable(); }

void log_close() { Active().Log().Close(); }
