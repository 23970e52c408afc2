#include <string>
#include <vector>

#include "platform/console.h"
#include "shell/entry.h"

namespace {
// The console is sized before the entry runs.
const bool console_sized = (platform::SizeConsole(), true);
} // namespace

int main(int argc, char **argv) {
  (void)console_sized;
  std::vector<std::string> words(argv + 1, argv + argc);
  return QuorlinMain(words);
}
