// The folders the program makes belong to the administrators: others may
// read them but not put files in them. A folder already there is left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system.h"
#include "test_files.h"

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#else
#include <sys/stat.h>
#endif

namespace {

// Each test gets a fresh temporary folder, which is removed with everything in it afterwards.
class FolderAccessTest : public testing::Test {
protected:
  void SetUp() override { dir_ = MakeTempFolder("quorlin-folders-"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char *name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(FolderAccessTest, FolderThereAlreadyIsReportedAndKept) {
  // The first call must succeed, and the second call on the same path must report an error that
  // IsAlreadyExistsError recognises.
  ASSERT_EQ(platform::MakeDirectory(Path("made")), 0);
  const int again = platform::MakeDirectory(Path("made"));
  EXPECT_NE(again, 0);
  EXPECT_TRUE(platform::IsAlreadyExistsError(again)) << again;
}

#ifdef _WIN32

// This is the exact text the program must hand out; the next test checks what it grants by parsing
// it with the system.
constexpr const char *kDescriptor = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

TEST_F(FolderAccessTest, DescriptorIsTheAdministratorsProtectedOne) {
  EXPECT_STREQ(platform::FolderSecurityDescriptor(), kDescriptor);
}

// What the text means, ACE by ACE, whatever form the system writes it back in.
TEST_F(FolderAccessTest, DescriptorGrantsFullControlToSystemAndAdministratorsReadToUsers) {
  // The system allocates the parsed descriptor, and it is released with LocalFree at the end.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      platform::FolderSecurityDescriptor(), SDDL_REVISION_1, &descriptor, nullptr))
      << GetLastError();
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // SE_DACL_PROTECTED stops the folder from inheriting rights from its parent.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the root's rights would be inherited";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr);
  struct Expected {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK rights;
  };
  const Expected expected[] = {{WinLocalSystemSid, FILE_ALL_ACCESS},
                               {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
                               {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}};
  // The ACEs must come in this order and be exactly three, each allowed and inherited by both
  // files and subfolders.
  ASSERT_EQ(dacl->AceCount, std::size(expected));
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void *ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
    EXPECT_EQ(allowed->Mask, expected[i].rights) << i;
    // The SID begins at SidStart inside the ACE; the cast only drops const for IsWellKnownSid.
    auto *sid = const_cast<DWORD *>(&allowed->SidStart);
    EXPECT_TRUE(IsWellKnownSid(sid, expected[i].who)) << i;
  }
  LocalFree(descriptor);
}

#else

struct UmaskCase {
  const char *name;
  mode_t umask;
};

// Each case runs under one umask, so the mode checks hold under restrictive, permissive and usual
// masks.
class FolderModeTest : public FolderAccessTest, public testing::WithParamInterface<UmaskCase> {};

TEST_P(FolderModeTest, MadeWith0755WhateverTheUmask) {
  // The umask is restored before any assertion, so a failure cannot leave it changed for later
  // tests.
  const mode_t old_umask = ::umask(GetParam().umask);
  const int made = platform::MakeDirectory(Path("made"));
  ::umask(old_umask);
  ASSERT_EQ(made, 0);
  struct stat info {};
  ASSERT_EQ(::stat(Path("made").c_str(), &info), 0);
  // The mode must be 0755 even with umask 077, which would otherwise strip the group and other
  // bits.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_P(FolderModeTest, FolderThereAlreadyKeepsItsMode) {
  ASSERT_EQ(::mkdir(Path("kept").c_str(), 0700), 0);
  // chmod sets 0700 exactly, since the mode given to mkdir is itself reduced by the current umask.
  ASSERT_EQ(::chmod(Path("kept").c_str(), 0700), 0);
  const mode_t old_umask = ::umask(GetParam().umask);
  const int again = platform::MakeDirectory(Path("kept"));
  ::umask(old_umask);
  EXPECT_TRUE(platform::IsAlreadyExistsError(again)) << again;
  struct stat info {};
  ASSERT_EQ(::stat(Path("kept").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(Umasks, FolderModeTest,
                         testing::Values(UmaskCase{"restrictive", 077},
                                         UmaskCase{"permissive", 000}, UmaskCase{"usual", 022}),
                         [](const testing::TestParamInfo<UmaskCase> &umask_case) {
                           // The case's name becomes the suffix of the test name.
                           return std::string(umask_case.param.name);
                         });

TEST_F(FolderAccessTest, NoDescriptorOutsideWindows) {
  // Outside Windows the descriptor is empty, and folder rights come from the mode instead.
  EXPECT_STREQ(platform::FolderSecurityDescriptor(), "");
}

#endif

} // namespace
