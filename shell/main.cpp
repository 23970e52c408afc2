#include <string>
#include <vector>

#include "platform/console.h"
#include "shell/entry.h"

namespace {
// The standard streams are kept, a reader that goes away cannot end the run,
// and the console is sized before the entry runs.
const bool console_ready =
    (platform::KeepStandardStreams(), platform::IgnoreClosedPipes(), platform::SizeConsole(), true);
} // namespace

int main(int argc, char **argv) {
  (void)console_ready;
  std::vector<std::string> words(argv + 1, argv + argc);
  return QuorlinMain(words);
}
