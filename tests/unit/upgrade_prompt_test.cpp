#include "upgrade/prompt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "run/run_flags.h"
#include "test_workdir.h"

namespace {

class PromptTest : public WorkdirTest {
protected:
  void TearDown() override {
    if (std::freopen(stdin_path_.c_str(), "r", stdin) != nullptr) {
      std::clearerr(stdin);
    }
    WorkdirTest::TearDown();
  }
  // Standard input holding exactly `input`.
  void Input(const std::string &input) {
    std::ofstream("answers", std::ios::binary | std::ios::trunc) << input;
    ASSERT_NE(std::freopen("answers", "r", stdin), nullptr);
  }
  // The answers of `count` prompts of the same-or-older kind (default n) or
  // the newer kind (default y).
  std::vector<Answer> Ask(int count, bool newer) {
    std::vector<Answer> answers;
    console_ = Console([&] {
      for (int i = 0; i < count; ++i) {
        answers.push_back(newer ? AskUser(run(), "Update X - ", ANS_YES, ANS_YES, ANS_YES, "y")
                                : AskUser(run(), "Update X - ", ANS_NO, ANS_YES, ANS_NO, "n"));
      }
    });
    return answers;
  }
  std::string console_;
  std::string stdin_path_ =
#ifdef _WIN32
      "CONIN$";
#else
      "/dev/null";
#endif
};

struct WordCase {
  const char *input;
  Answer answer;
};

TEST_F(PromptTest, AnswerWordsAreExactAndCaseSensitive) {
  const WordCase cases[] = {
      // yes
      {"y\n", ANS_YES},
      {"yes\n", ANS_YES},
      {"Y\n", ANS_YES},
      {"Yes\n", ANS_YES},
      {"YES\n", ANS_YES},
      // quit
      {"q\n", ANS_QUIT},
      {"Q\n", ANS_QUIT},
      {"Quit\n", ANS_QUIT},
      {"QUIT\n", ANS_QUIT},
      {"quit\n", ANS_QUIT},
      // continue
      {"c\n", ANS_CONTINUE},
      {"C\n", ANS_CONTINUE},
      // anything else is no
      {"n\n", ANS_NO},
      {"N\n", ANS_NO},
      {"yes \n", ANS_NO},
      {" y\n", ANS_NO},
      {"yEs\n", ANS_NO},
      {"qu\n", ANS_NO},
      {"continue\n", ANS_NO},
      // a line typed with a carriage return
      {"y\r\n", ANS_YES},
  };
  for (const WordCase &c : cases) {
    Input(c.input);
    EXPECT_EQ(Ask(1, false), std::vector<Answer>{c.answer}) << c.input;
  }
}

TEST_F(PromptTest, OnlyARealEmptyLineTakesTheDefault) {
  Input("\n\n\r\n");
  EXPECT_EQ(Ask(1, true), std::vector<Answer>{ANS_YES});
  EXPECT_EQ(Ask(1, false), std::vector<Answer>{ANS_NO});
  EXPECT_EQ(Ask(1, true), std::vector<Answer>{ANS_YES});
  // A single character at the very end of the input is its own answer.
  Input("n");
  EXPECT_EQ(Ask(1, true), std::vector<Answer>{ANS_NO});
  Input("y");
  EXPECT_EQ(Ask(1, false), std::vector<Answer>{ANS_YES});
}

TEST_F(PromptTest, EndOfInputAnswersNoWithoutQuitting) {
  Input("y\n");
  std::string console = Console([&] {
    EXPECT_EQ(AskUser(run(), "Update X - ", ANS_YES, ANS_YES, ANS_YES, "y"), ANS_YES);
    EXPECT_EQ(AskUser(run(), "Update X - ", ANS_YES, ANS_YES, ANS_YES, "y"), ANS_NO);
    EXPECT_EQ(AskUser(run(), "Update X - ", ANS_YES, ANS_YES, ANS_YES, "y"), ANS_NO);
  });
  EXPECT_EQ(console, "Update X -  y/n/q/c (y):Update X -  y/n/q/c (y):Unknown input problem!\n"
                     "Quit...\nUpdate X -  y/n/q/c (y):Unknown input problem!\nQuit...\n");
  EXPECT_EQ(LogText(), "Update X -  y/n/q/c (y):y\nUpdate X -  y/n/q/c (y):Unknown input "
                       "problem!\nQuit...\nUpdate X -  y/n/q/c (y):Unknown input problem!\n"
                       "Quit...\n");
}

TEST_F(PromptTest, ALineLongerThanTheBufferIsNoAndNeverAnswersTheNextPrompt) {
  const std::string y79 = std::string(78, 'x') + "y";
  const std::string y100 = std::string(99, 'x') + "y";
  // 79 characters leave only their line end behind; it must not be read as an
  // empty line (default y) by the next prompt.
  Input(y79 + "\nq\n");
  EXPECT_EQ(Ask(2, true), (std::vector<Answer>{ANS_NO, ANS_QUIT}));
  // A long line ending in y confirms nothing, neither now nor at the next prompt.
  Input(y100 + "\nn\n");
  EXPECT_EQ(Ask(2, false), (std::vector<Answer>{ANS_NO, ANS_NO}));
  // 78 characters and the line end fit.
  Input(std::string(78, 'x') + "\n\n");
  EXPECT_EQ(Ask(2, true), (std::vector<Answer>{ANS_NO, ANS_YES}));
  // A terminal that sends one line of a megabyte: all of it is one no.
  Input(std::string(1 << 20, 'y') + "\nq\n");
  EXPECT_EQ(Ask(2, true), (std::vector<Answer>{ANS_NO, ANS_QUIT}));
}

struct PromptModeCase {
  uint32_t flags;
  bool newer;
  Answer answer;
};

TEST_F(PromptTest, RunModesAnswerWithoutReading) {
  const PromptModeCase cases[] = {
      {RUN_SILENT, true, ANS_YES},
      {RUN_SILENT, false, ANS_NO},
      {RUN_SILENT | RUN_FORCE, true, ANS_YES},
      {RUN_SILENT | RUN_FORCE, false, ANS_YES},
      {RUN_ASSUME_YES, true, ANS_YES},
      {RUN_ASSUME_YES, false, ANS_NO},
  };
  for (const PromptModeCase &c : cases) {
    Input("q\n");
    NewRun(c.flags);
    EXPECT_EQ(Ask(1, c.newer), std::vector<Answer>{c.answer}) << c.flags;
    EXPECT_EQ(console_, "");
  }
}

} // namespace
