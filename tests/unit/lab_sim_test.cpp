// The simulated lab against its own contract: the library refuses what the
// maker's library would, faults fire where they are set, and the flash tools
// journal, back up and apply (or not) as the lab says.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The key the simulated library accepts by default; Read passes it unless a case supplies another,
// and a lab client_key replaces it.
constexpr const char *kSimKey = "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B34}";

// Resolves the running test binary through /proc/self/exe; the library copied by Open and the
// tools StartTool runs are taken from this folder.
fs::path BinFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Returns the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Overwrites the file with all of bytes, embedded NUL bytes included, which the binary images rely
// on.
void WriteFile(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Standard reflected CRC-32 over bytes[from, to): start with all ones, apply polynomial 0xEDB88320
// bit by bit, invert the result. The mask 0u - (crc & 1u) is all ones when the low bit is set and
// zero otherwise, choosing the XOR without a branch.
uint32_t Crc32Of(const std::string &bytes, std::size_t from, std::size_t to) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < to; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// A legacy memory image: magic, boot code 3.20, an option ROM (type 0) at
// 0x400 and a management image (type 3) at 0x800.
std::string LegacyMemory() {
  // 4096 zero bytes, with only the fields set below filled in, every 32-bit value stored most
  // significant byte first.
  std::string m(4096, '\0');
  // Writes v at at..at+3, most significant byte first.
  auto put32 = [&m](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      m[at + i] = static_cast<char>(v >> (24 - 8 * i));
    }
  };
  put32(0, 0x669955AA);
  // Entries at 20 and 32: the top byte of the word at +4 is the entry type (0, then 3) and the
  // word at +8 the image offset.
  put32(20 + 4, 0x00000040);
  put32(20 + 8, 0x400);
  put32(32 + 4, 0x03000040);
  put32(32 + 8, 0x800);
  // Boot code 3.20 as the bytes 3 and 20 at 150 and 151; the boot code write test expects 3 and 28
  // there afterwards.
  m[150] = 3;
  m[151] = 20;
  // The option ROM's first bytes at 0x400; a read of two words at 0x3FC returns four zero bytes
  // and then these.
  m[0x400] = '\x55';
  m[0x401] = '\xAA';
  return m;
}

// Adapter one (handle 0x101) is backed by one.bin, adapter two (handle 0x202) carries firmware
// versions as text and exit code 35 for -ump runs. Tests insert lines after "memory = one.bin" or
// "exit.-ump = 35", so each must appear once.
const char *kLabText = R"([library]
version = 7.5.6

[adapter one]
handle = 0x101
family = 2
description = "Simulated legacy adapter"
product = Legacy One
os_mac = 00112233AABC
mac = 00112233AABB
vendor_id = 0x1F2B
device_id = 0x7A01
subsys_vendor_id = 0x1E5A
subsys_device_id = 0x0A11
bus = 3
slot = 2
chip_rev_id = 0x5000
asic_rev_id = 0x5100
flash_cfg = 0x3000001
memory = one.bin
asf_enabled = 1
asf_version = A1.02
rom_text = 8.3.5
ncsi_text = 1.2.3
ncsi_kind = 0x20

[adapter two]
handle = 0x202
family = 4
mac = 00112233CCDD
os_mac = 00112233CCDD
fw_bootcode = 5.0.12
fw_rom = 6.0.2
exit.-ump = 35
)";

// Each test gets its own folder, named by process and test, holding lab.txt and one.bin; the
// library and tools find the lab and journal through ZORVI_SIM_LAB and ZORVI_SIM_JOURNAL, which
// forked tools and child processes inherit.
class Lab : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorlin_lab_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run of the same test left before creating the folder.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    WriteFile(folder_ / "lab.txt", kLabText);
    WriteFile(folder_ / "one.bin", LegacyMemory());
    ::setenv("ZORVI_SIM_LAB", (folder_ / "lab.txt").c_str(), 1);
    ::setenv("ZORVI_SIM_JOURNAL", (folder_ / "journal.txt").c_str(), 1);
  }
  // Closes the library copy and clears the environment settings single tests set, so none reaches
  // the next test.
  void TearDown() override {
    if (library_ != nullptr) {
      ::dlclose(library_);
    }
    ::unsetenv("ZORVI_SIM_STATS");
    ::unsetenv("ZORVI_SIM_HOLD");
    ::unsetenv("ZORVI_SIM_HOLD_LIMIT");
    fs::remove_all(folder_);
  }

  // Appends raw text after the existing sections; callers begin it with a section header.
  void AppendLab(const std::string &text) {
    std::ofstream(folder_ / "lab.txt", std::ios::app) << text;
  }

  // A private copy of the library, so that each test starts it afresh.
  void Open() {
    // copy_file throws if the copy already exists, so Open runs once per test; loading from a new
    // path makes dlopen start a separate instance.
    fs::path copy = folder_ / "libZORVIa.so";
    fs::copy_file(BinFolder() / "libZORVIa.so", copy);
    library_ = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
  }

  // Looks an operation up by name in the opened library; a missing name fails the test and yields
  // a null pointer.
  template <typename F> F Op(const char *name) {
    void *symbol = ::dlsym(library_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
  }

  // ZorviInitializeEx takes 0; a fault rule with from=0 makes this call return 0xE001.
  uint32_t Init() { return Op<uint32_t (*)(uint32_t)>("ZorviInitializeEx")(0); }
  uint32_t InitDiag(uint32_t h) { return Op<uint32_t (*)(uint32_t)>("ZorviInitDiag")(h); }
  // offset is in bytes and words counts 4-byte words, so buffer must hold 4 * words bytes; the
  // library takes 1 to 128 words at an offset that is a multiple of 4.
  uint32_t Read(uint32_t handle, uint32_t offset, void *buffer, uint32_t words,
                const char *key = kSimKey) {
    using Fn = uint32_t (*)(uint32_t, uint32_t, void *, uint32_t, const char *);
    return Op<Fn>("ZorviReadFirmware")(handle, offset, buffer, words, key);
  }

  // Lines added to an adapter's section, after the line `anchor` of it.
  void AddToAdapter(const std::string &anchor, const std::string &lines) {
    std::string lab = ReadFile(folder_ / "lab.txt");
    // The anchor must occur in the lab text; the file is read afresh, so earlier insertions are
    // kept.
    lab.insert(lab.find(anchor) + anchor.size(), "\n" + lines);
    WriteFile(folder_ / "lab.txt", lab);
  }

  // Each word reaches the tool as written: ">>" and "2>&1" too.
  int RunTool(const std::string &tool, const std::string &words) {
    return WaitForTool(StartTool(tool, words));
  }

  // Words are split at whitespace and no shell runs, so redirections arrive as plain arguments;
  // the child runs in the test folder with its output sent to /dev/null and exits 127 if chdir or
  // execv fails.
  pid_t StartTool(const std::string &tool, const std::string &words) {
    std::vector<std::string> argv{tool};
    std::istringstream split(words);
    for (std::string word; split >> word;) {
      argv.push_back(word);
    }
    pid_t child = ::fork();
    if (child == 0) {
      std::vector<char *> pointers;
      for (std::string &word : argv) {
        pointers.push_back(word.data());
      }
      pointers.push_back(nullptr);
      std::freopen("/dev/null", "w", stdout);
      if (::chdir(folder_.c_str()) == 0) {
        ::execv((BinFolder() / tool).c_str(), pointers.data());
      }
      std::_Exit(127);
    }
    return child;
  }

  // Returns the tool's exit code, or -1 when it could not be started or waited for or ended
  // without exiting.
  static int WaitForTool(pid_t child) {
    int status = 0;
    if (child == -1 || ::waitpid(child, &status, 0) != child) {
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path folder_;
  void *library_ = nullptr;
};

// A record operation, the handle it is asked for, the record size in bytes and its version, which
// sits in the first byte alone when byte_version is set and in the first 4-byte word otherwise.
struct RecordCase {
  const char *operation;
  uint32_t handle;
  std::size_t size;
  uint32_t version;
  bool byte_version;
};

class LabRecord : public Lab, public ::testing::WithParamInterface<RecordCase> {};

// The wrong version is one above the right one; it must be answered 0xE004 with byte 4 left zero,
// then the right version on a cleared record must succeed.
TEST_P(LabRecord, RefusesAWrongRecordVersionAndFillsTheRightOne) {
  const RecordCase &c = GetParam();
  Open();
  ASSERT_EQ(Init(), 0u);
  auto get = Op<uint32_t (*)(uint32_t, void *)>(c.operation);
  std::vector<unsigned char> record(c.size, 0);
  uint32_t wrong = c.version + 1;
  std::memcpy(record.data(), &wrong, c.byte_version ? 1 : 4);
  EXPECT_EQ(get(c.handle, record.data()), 0xE004u);
  EXPECT_EQ(record[4], 0) << "a refused record stays untouched";
  std::fill(record.begin(), record.end(), 0);
  std::memcpy(record.data(), &c.version, c.byte_version ? 1 : 4);
  EXPECT_EQ(get(c.handle, record.data()), 0u);
}

// ZorviGetFwInfoT4 is asked of adapter two (family 4), every other record of adapter one.
INSTANTIATE_TEST_SUITE_P(Records, LabRecord,
                         ::testing::Values(RecordCase{"ZorviGetNicInfo", 0x101, 1288, 16, false},
                                           RecordCase{"ZorviGetPciInfo", 0x101, 306, 17, false},
                                           RecordCase{"ZorviGetASFTable", 0x101, 1604, 8, true},
                                           RecordCase{"ZorviGetLegacyFwInfo", 0x101, 688, 9, false},
                                           RecordCase{"ZorviGetFwInfoT4", 0x202, 604, 7, false}));

// Values from adapter one's lab section must appear at fixed byte offsets of its NIC record, as
// native 32-bit words or NUL-terminated strings, and ncsi_text and ncsi_kind at 592 and 608 of the
// legacy firmware record.
TEST_F(Lab, RecordFieldsLieAtTheirOffsets) {
  Open();
  ASSERT_EQ(Init(), 0u);
  std::vector<unsigned char> nic(1288, 0);
  nic[0] = 16;
  ASSERT_EQ(Op<uint32_t (*)(uint32_t, void *)>("ZorviGetNicInfo")(0x101, nic.data()), 0u);
  // Copies the word out, since the offsets need not be aligned for a uint32_t.
  auto word = [&nic](std::size_t at) {
    uint32_t v;
    std::memcpy(&v, nic.data() + at, 4);
    return v;
  };
  EXPECT_EQ(word(8), 2u);
  EXPECT_EQ(word(12), 0x101u);
  EXPECT_STREQ(reinterpret_cast<char *>(&nic[180]), "Legacy One");
  EXPECT_STREQ(reinterpret_cast<char *>(&nic[328]), "00112233AABC");
  EXPECT_STREQ(reinterpret_cast<char *>(&nic[348]), "00112233AABB");
  EXPECT_EQ(word(432), 0x7A01u);
  EXPECT_EQ(word(440), 0x0A11u);
  EXPECT_EQ(word(540), 2u);
  EXPECT_EQ(word(580), 0x5100u);

  std::vector<unsigned char> t2(688, 0);
  t2[0] = 9;
  ASSERT_EQ(Op<uint32_t (*)(uint32_t, void *)>("ZorviGetLegacyFwInfo")(0x101, t2.data()), 0u);
  EXPECT_STREQ(reinterpret_cast<char *>(&t2[592]), "1.2.3");
  EXPECT_EQ(t2[608], 0x20);
}

// The statuses show the order of the library's checks: 0xE002 before initialisation, 0xE007 before
// InitDiag, 0xE003 for an unknown handle, 0xE008 for a second InitDiag, 0xE005 for a key one
// character short, 0xE006 for another full-length key, 0xE009 for 0 or 129 words, 0xE00A for
// offset 2 and 0xE00B past the image's 4096 bytes.
TEST_F(Lab, MemoryReadsAreCheckedAsTheLibraryWould) {
  Open();
  unsigned char buffer[4 * 129];
  EXPECT_EQ(Read(0x101, 0, buffer, 1), 0xE002u) << "before initialisation";
  ASSERT_EQ(Init(), 0u);
  EXPECT_EQ(Read(0x101, 0, buffer, 1), 0xE007u) << "diagnostic access closed";
  EXPECT_EQ(Read(0x999, 0, buffer, 1), 0xE003u);
  ASSERT_EQ(InitDiag(0x101), 0u);
  EXPECT_EQ(InitDiag(0x101), 0xE008u);
  EXPECT_EQ(Read(0x101, 0, buffer, 1, "{6F1C2B7E-3D45-4A9B-8E10-5C2D7A9F0B3}"), 0xE005u);
  ASSERT_EQ(Read(0x101, 0, buffer, 1), 0u);
  // The image begins with the magic written most significant byte first, so byte 0 is 0x66 and
  // byte 3 is 0xAA.
  EXPECT_EQ(buffer[0], 0x66);
  EXPECT_EQ(buffer[3], 0xAA);
  EXPECT_EQ(Read(0x101, 0, buffer, 1, "{00000000-0000-0000-0000-000000000000}"), 0xE006u);
  EXPECT_EQ(Read(0x101, 0, buffer, 0), 0xE009u);
  EXPECT_EQ(Read(0x101, 0, buffer, 129), 0xE009u);
  EXPECT_EQ(Read(0x101, 2, buffer, 1), 0xE00Au);
  // 4092 is the last aligned word of the 4096-byte image, so one word fits and two run past it.
  EXPECT_EQ(Read(0x101, 4092, buffer, 1), 0u);
  EXPECT_EQ(Read(0x101, 4092, buffer, 2), 0xE00Bu);
}

// Each call reads its range from the image file: across a wrapping
// EEPROM's end from its start again, and nothing from a file that is not
// there, is empty or is a folder, whatever the range.
TEST_F(Lab, MemoryReadsTakeTheirRangeFromTheImageFile) {
  WriteFile(folder_ / "empty.bin", "");
  WriteFile(folder_ / "tiny.bin", "ABCDEFGH");
  fs::create_directories(folder_ / "folder.bin");
  // Each extra adapter points at one of the files; memory_wrap = yes lets a read continue from the
  // file's start once it passes the end.
  const char *kinds[][2] = {
      {"0x303", "one.bin\nmemory_wrap = yes"},
      {"0x404", "none.bin"},
      {"0x505", "empty.bin"},
      {"0x606", "folder.bin"},
      {"0x707", "tiny.bin\nmemory_wrap = yes"},
  };
  for (const auto &kind : kinds) {
    AppendLab(std::string("\n[adapter ") + kind[0] + "]\nhandle = " + kind[0] +
              "\nfamily = 2\nmemory = " + kind[1] + "\n");
  }
  Open();
  ASSERT_EQ(Init(), 0u);
  for (uint32_t handle : {0x101u, 0x303u, 0x404u, 0x505u, 0x606u, 0x707u}) {
    ASSERT_EQ(InitDiag(handle), 0u);
  }
  struct Case {
    uint32_t handle, offset, words, status;
    std::vector<unsigned char> bytes; // the first bytes read
  };
  // With wrapping, 4092 on 0x303 yields the last word and then the magic, and 3 * 4096 + 0x400
  // reduces to 0x400; the 8-byte tiny.bin read from 4 gives EFGH, then ABCD and EFGH over and
  // over. Missing, empty and folder files answer 0xE00C for any range.
  const Case cases[] = {
      {0x101, 0x3FC, 2, 0, {0, 0, 0, 0, 0x55, 0xAA}},
      {0x303, 4092, 2, 0, {0, 0, 0, 0, 0x66, 0x99, 0x55, 0xAA}},
      {0x303, 3 * 4096 + 0x400, 1, 0, {0x55, 0xAA}},
      {0x303, 4096 - 8, 128, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0x66, 0x99, 0x55, 0xAA}},
      {0x404, 0, 1, 0xE00C, {}},
      {0x505, 0, 1, 0xE00C, {}},
      {0x606, 0, 1, 0xE00C, {}},
      {0x606, 1 << 20, 2, 0xE00C, {}},
      {0x707,
       4,
       4,
       0,
       {'E', 'F', 'G', 'H', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'A', 'B', 'C', 'D'}},
  };
  for (const Case &c : cases) {
    // Zeroed per case; only the first bytes.size() bytes are compared.
    unsigned char buffer[4 * 128] = {};
    EXPECT_EQ(Read(c.handle, c.offset, buffer, c.words), c.status)
        << std::hex << c.handle << " at " << c.offset;
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + c.bytes.size()), c.bytes)
        << std::hex << c.handle << " at " << c.offset;
  }
}

TEST_F(Lab, ALabKeyIsTheOnlyOneAccepted) {
  // A lab client_key replaces the default: kSimKey, though passed first, is refused with 0xE006
  // and only the lab's key reads.
  AppendLab("[library]\nclient_key = {00000000-1111-2222-3333-444444444444}\n");
  Open();
  ASSERT_EQ(Init(), 0u);
  ASSERT_EQ(InitDiag(0x101), 0u);
  unsigned char buffer[4];
  EXPECT_EQ(Read(0x101, 0, buffer, 1), 0xE006u) << "another key, though first";
  EXPECT_EQ(Read(0x101, 0, buffer, 1, "{00000000-1111-2222-3333-444444444444}"), 0u);
}

TEST_F(Lab, AFaultOnTheNthCallFiresThereOnly) {
  // call=3 fails only the third ZorviReadFirmware call; Init and InitDiag before it leave that
  // count alone, so counts are kept per operation.
  AppendLab("[faults]\nfail = ZorviReadFirmware 0x77 call=3\n");
  Open();
  ASSERT_EQ(Init(), 0u);
  ASSERT_EQ(InitDiag(0x101), 0u);
  unsigned char buffer[8];
  std::vector<uint32_t> statuses;
  for (int i = 0; i < 5; ++i) {
    statuses.push_back(Read(0x101, 0, buffer, 1));
  }
  EXPECT_EQ(statuses, (std::vector<uint32_t>{0, 0, 0x77, 0, 0}));
}

TEST_F(Lab, AFaultFromTheNthCallFiresOnEveryLaterCall) {
  // from=N fails call N and every later one of that operation; InitDiag's first, successful call
  // counts as its first, and the rule fires whatever the handle.
  AppendLab("[faults]\nfail = ZorviReadFirmware 0x79 from=3\nfail = ZorviInitDiag 0x7A from=2\n");
  Open();
  ASSERT_EQ(Init(), 0u);
  ASSERT_EQ(InitDiag(0x101), 0u);
  EXPECT_EQ(InitDiag(0x999), 0x7Au) << "from its second call on, whatever the handle";
  EXPECT_EQ(InitDiag(0x101), 0x7Au);
  unsigned char buffer[8];
  std::vector<uint32_t> statuses;
  for (int i = 0; i < 5; ++i) {
    statuses.push_back(Read(0x101, 0, buffer, 1));
  }
  EXPECT_EQ(statuses, (std::vector<uint32_t>{0, 0, 0x79, 0x79, 0x79}));
}

TEST_F(Lab, AFaultFromCallZeroMakesTheLabUnreadable) {
  AppendLab("[faults]\nfail = ZorviInitDiag 0x7A from=0\n");
  Open();
  EXPECT_EQ(Init(), 0xE001u);
}

TEST_F(Lab, AFaultAtAnOffsetFiresForReadsCoveringIt) {
  // The rule fires for each read whose byte range includes 0x102: 0xF8 for two words ends at 0xFF,
  // 0xFC for two spans 0xFC to 0x103, 0x100 for one spans 0x100 to 0x103, and 0x104 starts past
  // it.
  AppendLab("[faults]\nfail = ZorviReadFirmware 0x78 offset=0x102 handle=0x101\n");
  Open();
  ASSERT_EQ(Init(), 0u);
  ASSERT_EQ(InitDiag(0x101), 0u);
  unsigned char buffer[16];
  EXPECT_EQ(Read(0x101, 0xF8, buffer, 2), 0u);
  EXPECT_EQ(Read(0x101, 0xFC, buffer, 2), 0x78u);
  EXPECT_EQ(Read(0x101, 0x100, buffer, 1), 0x78u);
  EXPECT_EQ(Read(0x101, 0x104, buffer, 1), 0u);
}

TEST_F(Lab, CountsCallsAndWordsPerOperationAndAdapter) {
  ::setenv("ZORVI_SIM_STATS", (folder_ / "stats.txt").c_str(), 1);
  // The counts are written when the process ends, by every instance of the
  // library in it: the calls are made in a fresh process of this program.
  pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::setenv("QUORLIN_LAB_COUNTS_FOLDER", folder_.c_str(), 1);
    ::execl("/proc/self/exe", "quorlin_unit_tests", "--gtest_filter=LabCountsChild.MakesTheCalls",
            static_cast<char *>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Four calls, with 16 + 2 = 18 words from the two reads; Init and InitDiag count no words, and
  // the adapter lines leave out ZorviInitializeEx, which takes no handle.
  EXPECT_EQ(ReadFile(folder_ / "stats.txt"),
            "total calls 4 words 18\n"
            "op ZorviInitializeEx calls 1 words 0\n"
            "op ZorviInitDiag calls 1 words 0\n"
            "op ZorviReadFirmware calls 2 words 18\n"
            "adapter 0x00000101 op ZorviInitDiag calls 1 words 0\n"
            "adapter 0x00000101 op ZorviReadFirmware calls 2 words 18\n");
}

// The calls of the test above, run only as its child process.
class LabCountsChild : public Lab {
protected:
  void SetUp() override {}    // the parent's lab and settings stand
  void TearDown() override {} // and the parent clears them
};

// Skips unless the parent test set the folder; folder_ is set so Open copies the library into the
// parent's folder.
TEST_F(LabCountsChild, MakesTheCalls) {
  const char *folder = std::getenv("QUORLIN_LAB_COUNTS_FOLDER");
  if (folder == nullptr) {
    GTEST_SKIP() << "run by Lab.CountsCallsAndWordsPerOperationAndAdapter";
  }
  folder_ = folder;
  Open();
  unsigned char buffer[64];
  EXPECT_EQ(Init(), 0u);
  EXPECT_EQ(InitDiag(0x101), 0u);
  EXPECT_EQ(Read(0x101, 0, buffer, 16), 0u);
  EXPECT_EQ(Read(0x101, 64, buffer, 2), 0u);
}

// bc.bin is a 12-byte header with the text 3.28; the run must back up the old memory, write 3 and
// 28 at 150 and 151, store at 252 the CRC-32 of bytes 116 to 251 in native order, and journal its
// cwd, each word and its exit.
TEST_F(Lab, BootCodeWriteJournalsBacksUpAndApplies) {
  WriteFile(folder_ / "bc.bin", std::string("LAB\x1A\0\0\0\0\0\0\0\0"
                                            "3.28",
                                            16));
  std::string before = ReadFile(folder_ / "one.bin");
  EXPECT_EQ(RunTool("torvel", "00112233AABB upgrade -noreset -F -bc bc.bin backup.bin"), 0);
  EXPECT_EQ(ReadFile(folder_ / "backup.bin"), before);
  std::string after = ReadFile(folder_ / "one.bin");
  EXPECT_EQ(after[150], 3);
  EXPECT_EQ(after[151], 28);
  uint32_t crc = Crc32Of(after, 116, 252);
  uint32_t stored;
  std::memcpy(&stored, after.data() + 252, 4);
  EXPECT_EQ(stored, crc);
  EXPECT_EQ(ReadFile(folder_ / "journal.txt"),
            "run torvel\ncwd " + fs::canonical(folder_).string() +
                "\nword 00112233AABB\nword upgrade\nword -noreset\nword -F\nword -bc\n"
                "word bc.bin\nword backup.bin\nexit 0\nend\n");
}

TEST_F(Lab, JumperInProtectPositionLeavesTheMemoryUnchanged) {
  std::string lab = ReadFile(folder_ / "lab.txt");
  // 16 is the length of "memory = one.bin", so the jumper line is inserted right after it.
  lab.replace(lab.find("memory = one.bin"), 16, "memory = one.bin\njumper = protect");
  WriteFile(folder_ / "lab.txt", lab);
  WriteFile(folder_ / "bc.bin", std::string("LAB\x1A\0\0\0\0\0\0\0\0"
                                            "3.28",
                                            16));
  std::string before = ReadFile(folder_ / "one.bin");
  // The protected run still succeeds and writes the backup, but one.bin must stay as it was.
  EXPECT_EQ(RunTool("torvel", "00112233AABB upgrade -noreset -F -bc bc.bin backup.bin"), 0);
  EXPECT_EQ(ReadFile(folder_ / "backup.bin"), before);
  EXPECT_EQ(ReadFile(folder_ / "one.bin"), before);
}

// Exit 64 for malformed command lines, 65 when marnel is given adapter one, 13 for a missing
// image, and otherwise the lab's exit.<option> code; applied versions and settings are written
// back into the lab file.
TEST_F(Lab, ToolRunsAnswerAsTheLabSays) {
  WriteFile(folder_ / "ump.bin", std::string("UMP\x1A\0\0\0\0\0\0\0\0"
                                             "5.1.7",
                                             17));
  // An option ROM with 3, 1, 7 at +8 to +10, read as patch, minor, major, so the lab must record
  // fw_rom = 7.1.3.
  WriteFile(folder_ / "rom.bin", std::string("\x55\xAA\0\0\0\0\0\0\x03\x01\x07\0", 12));
  struct {
    const char *tool;
    const char *words;
    int exit_code;
  } cases[] = {
      // malformed lines
      {"torvel", "00112233AABB upgrade -F -bc bc.bin b.bin", 64},
      {"torvel", "00112233AABB upgrade -noreset -ncsi x.bin b.bin", 64},
      {"marnel", "00112233CCDD cfg -2p5g 2", 64},
      {"torvel", "0011223 restorenvram b.bin", 64},
      // adapter and image
      {"marnel", "00112233AABB upgrade -noreset -mba rom.bin b.bin", 65},
      {"marnel", "00112233CCDD upgrade -noreset -mba missing.bin b.bin", 13},
      // the lab's exit code, and the versions applied
      {"marnel", "00112233CCDD upgrade -noreset -F -ump ump.bin b.bin >> log.txt", 35},
      {"marnel", "00112233CCDD upgrade -noreset -mba rom.bin b.bin", 0},
      {"marnel", "00112233CCDD cfg -gen2 1", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(RunTool(c.tool, c.words), c.exit_code) << c.tool << " " << c.words;
  }
  std::string lab = ReadFile(folder_ / "lab.txt");
  EXPECT_NE(lab.find("fw_ump = 5.1.7\n"), std::string::npos) << lab;
  EXPECT_NE(lab.find("fw_rom = 7.1.3\n"), std::string::npos) << lab;
  EXPECT_NE(lab.find("cfg.-gen2 = 1\n"), std::string::npos) << lab;
  // The -ump run still appended its report to log.txt and applied 5.1.7 although it exited with
  // the lab's 35.
  EXPECT_EQ(ReadFile(folder_ / "log.txt"), "marnel: adapter 00112233CCDD: -ump: written\n");
}

// Boot code write for adapter one without -F.
constexpr const char *kBootCodeWrite = "00112233AABB upgrade -noreset -bc bc.bin backup.bin";

// write = all, backup or none decides whether a run writes the backup and the change; a
// write.<option> line overrides the general one whichever comes first, write.-mba leaves -bc
// alone, an unknown value exits 67, and with none the lab's exit code still holds.
TEST_F(Lab, WriteSettingsChooseWhatAToolRunWrites) {
  struct {
    const char *tool;
    const char *settings; // for adapter one (torvel) or two (marnel)
    const char *words;
    int exit_code;
    bool backup;  // backup.bin written
    bool changed; // the memory image or the lab file
  } cases[] = {
      {"torvel", "", kBootCodeWrite, 0, true, true},
      {"torvel", "write = all", kBootCodeWrite, 0, true, true},
      {"torvel", "write = backup", kBootCodeWrite, 0, true, false},
      {"torvel", "write = none\nexit.-bc = 35", kBootCodeWrite, 35, false, false},
      {"torvel", "write = none\nwrite.-bc = all", kBootCodeWrite, 0, true, true},
      {"torvel", "write.-bc = none\nwrite = all", kBootCodeWrite, 0, false, false},
      {"torvel", "write.-mba = none", kBootCodeWrite, 0, true, true},
      {"torvel", "write = whatever", kBootCodeWrite, 67, false, false},
      {"torvel", "", "00112233AABC restorenvram saved.bin", 0, false, true},
      {"torvel", "write = backup", "00112233AABC restorenvram saved.bin", 0, false, false},
      {"marnel", "", "00112233CCDD cfg -gen2 1", 0, false, true},
      {"marnel", "write.-gen2 = none", "00112233CCDD cfg -gen2 1", 0, false, false},
  };
  std::string saved = LegacyMemory();
  saved[151] = 10;
  WriteFile(folder_ / "saved.bin", saved);
  WriteFile(folder_ / "bc.bin", std::string("LAB\x1A\0\0\0\0\0\0\0\0"
                                            "3.28",
                                            16));
  // Each case restores the lab text, the image and the absent backup before its own settings are
  // inserted.
  for (const auto &c : cases) {
    WriteFile(folder_ / "lab.txt", kLabText);
    WriteFile(folder_ / "one.bin", LegacyMemory());
    fs::remove(folder_ / "backup.bin");
    AddToAdapter(c.tool == std::string("torvel") ? "memory = one.bin" : "exit.-ump = 35",
                 c.settings);
    std::string lab = ReadFile(folder_ / "lab.txt");
    EXPECT_EQ(RunTool(c.tool, c.words), c.exit_code) << c.settings << " | " << c.words;
    EXPECT_EQ(fs::exists(folder_ / "backup.bin"), c.backup) << c.settings << " | " << c.words;
    // one.bin is compared with a fresh image and the lab with its text just before the run, so
    // marnel's cfg lines written into the lab count as a change.
    bool changed =
        ReadFile(folder_ / "one.bin") != LegacyMemory() || ReadFile(folder_ / "lab.txt") != lab;
    EXPECT_EQ(changed, c.changed) << c.settings << " | " << c.words;
  }
}

TEST_F(Lab, AToolWritingNothingStillReportsItsRun) {
  // With write = none the run must still report -bc as written and journal exit 0.
  AddToAdapter("memory = one.bin", "write = none");
  WriteFile(folder_ / "bc.bin", std::string("LAB\x1A\0\0\0\0\0\0\0\0"
                                            "3.28",
                                            16));
  EXPECT_EQ(RunTool("torvel", std::string(kBootCodeWrite) + " >> log.txt"), 0);
  EXPECT_EQ(ReadFile(folder_ / "log.txt"), "torvel: adapter 00112233AABB: -bc: written\n");
  EXPECT_NE(ReadFile(folder_ / "journal.txt").find("exit 0\nend\n"), std::string::npos);
}

// A held tool creates release.held and waits while the release file exists; the test polls up to
// 6000 times at 10 ms, then checks the tool has neither ended nor journalled before removing
// release.
TEST_F(Lab, AHeldToolWaitsForItsReleaseFile) {
  // Set in the lab for one adapter, or for every run in the environment.
  for (bool in_lab : {true, false}) {
    WriteFile(folder_ / "lab.txt", kLabText);
    fs::remove(folder_ / "journal.txt");
    fs::remove(folder_ / "release.held");
    WriteFile(folder_ / "release", "");
    if (in_lab) {
      AddToAdapter("memory = one.bin", "hold = release");
    } else {
      ::setenv("ZORVI_SIM_HOLD", "release", 1);
    }
    pid_t child = StartTool("torvel", "00112233AABC restorenvram one.bin");
    ASSERT_NE(child, -1);
    for (int i = 0; i < 6000 && !fs::exists(folder_ / "release.held"); ++i) {
      ::usleep(10000);
    }
    ASSERT_TRUE(fs::exists(folder_ / "release.held")) << in_lab;
    // waitpid with WNOHANG returns 0 while the tool is still running.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "ended while held";
    EXPECT_FALSE(fs::exists(folder_ / "journal.txt")) << "answered while held";
    fs::remove(folder_ / "release");
    EXPECT_EQ(WaitForTool(child), 0) << in_lab;
    ::unsetenv("ZORVI_SIM_HOLD");
  }
}

// With ZORVI_SIM_HOLD_LIMIT at 0 and release never removed, both kinds of hold give up with exit
// 70, writing neither backup nor memory.
TEST_F(Lab, AToolHeldPastItsLimitGivesUp) {
  ::setenv("ZORVI_SIM_HOLD_LIMIT", "0", 1);
  WriteFile(folder_ / "release", "");
  WriteFile(folder_ / "bc.bin", std::string("LAB\x1A\0\0\0\0\0\0\0\0"
                                            "3.28",
                                            16));
  for (bool in_lab : {true, false}) {
    WriteFile(folder_ / "lab.txt", kLabText);
    if (in_lab) {
      AddToAdapter("memory = one.bin", "hold = release");
    } else {
      ::setenv("ZORVI_SIM_HOLD", "release", 1);
    }
    EXPECT_EQ(RunTool("torvel", kBootCodeWrite), 70) << in_lab;
    EXPECT_FALSE(fs::exists(folder_ / "backup.bin")) << in_lab;
    EXPECT_EQ(ReadFile(folder_ / "one.bin"), LegacyMemory()) << in_lab;
    ::unsetenv("ZORVI_SIM_HOLD");
  }
  EXPECT_NE(ReadFile(folder_ / "journal.txt").find("exit 70\nend\n"), std::string::npos);
}

// restorenvram, given adapter one's OS MAC, writes saved.bin, which differs at byte 151, over
// one.bin; 2>&1 is passed along with >> as words.
TEST_F(Lab, RestoreWritesTheBackupBack) {
  std::string saved = LegacyMemory();
  saved[151] = 10;
  WriteFile(folder_ / "saved.bin", saved);
  EXPECT_EQ(RunTool("torvel", "00112233AABC restorenvram saved.bin >> log.txt 2>&1"), 0);
  EXPECT_EQ(ReadFile(folder_ / "one.bin"), saved);
  EXPECT_EQ(ReadFile(folder_ / "log.txt"),
            "torvel: adapter 00112233AABC: restorenvram: restored\n");
}

} // namespace
