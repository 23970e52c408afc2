#include "platform/command_line.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::string QuoteArgument(const std::string &word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    return word;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; others
    // stand as they are.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote they are doubled too.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::vector<std::string> SplitCommandLine(const std::string &line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  const std::size_t end = line.size();

  // The program name: quoted or up to the first blank, backslashes literal.
  std::string program;
  if (at < end && line[at] == '"') {
    ++at;
    while (at < end && line[at] != '"') {
      program += line[at++];
    }
    if (at < end) {
      ++at;
    }
  } else {
    while (at < end && !IsBlank(line[at])) {
      program += line[at++];
    }
  }
  words.push_back(program);

  while (true) {
    while (at < end && IsBlank(line[at])) {
      ++at;
    }
    if (at >= end) {
      break;
    }
    std::string word;
    bool quoted = false;
    while (at < end && (quoted || !IsBlank(line[at]))) {
      if (line[at] == '\\') {
        std::size_t backslashes = 0;
        while (at < end && line[at] == '\\') {
          ++backslashes;
          ++at;
        }
        if (at < end && line[at] == '"') {
          word.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            word += '"';
            ++at;
          }
        } else {
          word.append(backslashes, '\\');
        }
        continue;
      }
      if (line[at] == '"') {
        ++at;
        if (quoted && at < end && line[at] == '"') {
          // A doubled quote inside quotes is one literal quote.
          word += '"';
          ++at;
        } else {
          quoted = !quoted;
        }
        continue;
      }
      word += line[at++];
    }
    words.push_back(word);
  }
  return words;
}

} // namespace platform
