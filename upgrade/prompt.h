// The y/n/q/c prompt.
#pragma once

#include <cstdint>

#include "run/run.h"

enum Answer : int {
  ANS_YES = 0,      // write the image
  ANS_NO = 1,       // skip it
  ANS_QUIT = 2,     // quit the run
  ANS_CONTINUE = 3, // stop asking; go on with what has been confirmed
};

// Asks "<text> y/n/q/c (<default_text>):" and reads one answer line from
// standard input. Silent runs answer `forced_answer` with -f and
// `unattended_answer` without; /y answers `unattended_answer`; an empty line
// answers `empty_line_answer`.
Answer AskUser(Run &run, const char *text, Answer unattended_answer, Answer forced_answer,
               Answer empty_line_answer, const char *default_text);
