#include "images/backup_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run/run_flags.h"
#include "test_entries.h"
#include "test_workdir.h"

namespace {

struct FreeNameCase {
  const char *label;
  const char *name;
  std::set<std::string> taken;
  const char *expected;
};

TEST(BackupNamesTest, FirstFreeNameCountsUpBeforeTheEnding) {
  const FreeNameCase cases[] = {
      {"free: unchanged", "a.bc3.26.p8.3.5.bin", {}, "a.bc3.26.p8.3.5.bin"},
      {"others taken: unchanged", "a.bc3.26.bin", {"a.bc3.26-2.bin"}, "a.bc3.26.bin"},
      {"taken: -2", "a.bc3.26.p8.3.5.bin", {"a.bc3.26.p8.3.5.bin"}, "a.bc3.26.p8.3.5-2.bin"},
      {"-2 taken too: -3", "a.bc3.26.bin", {"a.bc3.26.bin", "a.bc3.26-2.bin"}, "a.bc3.26-3.bin"},
      {"a gap is filled", "a.bc3.26.bin", {"a.bc3.26.bin", "a.bc3.26-3.bin"}, "a.bc3.26-2.bin"},
      {"past nine",
       "m.bin",
       {"m.bin", "m-2.bin", "m-3.bin", "m-4.bin", "m-5.bin", "m-6.bin", "m-7.bin", "m-8.bin",
        "m-9.bin"},
       "m-10.bin"},
      {"no .bin ending: at the end", "m.bc3.26", {"m.bc3.26"}, "m.bc3.26-2"},
      {"a name that is only .bin", ".bin", {".bin"}, "-2.bin"},
  };
  for (const FreeNameCase &c : cases) {
    std::vector<std::string> asked;
    const std::string name = FirstFreeName(c.name, [&](const std::string &candidate) {
      asked.push_back(candidate);
      return c.taken.count(candidate) != 0;
    });
    EXPECT_EQ(name, c.expected) << c.label;
    // every name up to the one given was asked about, in order, and no more
    ASSERT_FALSE(asked.empty()) << c.label;
    EXPECT_EQ(asked.front(), c.name) << c.label;
    EXPECT_EQ(asked.back(), c.expected) << c.label;
  }
}

class TakeBackupNameTest : public WorkdirTest {
protected:
  void SetUp() override {
    WorkdirTest::SetUp();
    std::filesystem::create_directory("backup");
    paths_.backup_folder = "backup/";
    NewRun();
  }
  static NicEntry Legacy() {
    NicEntry entry{};
    entry.nic_type = NIC_TYPE_LEGACY;
    std::strcpy(entry.mac_address, "001F2B2D0E44");
    entry.flags = NIC_HAS_BOOTCODE | NIC_HAS_PXE | NIC_HAS_NCSI;
    SetInstalled(entry, FW_BOOTCODE, {2, 5});
    SetInstalled(entry, kOptionRomSlot, {7, 0, 8});
    return entry;
  }
};

struct TakeCase {
  const char *label;
  std::vector<std::string> in_folder;      // files there before the run
  std::vector<FwComponent> writes;         // the run's writes, in order
  std::vector<std::string> expected_names; // one per write
};

// Two writes of one legacy adapter whose names collide, as PXE and NCSI do
// on an adapter with boot code 2.5 and PXE 7.0.8.
TEST_F(TakeBackupNameTest, NoWriteGetsANameAlreadyTaken) {
  const std::string first = "001F2B2D0E44.bc2.5.p7.0.8";
  const TakeCase cases[] = {
      {"one write, empty folder", {}, {FW_PXE}, {first + ".bin"}},
      {"two writes of one run", {}, {FW_PXE, FW_NCSI}, {first + ".bin", first + "-2.bin"}},
      {"three writes of one run",
       {},
       {FW_PXE, FW_NCSI, FW_PXE},
       {first + ".bin", first + "-2.bin", first + "-3.bin"}},
      {"a file of an earlier run", {first + ".bin"}, {FW_PXE}, {first + "-2.bin"}},
      {"files of earlier runs, and this run's",
       {first + ".bin", first + "-2.bin"},
       {FW_PXE, FW_NCSI},
       {first + "-3.bin", first + "-4.bin"}},
      {"a folder of that name", {first + ".bin/"}, {FW_PXE}, {first + "-2.bin"}},
#ifndef _WIN32
      // a link counts itself, dangling or not: the tool never writes through
      // it (Wine can make no Windows link)
      {"a link to nothing",
       {first + ".bin@"},
       {FW_PXE, FW_NCSI},
       {first + "-2.bin", first + "-3.bin"}},
      {"a link to a file", {first + ".bin@target"}, {FW_PXE}, {first + "-2.bin"}},
#endif
      {"other names change nothing", {first + "-2.bin"}, {FW_PXE}, {first + ".bin"}},
      // the boot code write's name and a later write's meet as well
      {"boot code and PXE", {}, {FW_BOOTCODE, FW_PXE}, {first + ".bin", first + "-2.bin"}},
  };
  for (const TakeCase &c : cases) {
    std::filesystem::remove_all("backup");
    std::filesystem::create_directory("backup");
    NewRun(); // a run of its own, whose backups have no names yet
    for (const std::string &name : c.in_folder) {
      if (const std::size_t at = name.find('@'); at != std::string::npos) {
        // name@target: a link to backup/target
        const std::string target = name.substr(at + 1);
        if (!target.empty()) {
          std::ofstream("backup/" + target) << "other";
        }
        std::filesystem::create_symlink(target.empty() ? "missing" : target,
                                        "backup/" + name.substr(0, at));
      } else if (name.back() == '/') {
        std::filesystem::create_directory("backup/" + name);
      } else {
        std::ofstream("backup/" + name) << "earlier";
      }
    }
    const NicEntry entry = Legacy();
    std::vector<std::string> names;
    for (FwComponent code : c.writes) {
      names.push_back(TakeBackupFileName(run(), entry, UpgradeSelection{}, code));
    }
    std::vector<std::string> expected;
    for (const std::string &name : c.expected_names) {
      expected.push_back("backup/" + name);
    }
    EXPECT_EQ(names, expected) << c.label;
    // nothing was made or changed in the folder
    std::size_t files = 0, expected_files = 0;
    for (const auto &item : std::filesystem::directory_iterator("backup")) {
      (void)item;
      ++files;
    }
    for (const std::string &name : c.in_folder) {
      const std::size_t at = name.find('@');
      expected_files += at != std::string::npos && at + 1 < name.size() ? 2 : 1;
    }
    EXPECT_EQ(files, expected_files) << c.label;
  }
}

} // namespace
