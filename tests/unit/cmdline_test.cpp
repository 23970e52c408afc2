/*
 * Tests command-line handling in two stages. ParseArguments turns words into RunOptions bits and a
 * report path, or reports the word it could not read. ChooseMode then applies conflict rules
 * between the bits and picks a RunMode, falling back to Usage on any clash. The log-line helpers
 * render both kinds of failure. Parse and mode cases run as parameterized suites, and the failure
 * messages run as plain tables.
 */
#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include "run/run_flags.h"

namespace {

// One parse case: the words given, whether ParseArguments returns true, and the bits and report
// path it must leave in RunOptions even when it fails.
struct ParseCase {
  std::vector<std::string> words;
  bool runs;
  uint32_t flags;
  std::string path;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, FlagsAndPath) {
  const ParseCase &c = GetParam();
  RunOptions options;
  EXPECT_EQ(ParseArguments(c.words, options), c.runs);
  // Bits are compared after a failed parse too. Cases such as {"-s", "-x"} expect RUN_SILENT to be
  // kept, so words read before the bad one still set their flags.
  EXPECT_EQ(options.bits, c.flags);
  EXPECT_EQ(options.report_path, c.path);
}

// 259 characters is the longest argument accepted after /d. At 260 ParseArguments fails, and the
// log-line test shows this is reported as argument_too_long.
const std::string kLongest(259, 'x');
const std::string kTooLong(260, 'x');

INSTANTIATE_TEST_SUITE_P(
    Spellings, ParseTest,
    testing::Values(
        // no words: the default upgrade
        ParseCase{{}, true, 0, ""},
        // every spelling, every letter case
        ParseCase{{"-C", "/c", "-P", "/p"}, true, RUN_DISPLAY | RUN_RESTORE, ""},
        ParseCase{{"-F", "/S", "-DEBUG", "/Debug"}, true, RUN_FORCE | RUN_SILENT | RUN_DEBUG, ""},
        ParseCase{{"/N", "-y", "-n", "/Y"}, true, RUN_CHECK_ONLY | RUN_ASSUME_YES, ""},
        ParseCase{{"-D", "a.xml"}, true, RUN_DISCOVER, "a.xml"},
        ParseCase{{"/U", "r.xml"}, true, RUN_REPORT_UPDATE, "r.xml"},
        ParseCase{{"-V", "x"}, true, RUN_OPTION_V, "x"},
        // the argument is consumed, not parsed
        ParseCase{{"/d", "-c"}, true, RUN_DISCOVER, "-c"},
        // the last argument wins
        ParseCase{{"/d", "a.xml", "/d", "b.xml"}, true, RUN_DISCOVER, "b.xml"},
        ParseCase{{"/d", kLongest}, true, RUN_DISCOVER, kLongest},
        // usage: help, unknown, missing or too long an argument
        ParseCase{{"-h"}, false, 0, ""}, ParseCase{{"/H"}, false, 0, ""},
        ParseCase{{"?"}, false, 0, ""}, ParseCase{{"-HELP"}, false, 0, ""},
        ParseCase{{"-s", "-x"}, false, RUN_SILENT, ""}, ParseCase{{"-cc"}, false, 0, ""},
        ParseCase{{""}, false, 0, ""}, ParseCase{{"/d"}, false, 0, ""},
        ParseCase{{"-c", "/u"}, false, RUN_DISPLAY, ""}, ParseCase{{"/v"}, false, 0, ""},
        ParseCase{{"/d", kTooLong}, false, 0, ""}));

// One mode case: a combination of option bits and the RunMode that ChooseMode must pick for it.
struct ModeCase {
  uint32_t flags;
  RunMode mode;
};

class ModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, ConflictRules) { EXPECT_EQ(ChooseMode(GetParam().flags), GetParam().mode); }

constexpr uint32_t kV = RUN_OPTION_V;

INSTANTIATE_TEST_SUITE_P(
    Rules, ModeTest,
    testing::Values(ModeCase{0, RunMode::Upgrade}, ModeCase{RUN_DEBUG, RunMode::Upgrade},
                    ModeCase{RUN_SILENT | RUN_FORCE, RunMode::Upgrade},
                    ModeCase{RUN_RESTORE, RunMode::Upgrade},
                    ModeCase{RUN_CHECK_ONLY | kV, RunMode::Upgrade},
                    ModeCase{RUN_DISPLAY | RUN_DEBUG, RunMode::Display},
                    ModeCase{RUN_DISCOVER, RunMode::Discovery},
                    ModeCase{RUN_REPORT_UPDATE | RUN_SILENT | RUN_FORCE, RunMode::ReportUpdate},
                    // row 1: -s with -c, -p, /y
                    ModeCase{RUN_SILENT | RUN_DISPLAY, RunMode::Usage},
                    ModeCase{RUN_SILENT | RUN_RESTORE, RunMode::Usage},
                    ModeCase{RUN_SILENT | RUN_ASSUME_YES, RunMode::Usage},
                    // row 2: -f with -c, -p, /y
                    ModeCase{RUN_FORCE | RUN_RESTORE, RunMode::Usage},
                    ModeCase{RUN_FORCE | RUN_DISPLAY, RunMode::Usage},
                    // row 3: /y with -c, -f, -p, /d, /u
                    ModeCase{RUN_ASSUME_YES | RUN_DISCOVER, RunMode::Usage},
                    ModeCase{RUN_ASSUME_YES | RUN_REPORT_UPDATE, RunMode::Usage},
                    ModeCase{RUN_ASSUME_YES, RunMode::Upgrade},
                    // row 4: -p with -c, -s, -f, /d, /u
                    ModeCase{RUN_RESTORE | RUN_DISCOVER, RunMode::Usage},
                    ModeCase{RUN_RESTORE | RUN_DISPLAY, RunMode::Usage},
                    // row 5: -c with anything but -debug
                    ModeCase{RUN_DISPLAY | kV, RunMode::Usage},
                    ModeCase{RUN_DISPLAY | RUN_CHECK_ONLY, RunMode::Usage},
                    ModeCase{RUN_DISPLAY | RUN_DISCOVER, RunMode::Usage},
                    ModeCase{RUN_DISPLAY | RUN_REPORT_UPDATE, RunMode::Usage},
                    // row 6: /n with -s, -f, -p, /y, /d, /u
                    ModeCase{RUN_CHECK_ONLY | RUN_SILENT, RunMode::Usage},
                    ModeCase{RUN_CHECK_ONLY | RUN_DISCOVER, RunMode::Usage},
                    // row 7: /v with -f, -p, /y, /d, /u
                    ModeCase{kV | RUN_FORCE, RunMode::Usage},
                    ModeCase{kV | RUN_DISCOVER, RunMode::Usage},
                    ModeCase{kV | RUN_SILENT, RunMode::Upgrade},
                    // row 8: /d with /u
                    ModeCase{RUN_DISCOVER | RUN_REPORT_UPDATE, RunMode::Usage},
                    ModeCase{RUN_DISCOVER | RUN_SILENT, RunMode::Discovery}));

// A failed parse fills UnreadWord with the fault kind and the word to blame; for a too-long
// argument that word is the option, /d, not the argument. UnreadLogLine escapes newlines, carriage
// returns and control bytes as \n, \r and \x1b, so a word cannot start a line of its own in the
// log.
TEST(UnreadCommandLineTest, TheWordAtFaultAndItsLogLine) {
  const struct {
    std::vector<std::string> words;
    CommandLineFault fault;
    std::string word;
    std::string line;
  } cases[] = {
      {{"-s", "-x"},
       CommandLineFault::unknown_word,
       "-x",
       "The command line cannot be read: unknown option \"-x\".\n"},
      {{"-s", "/U"},
       CommandLineFault::missing_argument,
       "/U",
       "The command line cannot be read: \"/U\" needs an argument after it.\n"},
      {{"/d", kTooLong},
       CommandLineFault::argument_too_long,
       "/d",
       "The command line cannot be read: the argument after \"/d\" is longer than 259 "
       "characters.\n"},
      {{"-c", "?"}, CommandLineFault::help, "?", "The command line cannot be read: \"?\".\n"},
      // a word cannot write a line of its own into the log
      {{"-s", "x\nNIC firmware update complete.\r\n\x1b"},
       CommandLineFault::unknown_word,
       "x\nNIC firmware update complete.\r\n\x1b",
       "The command line cannot be read: unknown option "
       "\"x\\nNIC firmware update complete.\\r\\n\\x1b\".\n"},
  };
  for (const auto &c : cases) {
    RunOptions options;
    UnreadWord unread;
    EXPECT_FALSE(ParseArguments(c.words, options, &unread));
    EXPECT_EQ(unread.fault, c.fault) << c.word;
    EXPECT_EQ(unread.word, c.word);
    EXPECT_EQ(UnreadLogLine(unread), c.line);
  }
  // ShownWord cuts a word to its first 259 characters: the 264-character kTooLong plus "tail"
  // comes out as kLongest.
  EXPECT_EQ(ShownWord(kTooLong + "tail"), kLongest);
}

// A clash is not a parse failure: ChooseMode fills OptionClash, and WordsSetting maps its bit sets
// back to the words as the user typed them.
TEST(UnreadCommandLineTest, AClashNamesTheOptionsAsGiven) {
  const struct {
    std::vector<std::string> words;
    std::string line;
  } cases[] = {
      {{"-C", "/S"}, "The command line cannot be read: \"/S\" cannot go with \"-C\".\n"},
      {{"-P", "/d", "-c", "/u", "s.xml", "-p"},
       "The command line cannot be read: \"-P\" cannot go with \"/d\", \"/u\".\n"},
      {{"/v", "x", "/n", "-c", "-debug"},
       "The command line cannot be read: \"-c\" cannot go with \"/v\", \"/n\".\n"},
  };
  for (const auto &c : cases) {
    RunOptions options;
    // Clashing options still parse; only ChooseMode rejects them.
    ASSERT_TRUE(ParseArguments(c.words, options));
    OptionClash clash;
    ASSERT_EQ(ChooseMode(options.bits, &clash), RunMode::Usage);
    // The second case gives both -P and -p but names only the first spelling, -P, and lists /d and
    // /u in typed order. In the third case -debug is absent from the list because -c may go with
    // it.
    EXPECT_EQ(
        ClashLogLine(WordsSetting(c.words, clash.option), WordsSetting(c.words, clash.others)),
        c.line);
  }
}

} // namespace
