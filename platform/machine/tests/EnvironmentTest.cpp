// Tests of the machine's environment variables: GetEnvironmentVariable and ExpandEnvironmentStrings.
#include <gtest/gtest.h>

#include <string>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::MachineProfile;
using platform::testing::TempMachine;

// Returns the value, or a marker that tells a missing variable apart from any other failure.
std::u16string Variable(const char16_t* name) {
  WCHAR value[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
  if (n == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? u"<not found>" : u"<failed>";
  return std::u16string(value, n);
}

// n counts the terminator, so the text is n - 1 characters long; n above MAX_PATH means the buffer
// was too small.
std::u16string Expanded(const char16_t* text) {
  WCHAR out[MAX_PATH];
  DWORD n = ExpandEnvironmentStringsW(text, out, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return u"<failed>";
  EXPECT_EQ(out[n - 1], u'\0');
  return std::u16string(out, n - 1);
}

// Only the version, user name and computer name are set; every other field keeps its default.
MachineProfile Profile(DWORD major) {
  MachineProfile p;
  p.dwMajorVersion = major;
  p.userName = u"Ana";
  p.computerName = u"office-printer-host";
  return p;
}

}  // namespace

// Names are matched regardless of case, as TEMP and tmp show. COMPUTERNAME is the profile's
// computer name upper-cased and cut to 15 characters, and HOMEPATH is the profile directory
// without its drive.
TEST(EnvironmentTest, VariablesComeFromTheMachine) {
  struct Case {
    const char16_t* name;
    const char16_t* xp;     // major version 5
    const char16_t* vista;  // major version 6
  } cases[] = {
      {u"TEMP", u"C:\\Documents and Settings\\Ana\\Local Settings\\Temp", u"C:\\Users\\Ana\\AppData\\Local\\Temp"},
      {u"tmp", u"C:\\Documents and Settings\\Ana\\Local Settings\\Temp", u"C:\\Users\\Ana\\AppData\\Local\\Temp"},
      {u"windir", u"C:\\WINDOWS", u"C:\\WINDOWS"},
      {u"SYSTEMROOT", u"C:\\WINDOWS", u"C:\\WINDOWS"},
      {u"SystemDrive", u"C:", u"C:"},
      {u"ProgramFiles", u"C:\\Program Files", u"C:\\Program Files"},
      {u"CommonProgramFiles", u"C:\\Program Files\\Common Files", u"C:\\Program Files\\Common Files"},
      {u"UserProfile", u"C:\\Documents and Settings\\Ana", u"C:\\Users\\Ana"},
      {u"APPDATA", u"C:\\Documents and Settings\\Ana\\Application Data", u"C:\\Users\\Ana\\AppData\\Roaming"},
      {u"LOCALAPPDATA", u"<not found>", u"C:\\Users\\Ana\\AppData\\Local"},
      {u"ALLUSERSPROFILE", u"C:\\Documents and Settings\\All Users", u"C:\\ProgramData"},
      {u"COMPUTERNAME", u"OFFICE-PRINTER-", u"OFFICE-PRINTER-"},
      {u"USERNAME", u"Ana", u"Ana"},
      {u"HOMEDRIVE", u"C:", u"C:"},
      {u"HOMEPATH", u"\\Documents and Settings\\Ana", u"\\Users\\Ana"},
      {u"PATH", u"<not found>", u"<not found>"},  // the host's environment stays outside
      {u"HOME", u"<not found>", u"<not found>"},
  };
  for (DWORD major : {5u, 6u}) {
    TempMachine m(Profile(major));
    for (const Case& c : cases)
      EXPECT_EQ(Variable(c.name), major == 5 ? c.xp : c.vista) << platform::Utf16ToUtf8(c.name) << " " << major;
  }
}

TEST(EnvironmentTest, SizeProtocols) {
  TempMachine m(Profile(5));
  // GetEnvironmentVariable: the length when it fits, else the size needed with the terminator.
  WCHAR buffer[16];
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", nullptr, 0), 11u);
  // "C:\WINDOWS" is 10 characters. A buffer of 10 is too short and gets back the 11 needed; a
  // buffer of 11 gets back the length, 10.
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", buffer, 10), 11u);
  EXPECT_EQ(GetEnvironmentVariableW(u"windir", buffer, 11), 10u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\WINDOWS");
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"NoSuchVariable", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));

  // ExpandEnvironmentStrings: the size with the terminator, whether or not it fits.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%\\inf", nullptr, 0), 15u);
  // The expansion "C:\WINDOWS\inf" is 14 characters, or 15 with the terminator. A buffer of 14
  // gets 15 back, and the guard shows nothing was written into it.
  std::u16string guard(16, u'#');
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%\\inf", guard.data(), 14), 15u);
  EXPECT_EQ(guard, std::u16string(16, u'#'));  // nothing written into a short buffer
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%windir%\\inf", guard.data(), 15), 15u);
  EXPECT_EQ(guard.substr(0, 15), std::u16string(u"C:\\WINDOWS\\inf", 15));

  char narrow[16];
  // The narrow form follows the same rule: "C:" needs 3 bytes with its terminator.
  EXPECT_EQ(GetEnvironmentVariableA("SystemDrive", narrow, 2), 3u);
  EXPECT_EQ(GetEnvironmentVariableA("SystemDrive", narrow, 3), 2u);
  EXPECT_STREQ(narrow, "C:");
  // Unlike GetEnvironmentVariable, the expansion's count includes the terminator even when it
  // fits: "C:\x" is 4 bytes, so 5 is returned.
  EXPECT_EQ(ExpandEnvironmentStringsA("%SystemDrive%\\x", narrow, 16), 5u);
  EXPECT_STREQ(narrow, "C:\\x");
}

// A name between two '%' signs is replaced when it is known. Unknown names, empty names and a '%'
// with no closing partner are left exactly as written.
TEST(EnvironmentTest, ExpansionLeavesWhatItDoesNotKnow) {
  TempMachine m(Profile(5));
  struct Case {
    const char16_t* text;
    const char16_t* expanded;
  } cases[] = {
      {u"%TEMP%\\setup.log", u"C:\\Documents and Settings\\Ana\\Local Settings\\Temp\\setup.log"},
      {u"%programfiles%\\%ComputerName%", u"C:\\Program Files\\OFFICE-PRINTER-"},
      {u"no variables", u"no variables"},
      {u"%Unknown%", u"%Unknown%"},
      {u"%Unknown%windir%", u"%UnknownC:\\WINDOWS"},  // an unknown name's closing '%' opens the next
      {u"100% sure", u"100% sure"},
      {u"%%", u"%%"},
      {u"%windir", u"%windir"},
      {u"%LOCALAPPDATA%", u"%LOCALAPPDATA%"},  // not set before version 6
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Expanded(c.text), c.expanded) << platform::Utf16ToUtf8(c.text);
}

TEST(EnvironmentTest, AnsiFormsUseTheMachineCodePage) {
  MachineProfile p = Profile(6);
  p.ansiCodePage = 1251;
  p.userName = u"Иван";
  TempMachine m(p);
  char value[64];
  // The narrow forms convert through the profile's code page 1251, one byte per character, so the
  // four-letter user name comes back as 4 bytes without the terminator.
  DWORD n = GetEnvironmentVariableA("username", value, sizeof value);
  EXPECT_EQ(std::string(value, n), "\xC8\xE2\xE0\xED");
  n = ExpandEnvironmentStringsA("%USERPROFILE%\\\xCF", value, sizeof value);  // "П"
  EXPECT_EQ(std::string(value), "C:\\Users\\\xC8\xE2\xE0\xED\\\xCF");
  // The 16 is "C:\Users\" (9), the 4-byte name, a backslash, the single input byte and the
  // terminator.
  EXPECT_EQ(n, 16u);
}

// With no current machine, both calls fail with ERROR_NOT_READY. SetCurrentMachine(nullptr) also
// removes QX_MACHINE_ROOT and marks the environment as tried, so CurrentMachine cannot reopen a
// machine from it.
TEST(EnvironmentTest, NeedsAMachine) {
  platform::SetCurrentMachine(nullptr);
  WCHAR buffer[8];
  EXPECT_EQ(GetEnvironmentVariableW(u"TEMP", buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  EXPECT_EQ(ExpandEnvironmentStringsW(u"x", buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
}
