#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "test_files.h"

namespace {

// Started without standard input, output or error, the program must not
// hand their numbers to the files it opens: the log would then take the
// console's text, or be read for answers.
TEST(StandardStreamsTest, AFileOpenedLaterNeverTakesAStreamsNumber) {
  const std::filesystem::path folder = MakeTempFolder("quorlin-streams-");
  const std::string log = (folder / "log").string();
  for (int closed : {0, 1, 2}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(closed);
      platform::KeepStandardStreams();
      std::FILE *file = std::fopen(log.c_str(), "ab");
      _exit(file != nullptr && ::fileno(file) > 2 && ::fcntl(closed, F_GETFD) != -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stream " << closed;
  }
  std::filesystem::remove_all(folder);
}

} // namespace
#endif
