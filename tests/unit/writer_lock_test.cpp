// Only administrators can open the writer lock file: whoever can open it can
// hold the lock and so stop every writer.
#include <gtest/gtest.h>

#include "platform/writer_lock.h"

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#endif

namespace {

#ifdef _WIN32

TEST(WriterLockFile, DescriptorIsSystemAndAdministratorsAlone) {
  EXPECT_STREQ(platform::WriterLockSecurityDescriptor(), "D:P(A;;FA;;;SY)(A;;FA;;;BA)");
}

// What the text means, ACE by ACE: protected, so nothing of the folder's
// (which lets Users read) is inherited, and nothing for anyone else.
TEST(WriterLockFile, DescriptorGrantsFullControlToSystemAndAdministratorsOnly) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      platform::WriterLockSecurityDescriptor(), SDDL_REVISION_1, &descriptor, nullptr))
      << GetLastError();
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the folder's rights would be inherited";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr);
  const WELL_KNOWN_SID_TYPE expected[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
  ASSERT_EQ(dacl->AceCount, std::size(expected));
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void *ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    EXPECT_EQ(allowed->Header.AceFlags, 0) << i;
    EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << i;
    auto *sid = const_cast<DWORD *>(&allowed->SidStart);
    EXPECT_TRUE(IsWellKnownSid(sid, expected[i])) << i;
  }
  LocalFree(descriptor);
}

#else

// Linux gives the file mode 0600 instead (one_writer.py, case other_user).
TEST(WriterLockFile, NoDescriptorOutsideWindows) {
  EXPECT_STREQ(platform::WriterLockSecurityDescriptor(), "");
}

#endif

} // namespace
