// Tests of the version, computer and user functions answered from the machine profile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Base.h"
#include "platform/testing/TempMachine.h"

namespace {

// The computer name is 22 characters, and the user name contains a non-ASCII letter.
platform::MachineProfile SevenProfile() {
  platform::MachineProfile p;
  p.dwMajorVersion = 6;
  p.dwMinorVersion = 1;
  p.dwBuildNumber = 7601;
  p.szCSDVersion = u"Service Pack 1";
  p.wServicePackMajor = 1;
  p.wProductType = VER_NT_WORKSTATION;
  p.is64Bit = true;
  p.computerName = u"Print-Station-Number-7";
  p.userName = u"Jörg";
  return p;
}

}  // namespace

TEST(VersionTest, VersionRecordsFromTheProfile) {
  platform::testing::TempMachine machine(SevenProfile());
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The Ex record is passed through the plain pointer type. Which record the function fills is
  // chosen by dwOSVersionInfoSize.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 7601u);
  EXPECT_EQ(ex.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 1");
  EXPECT_EQ(ex.wServicePackMajor, 1);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  // The plain record is filled only as far as it reaches.
  struct {
    OSVERSIONINFOA info;
    char guard[8];
  } plain;
  // Filling with 0x7F makes any byte written past the plain record show up in guard.
  std::memset(&plain, 0x7F, sizeof plain);
  plain.info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  ASSERT_TRUE(GetVersionExA(&plain.info));
  EXPECT_STREQ(plain.info.szCSDVersion, "Service Pack 1");
  EXPECT_EQ(plain.guard[0], 0x7F);

  OSVERSIONINFOEXA exa{};
  exa.dwOSVersionInfoSize = sizeof exa;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&exa)));
  EXPECT_EQ(exa.dwBuildNumber, 7601u);
  EXPECT_EQ(exa.wServicePackMajor, 1);

  // Any other size is refused.
  OSVERSIONINFOW wrong{};
  // The wide call given the narrow record's size is refused with ERROR_INSUFFICIENT_BUFFER.
  wrong.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  EXPECT_FALSE(GetVersionExW(&wrong));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  BOOL wow = FALSE;
  // The pseudo handle -1 names the calling process, and this profile reports it as WOW64. An
  // unrecognised handle fails with ERROR_INVALID_HANDLE.
  EXPECT_TRUE(IsWow64Process(reinterpret_cast<HANDLE>(LONG_PTR(-1)), &wow));
  EXPECT_TRUE(wow);
  EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(LONG_PTR(0x4444)), &wow));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(VersionTest, ComputerAndUserNameProtocols) {
  platform::testing::TempMachine machine(SevenProfile());
  // The computer name is the NetBIOS form: upper case, 15 characters at most.
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
  // A size of 4 is too small. The call fails and sets size to 16, which is 15 characters plus the
  // terminator. Retrying with that size succeeds and returns 15, the count without the terminator.
  DWORD size = 4;
  EXPECT_FALSE(GetComputerNameW(name, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, 16u);
  ASSERT_TRUE(GetComputerNameW(name, &size));
  EXPECT_EQ(size, 15u);
  // The 22-character name is cut to 15 characters and upper-cased.
  EXPECT_EQ(std::u16string(name), u"PRINT-STATION-N");
  char narrowName[16];
  size = 16;
  ASSERT_TRUE(GetComputerNameA(narrowName, &size));
  EXPECT_STREQ(narrowName, "PRINT-STATION-N");

  // The user name counts its terminator on success.
  WCHAR user[8];
  // "Jörg" is 4 characters. A size of 4 fails, and both the failure and the success report 5,
  // which includes the terminator.
  size = 4;
  EXPECT_FALSE(GetUserNameW(user, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 5u);
  ASSERT_TRUE(GetUserNameW(user, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::u16string(user), u"Jörg");
  char narrowUser[8];
  size = 8;
  ASSERT_TRUE(GetUserNameA(narrowUser, &size));
  // In the narrow form ö is the single byte 0xF6, so the length is 5 there too.
  EXPECT_STREQ(narrowUser, "J\xF6rg");
  EXPECT_EQ(size, 5u);
}

TEST(VersionTest, AdministratorFromTheProfile) {
  platform::MachineProfile p;
  platform::testing::TempMachine machine(p);
  // A default profile counts as an administrator.
  EXPECT_TRUE(IsUserAnAdmin());
  p.isRestricted = true;
  // SetProfile changes the live machine, and the next call sees the change. A restricted profile
  // is not an administrator even when isAdministrator is set.
  machine.SetProfile(p);
  EXPECT_FALSE(IsUserAnAdmin());
  p.isRestricted = false;
  p.isAdministrator = false;
  machine.SetProfile(p);
  EXPECT_FALSE(IsUserAnAdmin());
}

TEST(VersionTest, NoMachineMeansNotReady) {
  // With no machine installed, these calls fail with ERROR_NOT_READY, and IsUserAnAdmin answers
  // FALSE.
  ASSERT_EQ(platform::CurrentMachine(), nullptr);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  WCHAR name[16];
  DWORD size = 16;
  EXPECT_FALSE(GetUserNameW(name, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  EXPECT_FALSE(IsUserAnAdmin());
}
