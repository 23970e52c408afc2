// Loading the management library, against the simulated one: each case runs
// in a fresh process of this program, since a process loads the library and
// reads its key setting once, and a library an earlier test loaded would
// answer the search for its name.
#include "zorvi/zorvi.h"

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
#include <optional>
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

const LoadCase kLoadCases[] = {
    LoadCase{"default_key", nullptr, "libZORVIa.so", 0, ""},
    LoadCase{"own_key", "{00000000-1111-2222-3333-444444444444}", "libZORVIa.so", 0, ""},
    LoadCase{"short_key", "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B3}", "libZORVIa.so", 3,
             "Invalid QUORLIN_CLIENT_KEY setting.\r\n"},
    LoadCase{"empty_key", "", "libZORVIa.so", 3, "Invalid QUORLIN_CLIENT_KEY setting.\r\n"},
    LoadCase{"missing_library", nullptr, "", 3,
             "Failed to load the management library libZORVIa.so.\r\n"},
    LoadCase{"missing_operation", nullptr, "../lab/without_fwinfo_t5/libZORVIa.so", 3,
             "The management library libZORVIa.so has no operation ZorviGetFwInfoT5.\r\n"}};

// The child's last line, after the messages: it ran its case to the end, so
// an exit code and an output that merely match (a child that ran no test
// exits 0 and writes nothing) cannot pass.
std::string ChildMarker(const char *name) { return std::string("-- case ") + name + " done\n"; }

class LibraryLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LibraryLoading, ReportsAndResolves) {
  const LoadCase &c = GetParam();
  fs::path out = fs::temp_directory_path() /
                 ("quorlin_load_" + std::to_string(::getpid()) + "_" + c.name + ".txt");
  pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::setenv("QUORLIN_LOAD_CASE", c.name, 1);
    ::setenv("QUORLIN_LOAD_OUT", out.c_str(), 1);
    if (*c.preload == '\0') {
      // The loader takes this search path at start: one holding the library
      // would find it.
      ::unsetenv("LD_LIBRARY_PATH");
    }
    ::execl("/proc/self/exe", "quorlin_unit_tests", "--gtest_filter=LibraryLoadingChild.Loads",
            static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.result);
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), c.output + ChildMarker(c.name));
  fs::remove(out);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryLoading, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase> &p) {
                           return std::string(p.param.name);
                         });

// One case of the test above, run only as its child process: the result of
// loading is the exit code, the messages go to standard output.
TEST(LibraryLoadingChild, Loads) {
  const char *name = std::getenv("QUORLIN_LOAD_CASE");
  if (name == nullptr) {
    GTEST_SKIP() << "run by LibraryLoading";
  }
  const LoadCase *found = nullptr;
  for (const LoadCase &c : kLoadCases) {
    found = std::strcmp(c.name, name) == 0 ? &c : found;
  }
  if (found == nullptr) {
    ::_exit(102);
  }
  const LoadCase &c = *found;
  std::fflush(stdout); // the test framework's own lines stay out of the file
  int fd = ::open(std::getenv("QUORLIN_LOAD_OUT"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 1);
  ClientKeySettings settings;
  if (c.key != nullptr) {
    settings.key = c.key;
  }
  fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  if (*c.preload != '\0' && ::dlopen((bin / c.preload).c_str(), RTLD_NOW) == nullptr) {
    ::_exit(100);
  }
  // What the library's loading says goes to the console.
  OutputTargets output;
  ConsoleTarget console(false, false);
  output.Attach(console);
  std::optional<ZorviLibrary> library = LoadManagementLibrary(output, settings);
  const int result = library ? 0 : 3;
  bool whole = true;
  for (const ZorviOperation &op : ZorviOperations()) {
    void *slot = nullptr;
    if (library) {
      std::memcpy(&slot, ZorviSlot(library->api, op), sizeof slot);
    }
    whole = whole && (!library || slot != nullptr);
  }
  std::fflush(stdout);
  std::fputs(ChildMarker(c.name).c_str(), stdout);
  std::fflush(stdout);
  ::_exit(whole ? result : 101);
}

} // namespace
