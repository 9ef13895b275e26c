// Tests of the registry helper: typed values, deletion with empty parents, copying, registry text files.
#include <gtest/gtest.h>

#include <string>

#include "CRegistry.h"
#include "SetupTestSupport.h"
#include "platform/Files.h"
#include "platform/Registry.h"

using platform::testing::TempMachine;

namespace {

// The tests' own branch under HKEY_LOCAL_MACHINE; every test builds its key paths below it with
// Path, so DeleteKey's upward walk from it reaches Software\Velmora and then Software.
constexpr const char* kRoot = "Software\\Velmora\\ZX-410 Installer";

// Tests whether a key is present by opening it for reading and closing it again. Any open error,
// not only a missing key, counts as absent. The root defaults to HKEY_LOCAL_MACHINE, the root the
// CRegistry calls in these tests write to.
bool KeyExists(const char* path, HKEY root = HKEY_LOCAL_MACHINE) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class CRegistryTest : public ::testing::Test {
 protected:
  // LoadFromFile checks section paths against the owner set here.
  // LoadWritesOnlyTheInstallationsOwnKeys shows that with no owner, nothing is loaded.
  void SetUp() override { SetRegistryOwner("Velmora"); }
  // Clears the owner so no later test inherits it.
  void TearDown() override { SetRegistryOwner(nullptr); }
  // Writes the file on the temporary machine's C: drive and returns the path as the code under
  // test sees it, e.g. "a.reg" gives "C:\a.reg".
  std::string Write(const std::string& name, const std::string& text) {
    setuptest::WriteFile(m_machine->DriveRoot('C') / name, text);
    return "C:\\" + name;
  }
  // Reads back, by its bare name, a file the code under test wrote on C:.
  std::string Read(const std::string& name) { return setuptest::ReadFile(m_machine->DriveRoot('C') / name); }
  // E.g. Path("Installing") gives kRoot followed by "\Installing".
  static std::string Path(const std::string& rest) { return std::string(kRoot) + "\\" + rest; }

  // gtest builds a new fixture for each test, so each test gets its own TempMachine. Write, Read
  // and the profile change in RefusedDeletionIsReportedAsFailed all go through it.
  TempMachine m_machine;
};

TEST_F(CRegistryTest, TypedValues) {
  std::string installing = Path("Installing");
  EXPECT_EQ(CRegistry::SetValue(installing.c_str(), "Dest_Dir", "C:\\Program Files\\X"), 0u);  // 19 bytes
  EXPECT_EQ(CRegistry::SetValue(installing.c_str(), "LangCode", static_cast<DWORD>(0x407)), 0u);
  char text[4097] = {};
  // A buffer size of 10 is below the 19 bytes the stored string needs, so the read fails with
  // ERROR_INSUFFICIENT_BUFFER. The next call passes no size, and the 4097-byte buffer holds the
  // whole string.
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "Dest_Dir", text, HKEY_LOCAL_MACHINE, 10), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "Dest_Dir", text), 0u);
  EXPECT_STREQ(text, "C:\\Program Files\\X");
  DWORD number = 0;
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "LangCode", &number), 0u);
  EXPECT_EQ(number, 0x407u);
  // A type mismatch in either direction gives ERROR_INVALID_PARAMETER: a string read into a DWORD,
  // a DWORD read as text, and an empty value name as well.
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "Dest_Dir", &number), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "LangCode", text), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "", text), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "None", text), ERROR_FILE_NOT_FOUND);

  HKEY key = nullptr;
  // These two string types are written with the raw API. The sizes count every terminator: 7 for
  // "%TEMP%" and its null, 5 for a, null, b, null and the literal's closing null.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, installing.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  RegSetValueExA(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%TEMP%"), 7);
  RegSetValueExA(key, "Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>("a\0b\0"), 5);
  RegCloseKey(key);
  // The text form of GetValue rejects both of these string types with ERROR_INVALID_PARAMETER,
  // even though they hold text.
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "Expand", text), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "Multi", text), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CRegistry::DeleteValue(installing.c_str(), "Multi"), 0u);
  // Deleting the same value a second time reports ERROR_FILE_NOT_FOUND rather than success.
  EXPECT_EQ(CRegistry::DeleteValue(installing.c_str(), "Multi"), ERROR_FILE_NOT_FOUND);
}

TEST_F(CRegistryTest, DeleteKeyRemovesEmptiedParentsButNeverSoftware) {
  // There are two branches under Installing, so the delete must remove nested keys that hold
  // values. Afterwards kRoot and Software\Velmora are left empty and go too, while Software stays.
  CRegistry::SetValue(Path("Installing\\Items\\PRINTER_PCL6").c_str(), "InstallNow", static_cast<DWORD>(1));
  CRegistry::SetValue(Path("Installing\\InstHistory").c_str(), "Count", static_cast<DWORD>(2));
  EXPECT_EQ(CRegistry::DeleteKey(Path("Installing").c_str()), 0u);
  EXPECT_FALSE(KeyExists(kRoot));
  EXPECT_FALSE(KeyExists("Software\\Velmora"));
  EXPECT_TRUE(KeyExists("Software"));

  // A parent with something else in it stays.
  CRegistry::SetValue(Path("Installing").c_str(), "A", "1");
  // A value in Software\Velmora means that key is not empty, so the upward removal stops below it.
  CRegistry::SetValue("Software\\Velmora", "Keep", "1");
  EXPECT_EQ(CRegistry::DeleteKey(Path("Installing").c_str()), 0u);
  EXPECT_FALSE(KeyExists(kRoot));
  EXPECT_TRUE(KeyExists("Software\\Velmora"));

  // The single-key form deletes only a key without subkeys.
  CRegistry::SetValue(Path("A\\B").c_str(), "v", "1");
  // With true as the second argument, a key that still has a subkey is refused with a nonzero
  // code. Deleting the leaf B in this form leaves its emptied parent A in place.
  EXPECT_NE(CRegistry::DeleteKey(Path("A").c_str(), true), 0u);
  EXPECT_EQ(CRegistry::DeleteKey(Path("A\\B").c_str(), true), 0u);
  EXPECT_TRUE(KeyExists(Path("A").c_str()));
}

TEST_F(CRegistryTest, RefusedDeletionIsReportedAsFailed) {
  CRegistry::SetValue(Path("Installed").c_str(), "Dest_Dir", "C:\\x");
  // Copies the current profile, marks it restricted and installs it. The registry then refuses
  // deletion, and both forms of DeleteKey must pass ERROR_ACCESS_DENIED back. The key must still
  // be there afterwards.
  platform::MachineProfile restricted = m_machine->Profile();
  restricted.isRestricted = true;
  m_machine.SetProfile(restricted);
  EXPECT_EQ(CRegistry::DeleteKey(Path("Installed").c_str()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CRegistry::DeleteKey(Path("Installed").c_str(), true), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(KeyExists(Path("Installed").c_str()));
}

TEST_F(CRegistryTest, CopyKeyCreatesOnlyKeysThatReceiveValues) {
  CRegistry::SetValue(Path("Installing\\Items\\SCANNER").c_str(), "Name", "scanner");
  CRegistry::SetValue(Path("Installing").c_str(), "Count", static_cast<DWORD>(3));
  HKEY key = nullptr;
  // Leaf holds only a REG_BINARY value. Installed\Empty is expected to be absent after the copy,
  // so no key is created for a branch whose only value is binary.
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, Path("Installing\\Empty\\Leaf").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                  nullptr);
  RegSetValueExA(key, "Bin", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\1\2"), 2);
  RegCloseKey(key);
  EXPECT_EQ(CRegistry::CopyKey(Path("Installing").c_str(), Path("Installed").c_str(), true), 0u);
  char text[4097];
  EXPECT_EQ(CRegistry::GetValue(Path("Installed\\Items\\SCANNER").c_str(), "Name", text), 0u);
  EXPECT_STREQ(text, "scanner");
  DWORD count = 0;
  EXPECT_EQ(CRegistry::GetValue(Path("Installed").c_str(), "Count", &count), 0u);
  EXPECT_FALSE(KeyExists(Path("Installed\\Empty").c_str()));
}

TEST_F(CRegistryTest, SaveAndLoadRoundTrip) {
  std::string remote = Path("Installing\\Remote_Info");
  CRegistry::SetValue(remote.c_str(), "Computer", "PC-ACCOUNTS");
  CRegistry::SetValue(remote.c_str(), "Retries", static_cast<DWORD>(10));
  CRegistry::SetValue((remote + "\\Ports").c_str(), "IP_192.168.1.20", "1");
  HKEY key = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, remote.c_str(), 0, KEY_SET_VALUE, &key);
  RegSetValueExA(key, "Blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\1\2\3"), 3);
  RegCloseKey(key);

  // Saves the Remote_Info branch, its Ports subkey included, to a new file on the temporary C:
  // drive.
  ASSERT_EQ(CRegistry::SaveToFile(remote.c_str(), "C:\\RtReg.reg"), 0u);
  std::string text = Read("RtReg.reg");
  std::string section = "[HKEY_LOCAL_MACHINE\\" + remote + "]";
  // Each section is a [HKEY_LOCAL_MACHINE\path] header followed by one "name"=value line per
  // value, all with CRLF endings. The DWORD 10 is written as dword:0000000a, eight lowercase hex
  // digits. The three-byte binary value is written as an empty hex: entry.
  EXPECT_NE(text.find(section + "\r\n\"Computer\"=\"PC-ACCOUNTS\"\r\n\"Retries\"=dword:0000000a\r\n\"Blob\"=hex:\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\" + remote + "\\Ports]\r\n\"IP_192.168.1.20\"=\"1\"\r\n"), std::string::npos);
  // An existing target file is not overwritten: the call returns ERROR_FILE_EXISTS and the file's
  // text stays as it was.
  EXPECT_EQ(CRegistry::SaveToFile(remote.c_str(), "C:\\RtReg.reg"), ERROR_FILE_EXISTS);
  EXPECT_EQ(Read("RtReg.reg"), text);

  // Deleting the branch first means the load below must rebuild it from the file alone.
  ASSERT_EQ(CRegistry::DeleteKey(remote.c_str()), 0u);
  EXPECT_EQ(CRegistry::LoadFromFile("C:\\RtReg.reg"), 0u);
  char value[4097];
  EXPECT_EQ(CRegistry::GetValue(remote.c_str(), "Computer", value), 0u);
  EXPECT_STREQ(value, "PC-ACCOUNTS");
  DWORD retries = 0;
  EXPECT_EQ(CRegistry::GetValue(remote.c_str(), "Retries", &retries), 0u);
  EXPECT_EQ(retries, 10u);
  EXPECT_EQ(CRegistry::GetValue((remote + "\\Ports").c_str(), "IP_192.168.1.20", value), 0u);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, remote.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // The empty hex: entry loads nothing, so Blob does not come back.
  EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(CRegistryTest, LoadWritesOnlyTheInstallationsOwnKeys) {
  // The file mixes sections the loader must skip with sections for the owner written in looser
  // forms. The skipped ones are a key outside Software, a key under another root, and a name that
  // only begins with the owner's name. The looser forms are a section with no root prefix, blanks
  // around =, a quoted "0x" dword, and a differently cased SOFTWARE\velmora path.
  std::string file = Write("evil.reg",
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Evil]\r\n\"ImagePath\"=\"C:\\x.exe\"\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Velmora\\Run]\r\n\"a\"=\"1\"\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\VelmoraOther]\r\n\"a\"=\"1\"\r\n"
                           "[Software\\Velmora\\NoRoot]\r\n\"Plain\" = \"yes\"\r\n\"Hex\" = dword: \"0x1F\"\r\n"
                           "\"Bin\"=hex:01,02\r\n\"Bad\"=word:1\r\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\velmora\\ZX]\r\n\"n\"=dword:zz10\r\n");
  EXPECT_EQ(CRegistry::LoadFromFile(file.c_str()), 0u);  // the last value written
  // A refused section leaves no key behind, not even an empty one.
  EXPECT_FALSE(KeyExists("SYSTEM\\CurrentControlSet\\Services\\Evil"));
  EXPECT_FALSE(KeyExists("Software\\Velmora\\Run", HKEY_CURRENT_USER));
  EXPECT_FALSE(KeyExists("Software\\VelmoraOther"));
  char value[4097];
  EXPECT_EQ(CRegistry::GetValue("Software\\Velmora\\NoRoot", "Plain", value), 0u);
  EXPECT_STREQ(value, "yes");
  DWORD number = 0;
  EXPECT_EQ(CRegistry::GetValue("Software\\Velmora\\NoRoot", "Hex", &number), 0u);
  EXPECT_EQ(number, 0x1Fu);
  // The section written as SOFTWARE\velmora lands under Software\Velmora\ZX, and its dword text
  // zz10 reads back as 0x10.
  EXPECT_EQ(CRegistry::GetValue("Software\\Velmora\\ZX", "n", &number), 0u);
  EXPECT_EQ(number, 0x10u);
  // Binary data given as hex:01,02 is not loaded, just as SaveToFile writes binary values empty.
  EXPECT_EQ(CRegistry::GetValue("Software\\Velmora\\NoRoot", "Bin", value), ERROR_FILE_NOT_FOUND);

  // Without a known maker nothing at all is written.
  SetRegistryOwner(nullptr);
  std::string other = Write("plain.reg", "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Later]\r\n\"a\"=\"1\"\r\n");
  // With the owner cleared, the whole load is refused with ERROR_ACCESS_DENIED and the file's key
  // is not created.
  EXPECT_EQ(CRegistry::LoadFromFile(other.c_str()), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(KeyExists("Software\\Velmora\\Later"));
  // A file holding only a comment line and no section returns 13 rather than 0.
  EXPECT_EQ(CRegistry::LoadFromFile(Write("empty.reg", "; nothing\r\n").c_str()), 13u);
}

}  // namespace
