// Sanitizer builds only: a sanitizer report must end a process with the
// sanitizers' own exit code, which the linux-asan test preset sets
// (CMakePresets.json, ASAN_OPTIONS and UBSAN_OPTIONS; clang's two sanitizers
// share one runtime, so one code). Their default, 1, is an exit code the
// program gives too, so a report could pass for a result. Each case makes its
// fault in a fresh process of this program and requires that code and the
// report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_files.h"

namespace {

struct FaultCase {
  const char *name;
  const char *report; // a part of the sanitizer's report
};

const FaultCase kFaultCases[] = {
    {"heap_overflow", "AddressSanitizer: heap-buffer-overflow"},
    {"signed_overflow", "runtime error: signed integer overflow"},
};

class SanitizerExit : public testing::TestWithParam<FaultCase> {};

TEST_P(SanitizerExit, EndsTheProcessWithItsOwnCode) {
  const FaultCase &c = GetParam();
  const std::filesystem::path folder = MakeTempFolder("quorlin-sanitizer-");
  const std::filesystem::path report = folder / "report.txt";
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::setenv("QUORLIN_SANITIZER_FAULT", c.name, 1);
    ::execl("/proc/self/exe", "quorlin_unit_tests", "--gtest_filter=SanitizerFaultChild.Faults",
            static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::ifstream in(report, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), QUORLIN_SANITIZER_EXITCODE)
      << "expected under ctest --preset linux-asan, whose environment sets the codes\n"
      << text;
  EXPECT_NE(text.find(c.report), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Faults, SanitizerExit, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase> &p) {
                           return std::string(p.param.name);
                         });

// The fault of one case above, run only as its child process. Getting past
// the fault means no report ended the process: exit code 0.
TEST(SanitizerFaultChild, Faults) {
  const char *name = std::getenv("QUORLIN_SANITIZER_FAULT");
  if (name == nullptr) {
    GTEST_SKIP() << "run by SanitizerExit";
  }
  volatile int past_end = 4; // unknown to the compiler: the check happens at run time
  if (std::strcmp(name, "heap_overflow") == 0) {
    char *bytes = new char[4];
    bytes[past_end] = 1;
    delete[] bytes;
  } else if (std::strcmp(name, "signed_overflow") == 0) {
    volatile int largest = INT_MAX;
    volatile int sum = largest + past_end;
    (void)sum;
  }
  ::_exit(0);
}

} // namespace
