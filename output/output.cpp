/*
 * Formats each message printf-style and hands it, like every other happening, to the attached
 * targets in the order they were attached. A message is first offered to each target's Admit,
 * which is where the log opens its file, and the combined answer travels on the copy each target
 * takes. The console and the log therefore both drop a message whose log open failed. The log
 * writes only admitted console_and_log and log_only messages and closes on a tool's start; the
 * console sends console channels to standard output and debug ones to standard error.
 */
#include "output/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Formats into a 512-byte stack buffer first, using a copy of `args` because a va_list cannot be
// reused once vsnprintf has read it. Only a longer text formats a second time from the untouched
// `args`. A negative length, which is an encoding error, gives an empty text.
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
  // For a 600-character message the length is 600, which is not below 512, so 601 bytes are
  // formatted and the resize then drops the terminating NUL.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

} // namespace

bool OutputTargets::TakesTicks() const {
  for (const OutputTarget *target : targets_) {
    if (target->TakesTicks()) {
      return true;
    }
  }
  return false;
}

void OutputTargets::Tell(const Happening &happening) {
  if (const Message *message = std::get_if<Message>(&happening)) {
    Message admitted = *message;
    for (OutputTarget *target : targets_) {
      // Admit is called before the && so that every target is asked even after one refused; the &&
      // keeps any refusal.
      admitted.admitted = target->Admit(admitted) && admitted.admitted;
    }
    // Converted once, so every target takes the same happening carrying the combined flag.
    const Happening told = admitted;
    for (OutputTarget *target : targets_) {
      target->Take(told);
    }
    return;
  }
  for (OutputTarget *target : targets_) {
    target->Take(happening);
  }
}

void LogTarget::Close() {
  if (!open_) {
    return;
  }
  open_ = false;
  if (file_ != nullptr) {
    platform::CloseLog(file_);
    file_ = nullptr;
  }
}

bool LogTarget::Admit(const Message &message) {
  const MessageChannel channel = message.channel;
  // Debug and console_only messages never reach the log, so they never open it. open_ stays true
  // after a failed open, so the open is not tried again until Close.
  if (channel == MessageChannel::debug || channel == MessageChannel::console_only || open_ ||
      !enabled_) {
    return true;
  }
  open_ = true;
  int error = 0;
  file_ = platform::OpenLogAppend(path_, &error);
  if (file_ == nullptr) {
    // This re-enters Tell on the same output, but as a debug message, which this Admit passes at
    // once without another open.
    debug_write(output_,
                channel == MessageChannel::log_only ? "log_write() open() %s failed %lu\r\n"
                                                    : "Output() open() %s failed %lu\r\n",
                path_.c_str(), static_cast<unsigned long>(error));
    return false;
  }
  return true;
}

void LogTarget::Take(const Happening &happening) {
  // Closing lets the tool append to the file; the next message's Admit opens it again.
  if (std::holds_alternative<ToolStarted>(happening)) {
    Close();
    return;
  }
  const Message *message = std::get_if<Message>(&happening);
  if (message == nullptr || !message->admitted || !enabled_ || file_ == nullptr) {
    return;
  }
  if (message->channel == MessageChannel::console_and_log ||
      message->channel == MessageChannel::log_only) {
    platform::WriteLog(file_, message->text.data(), message->text.size());
  }
}

void ConsoleTarget::Take(const Happening &happening) {
  const Message *message = std::get_if<Message>(&happening);
  if (message == nullptr || !message->admitted || silent_) {
    return;
  }
  if (message->channel == MessageChannel::console_and_log ||
      message->channel == MessageChannel::console_only) {
    platform::WriteStdout(message->text.data(), message->text.size());
  } else if (message->channel == MessageChannel::debug && debug_) {
    platform::WriteStderr(message->text.data(), message->text.size());
  }
}

void WriteMessageV(OutputTargets &output, uint16_t message_class, MessageChannel channel,
                   const char *format, va_list args) {
  // The Message holds only a view into `text`, which lives until Tell returns.
  const std::string text = FormatV(format, args);
  output.Tell(Message{message_class, channel, text});
}

void Output(OutputTargets &output, uint16_t message_class, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessageV(output, message_class, MessageChannel::console_and_log, format, args);
  va_end(args);
}

void console_write(OutputTargets &output, uint16_t message_class, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessageV(output, message_class, MessageChannel::console_only, format, args);
  va_end(args);
}

void log_write(OutputTargets &output, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessageV(output, MSG_PLAIN, MessageChannel::log_only, format, args);
  va_end(args);
}

void debug_write(OutputTargets &output, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessageV(output, MSG_PLAIN, MessageChannel::debug, format, args);
  va_end(args);
}
