// Command lines as Windows programs read them (CommandLineToArgvW and the C
// runtime): one text that a child splits into its words.
#pragma once

#include <string>
#include <vector>

namespace platform {

// A word as it must stand in a command line to reach the child unchanged: a
// word holding a blank, a tab or a double quote is quoted, any other stands
// as it is.
std::string QuoteArgument(const std::string &word);

// The words of a command line, split by the same rules; the first word, the
// program, is taken up to the first blank or tab (or between quotes) with no
// backslash rules.
std::vector<std::string> SplitCommandLine(const std::string &line);

} // namespace platform
