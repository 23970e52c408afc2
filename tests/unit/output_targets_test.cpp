#include "output/output.h"
#include "output/progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_files.h"

namespace {

// The log and the console attached as the shell attaches them, the log in a
// folder of its own.
class OutputTargetsTest : public testing::Test {
protected:
  void SetUp() override {
    output_.Attach(log_);
    output_.Attach(console_);
    log_.Enable();
  }
  void TearDown() override {
    log_.Close();
    std::filesystem::remove_all(folder_);
  }

  const std::filesystem::path folder_ = MakeTempFolder("quorlin-targets-");
  const std::filesystem::path log_path_ = folder_ / "test.log";
  OutputTargets output_;
  LogTarget log_{output_, log_path_.string()};
  ConsoleTarget console_{false, false};
};

// Each channel reaches the console and the log it names, and no other.
TEST_F(OutputTargetsTest, EachChannelReachesItsOwnTargets) {
  const struct {
    MessageChannel channel;
    bool shown, logged;
  } cases[] = {
      {MessageChannel::console_and_log, true, true},
      {MessageChannel::console_only, true, false},
      {MessageChannel::log_only, false, true},
      {MessageChannel::debug, false, false}, // without -debug
  };
  for (const auto &c : cases) {
    log_.Close();
    std::filesystem::remove(log_path_);
    testing::internal::CaptureStdout();
    output_.Tell(Message{MSG_PLAIN, c.channel, "text\n"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown ? "text\n" : "")
        << static_cast<int>(c.channel);
    log_.Close();
    EXPECT_EQ(FormattedText(log_path_), c.logged ? "text\n" : "") << static_cast<int>(c.channel);
  }
}

// A message on the console alone opens no log file, and the next logged
// message finds the log as it was.
TEST_F(OutputTargetsTest, ConsoleOnlyNeverReachesTheLog) {
  testing::internal::CaptureStdout();
  console_write(output_, MSG_PLAIN, "shown %d\n", 1);
  EXPECT_FALSE(std::filesystem::exists(log_path_));
  Output(output_, MSG_PLAIN, "both\n");
  console_write(output_, MSG_NOTICE, "shown %d\n", 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown 1\nboth\nshown 2\n");
  log_.Close();
  EXPECT_EQ(FormattedText(log_path_), "both\n");
}

// A tool's start closes the log, so that the tool may append to it; the
// next message opens it again.
TEST_F(OutputTargetsTest, AToolStartClosesTheLog) {
  log_write(output_, "before\n");
  events::ToolRun tool;
  output_.Tell(ToolStarted{tool, "PXE"});
  // Only a closed file can be removed on every system; an open one would
  // take the next line where nobody sees it.
  std::filesystem::remove(log_path_);
  log_write(output_, "after\n");
  log_.Close();
  EXPECT_EQ(FormattedText(log_path_), "after\n");
}

// Ticks are asked for only while a target takes them, so that a run without
// a progress line awaits each tool in one blocking wait.
TEST_F(OutputTargetsTest, TicksAreWantedOnlyWithATargetThatTakesThem) {
  EXPECT_FALSE(output_.TakesTicks());
  std::string drawn;
  ProgressTarget progress([&drawn](const std::string &text) { drawn += text; });
  output_.Attach(progress);
  EXPECT_TRUE(output_.TakesTicks());
}

} // namespace
