#include "upgrade/prompt.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "output/output.h"
#include "run/run.h"

namespace {

// The answer line is read into 80 bytes: at most 79 characters.
constexpr int kAnswerBuffer = 80;

struct AnswerWord {
  const char *word;
  Answer answer;
};

constexpr AnswerWord kAnswerWords[] = {
    {"y", ANS_YES},     {"yes", ANS_YES},   {"Y", ANS_YES},      {"Yes", ANS_YES},
    {"YES", ANS_YES},   {"q", ANS_QUIT},    {"Q", ANS_QUIT},     {"Quit", ANS_QUIT},
    {"QUIT", ANS_QUIT}, {"quit", ANS_QUIT}, {"c", ANS_CONTINUE}, {"C", ANS_CONTINUE},
};

// Reads and drops the rest of a line that did not fit the buffer, its line
// end included, so it can never answer the next prompt.
void DropRestOfLine() {
  int c = 0;
  do {
    c = std::getchar();
  } while (c != EOF && c != '\n');
}

} // namespace

Answer AskUser(Run &run, const char *text, Answer unattended_answer, Answer forced_answer,
               Answer empty_line_answer, const char *default_text) {
  const RunOptions &options = run.options;
  if (options.Has(RUN_SILENT)) {
    return options.Has(RUN_FORCE) ? forced_answer : unattended_answer;
  }
  if (options.Has(RUN_ASSUME_YES)) {
    return unattended_answer;
  }
  Output(run.output, MSG_PLAIN, "%s y/n/q/c (%s):", text, default_text);
  char line[kAnswerBuffer] = {};
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    Output(run.output, MSG_ERROR, "Unknown input problem!\nQuit...\n");
    return ANS_NO;
  }
  log_write(run.output, "%s", line);
  std::size_t length = std::strlen(line);
  const bool has_line_end = length > 0 && line[length - 1] == '\n';
  if (!has_line_end && length == sizeof line - 1) {
    // Longer than the buffer (or exactly filling it before its line end):
    // no answer of ours is that long.
    DropRestOfLine();
    return ANS_NO;
  }
  std::string_view answer(line, length);
  if (has_line_end) {
    answer.remove_suffix(1);
    // A line typed with a carriage return reads as the Windows runtime's text
    // mode gives it.
    if (!answer.empty() && answer.back() == '\r') {
      answer.remove_suffix(1);
    }
    if (answer.empty()) {
      return empty_line_answer;
    }
  }
  for (const AnswerWord &word : kAnswerWords) {
    if (answer == word.word) {
      return word.answer;
    }
  }
  return ANS_NO;
}
