// Texts from outside files (a discovery report, the package catalogue) as a
// console or log line shows them: a value can never end a line, start one of
// its own or drive the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether a tab stands as it is (in a value, as the file has it) or as "\t"
// (in a word the operator typed, where it is no separator).
enum class Tabs { kept, escaped };

// `text` with each control character but the tab (unless `tabs` says) written
// as an escape: "\n", "\r", "\x1b" for the others below 0x20 and DEL,
// "\u0085" for those of U+0080 to U+009F (in UTF-8, as the XML reader gives
// every text). A text without them comes back unchanged, bytes that are not
// UTF-8 included. At most `limit` bytes: the text is cut before the first
// escape or character that would not fit whole.
std::string ShownText(std::string_view text, std::size_t limit = std::string_view::npos,
                      Tabs tabs = Tabs::kept);
