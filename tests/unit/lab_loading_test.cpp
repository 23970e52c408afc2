// Loading the management library, against the simulated one: each case runs
// in a child process, since a process loads the library and reads its key
// setting once.
#include "platform/zorvi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct LoadCase {
  const char *name;
  const char *key;     // QUORLIN_CLIENT_KEY, nullptr: unset
  const char *preload; // a build of the library already in the process, "" none
  int result;
  const char *output;
};

class LibraryLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LibraryLoading, ReportsAndResolves) {
  const LoadCase &c = GetParam();
  if (std::getenv("LD_LIBRARY_PATH") != nullptr && *c.preload == '\0') {
    GTEST_SKIP() << "LD_LIBRARY_PATH may make the library findable";
  }
  fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  fs::path out = fs::temp_directory_path() /
                 ("quorlin_load_" + std::to_string(::getpid()) + "_" + c.name + ".txt");
  pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    if (c.key == nullptr) {
      ::unsetenv("QUORLIN_CLIENT_KEY");
    } else {
      ::setenv("QUORLIN_CLIENT_KEY", c.key, 1);
    }
    // A library already loaded answers the search for its name.
    if (*c.preload != '\0' && ::dlopen((bin / c.preload).c_str(), RTLD_NOW) == nullptr) {
      ::_exit(100);
    }
    zorvi = ZorviApi{};
    int result = LoadManagementLibrary();
    bool all_or_none = true;
    for (const ZorviOperation &op : ZorviOperations()) {
      void *slot = nullptr;
      std::memcpy(&slot, op.slot, sizeof slot);
      all_or_none = all_or_none && ((slot != nullptr) == (result == 0));
    }
    std::fflush(stdout);
    ::_exit(all_or_none ? result : 101);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.result);
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), c.output);
  fs::remove(out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryLoading,
    ::testing::Values(
        LoadCase{"default_key", nullptr, "libZORVIa.so", 0, ""},
        LoadCase{"own_key", "{00000000-1111-2222-3333-444444444444}", "libZORVIa.so", 0, ""},
        LoadCase{"short_key", "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B3}", "libZORVIa.so", 3,
                 "Invalid QUORLIN_CLIENT_KEY setting.\r\n"},
        LoadCase{"empty_key", "", "libZORVIa.so", 3, "Invalid QUORLIN_CLIENT_KEY setting.\r\n"},
        LoadCase{"missing_library", nullptr, "", 3,
                 "Failed to load the management library libZORVIa.so.\r\n"},
        LoadCase{"missing_operation", nullptr, "../lab/without_fwinfo_t5/libZORVIa.so", 3,
                 "The management library libZORVIa.so has no operation ZorviGetFwInfoT5.\r\n"}),
    [](const ::testing::TestParamInfo<LoadCase> &p) { return std::string(p.param.name); });

} // namespace
