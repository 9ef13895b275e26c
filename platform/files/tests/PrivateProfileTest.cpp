// Tests of the private-profile functions: lookups, defaults, quotes, truncation, writes and encodings.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;

namespace {

// The [ComponentFiles] lines use "\r\n" and the [Second] lines only "\n", so both line endings are
// read. "Long" has 36 characters and "Exact" exactly 29. The remaining lines cover quotes, an
// empty value, blanks, a comment, a line without '=' and numbers with trailing text.
constexpr const char* kDriverIni =
    "; driver settings\r\n"
    "[ComponentFiles]\r\n"
    "Component_R_A=uitexts.DLL\r\n"
    "Long=abcdefghijklmnopqrstuvwxyz0123456789\r\n"
    "Exact=abcdefghijklmnopqrstuvwxyz012\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "  Padded Key   =   padded value   \r\n"
    "; not a key\r\n"
    "NoEquals\r\n"
    "\r\n"
    "[Second]\n"
    "k=v\n"
    "n=42abc\n"
    "neg=-7\n"
    "word=abc\n";

class PrivateProfileTest : public ::testing::Test {
 protected:
  // Written in binary so that the "\r\n" and "\n" line endings reach the file unchanged.
  void SetUp() override { std::ofstream(Host("driver.ini"), std::ios::binary) << kDriverIni; }
  // Bare profile names such as "driver.ini" are found in the Windows folder, so the fixture's
  // files go under WINDOWS on the host.
  fs::path Host(const std::string& rel) const { return m->DriveRoot('C') / "WINDOWS" / rel; }
  std::string Get(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The machine is a member, so it exists before SetUp writes the file.
  platform::testing::TempMachine m;
};

// The buffer as the caller sees it: `length` units, then the zeros that follow, shown as '|'.
std::string Shown(const WCHAR* buffer, DWORD count) {
  std::string out;
  // For example, the units "ab", 0, 0 with a count of 4 show as "ab||".
  for (DWORD i = 0; i < count; ++i) out += buffer[i] ? char(buffer[i]) : '|';
  return out;
}

// Waits at most `ms` for child `pid`; a child still running then is killed. Returns its status.
int WaitChildWithin(int pid, int ms) {
  // The pidfd becomes readable when the child ends. If pidfd_open fails or poll times out (0) or
  // fails (-1), the child is killed, so WaitChild below cannot block.
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  pollfd p{pidfd, POLLIN, 0};
  if (pidfd < 0 || ::poll(&p, 1, ms) != 1) ::kill(pid, SIGKILL);
  if (pidfd >= 0) ::close(pidfd);
  return platform::testing::WaitChild(pid);
}

// A profile of `keys` keys k0, k1 ... in section [s], each with value `value`.
std::string ManyKeys(int keys, const std::string& value) {
  std::string text = "[s]\r\n";
  // For example, ManyKeys(2, "x") is "[s]\r\nk0=x\r\nk1=x\r\n".
  for (int i = 0; i < keys; ++i) text += "k" + std::to_string(i) + "=" + value + "\r\n";
  return text;
}

}  // namespace

TEST_F(PrivateProfileTest, StringLookupsAndTruncation) {
  struct Case {
    const char* name;
    const char16_t* app;
    const char16_t* key;
    const char16_t* def;
    DWORD size;
    const char16_t* file;
    DWORD result;
    const char* buffer;  // the first result + 1 units (+ 2 for lists)
  } cases[] = {
      {"value", u"ComponentFiles", u"Component_R_A", u"d", 30, u"driver.ini", 11, "uitexts.DLL|"},
      {"section and key ignore case", u"COMPONENTFILES", u"component_r_a", u"d", 30, u"DRIVER.INI", 11, "uitexts.DLL|"},
      {"value that fills the buffer exactly", u"ComponentFiles", u"Component_R_A", u"d", 12, u"driver.ini", 11,
       "uitexts.DLL|"},
      {"value cut to size - 1", u"ComponentFiles", u"Component_R_A", u"d", 5, u"driver.ini", 4, "uite|"},
      {"long value in a 30-unit buffer", u"ComponentFiles", u"Long", u"d", 30, u"driver.ini", 29,
       "abcdefghijklmnopqrstuvwxyz012|"},
      {"29-unit value in a 30-unit buffer", u"ComponentFiles", u"Exact", u"d", 30, u"driver.ini", 29,
       "abcdefghijklmnopqrstuvwxyz012|"},
      {"one-unit buffer", u"ComponentFiles", u"Component_R_A", u"d", 1, u"driver.ini", 0, "|"},
      {"quotes stripped, blanks inside kept", u"ComponentFiles", u"Quoted", u"d", 30, u"driver.ini", 10,
       "  spaced  |"},
      {"single quotes stripped", u"ComponentFiles", u"Single", u"d", 30, u"driver.ini", 1, "x|"},
      {"unmatched quote kept", u"ComponentFiles", u"Half", u"d", 30, u"driver.ini", 4, "\"abc|"},
      {"empty value is not the default", u"ComponentFiles", u"Empty", u"dflt", 30, u"driver.ini", 0, "|"},
      {"blanks around key and value dropped", u"ComponentFiles", u"Padded Key", u"d", 30, u"driver.ini", 12,
       "padded value|"},
      {"comment is no key", u"ComponentFiles", u"; not a key", u"dflt", 30, u"driver.ini", 4, "dflt|"},
      {"line without '=' gives the default", u"ComponentFiles", u"NoEquals", u"dflt", 30, u"driver.ini", 4, "dflt|"},
      {"missing key: default without trailing blanks", u"ComponentFiles", u"Missing", u"def  ", 30, u"driver.ini", 3,
       "def|"},
      {"missing key: null default", u"ComponentFiles", u"Missing", nullptr, 30, u"driver.ini", 0, "|"},
      {"missing section", u"Nothing", u"k", u"dflt", 30, u"driver.ini", 4, "dflt|"},
      {"missing file", u"ComponentFiles", u"k", u"dflt", 30, u"none.ini", 4, "dflt|"},
      {"default cut like a value", u"Nothing", u"k", u"default", 4, u"driver.ini", 3, "def|"},
      {"section names", nullptr, nullptr, u"d", 40, u"driver.ini", 22, "ComponentFiles|Second||"},
      {"section names cut: size - 2", nullptr, nullptr, u"d", 10, u"driver.ini", 8, "Componen||"},
      {"section names of a missing file", nullptr, nullptr, u"d", 10, u"none.ini", 0, "|"},
      {"key names", u"Second", nullptr, u"d", 40, u"driver.ini", 13, "k|n|neg|word||"},
      {"key names cut: size - 2", u"Second", nullptr, u"d", 7, u"driver.ini", 5, "k|n|n||"},
      {"key names of a missing section", u"Nothing", nullptr, u"d", 10, u"driver.ini", 0, "|"},
  };
  for (const Case& c : cases) {
    // Failures inside the loop are reported under the case's name.
    SCOPED_TRACE(c.name);
    WCHAR buffer[64];
    // Filling with '#' shows how far the call wrote: a unit it did not touch shows as '#' rather
    // than as '|'.
    for (WCHAR& w : buffer) w = u'#';
    DWORD n = GetPrivateProfileStringW(c.app, c.key, c.def, buffer, c.size, c.file);
    EXPECT_EQ(n, c.result);
    // A null section lists the section names, and a null key lists the key names. Both return
    // strings separated and ended by zeros.
    bool list = !c.app || !c.key;
    // A full list shows its final zero after the last terminator; a cut one ends in two zeros.
    DWORD shown = list && c.size >= 2 && n == c.size - 2 ? c.size : n + 1;
    EXPECT_EQ(Shown(buffer, shown), c.buffer);
  }
}

TEST_F(PrivateProfileTest, NumbersSectionsAndAnsi) {
  struct Case {
    const char16_t* key;
    INT def;
    UINT result;
  } numbers[] = {{u"n", 5, 42}, {u"neg", 5, UINT(-7)}, {u"word", 5, 0}, {u"missing", 5, 5}};
  // "42abc" gives its leading digits, 42. "-7" comes back as UINT(-7). "abc" gives 0 rather than
  // the default, and only a missing key gives 5.
  for (const auto& c : numbers)
    EXPECT_EQ(GetPrivateProfileIntW(u"Second", c.key, c.def, u"driver.ini"), c.result) << platform::Utf16ToUtf8(c.key);
  EXPECT_EQ(GetPrivateProfileIntA("Second", "n", 5, "C:\\WINDOWS\\driver.ini"), 42u);

  WCHAR section[64];
  // The section name matches in any case. Its entries come back as "key=value" strings, each ended
  // by a zero.
  DWORD n = GetPrivateProfileSectionW(u"second", section, 64, u"driver.ini");
  EXPECT_EQ(Shown(section, n + 1), "k=v|n=42abc|neg=-7|word=abc||");
  n = GetPrivateProfileSectionW(u"second", section, 8, u"driver.ini");
  // An 8-unit buffer holds "k=v", a zero and "n=", then two zeros. The return is 6, size - 2, as
  // for the other cut lists.
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(Shown(section, 8), "k=v|n=||");
  // Values in a section listing keep their quotes.
  WCHAR entries[512];
  n = GetPrivateProfileSectionW(u"ComponentFiles", entries, 512, u"driver.ini");
  // GetPrivateProfileStringW strips the quotes from Single, but the section listing returns the
  // line as written.
  EXPECT_NE(Shown(entries, n).find("|Single='x'|"), std::string::npos);

  char names[64];
  n = GetPrivateProfileSectionNamesA(names, 64, "driver.ini");
  EXPECT_EQ(n, 22u);
  // "ComponentFiles" and its zero take 15 bytes, so "Second" starts at offset 15.
  EXPECT_STREQ(names + 15, "Second");
  char value[8];
  // The 11-character value in an 8-byte buffer is cut to 7 characters and a terminator.
  EXPECT_EQ(GetPrivateProfileStringA("ComponentFiles", "Component_R_A", "", value, 8, "driver.ini"), 7u);
  EXPECT_STREQ(value, "uitexts");

  // ANSI text is read and written in the machine's code page (1252).
  ASSERT_TRUE(WritePrivateProfileStringA("Names", "City", "M\xFCnchen \x80", "ansi.ini"));
  // The file is created with the section header and "\r\n" endings, and its bytes stay single-byte
  // as given.
  EXPECT_EQ(Get("ansi.ini"), "[Names]\r\nCity=M\xFCnchen \x80\r\n");
  WCHAR city[32];
  EXPECT_EQ(GetPrivateProfileStringW(u"Names", u"City", u"", city, 32, u"ansi.ini"), 9u);
  // The wide read converts both high bytes, giving 9 units in all.
  EXPECT_EQ(std::u16string(city), u"M\u00FCnchen \u20AC");
}

TEST_F(PrivateProfileTest, WritesKeepTheRestOfTheFile) {
  // New key in an existing section goes after its last key; comments and other lines stay.
  ASSERT_TRUE(WritePrivateProfileStringW(u"SECOND", u"added", u"1", u"driver.ini"));
  // The existing key is matched in another case. The line keeps its original spelling,
  // Component_R_A, and only the value changes.
  ASSERT_TRUE(WritePrivateProfileStringW(u"ComponentFiles", u"component_r_a", u"other.dll", u"driver.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Third", u"Key", u"\"quoted value\"", u"driver.ini"));
  std::string text = Get("driver.ini");
  EXPECT_NE(text.find("; driver settings\r\n[ComponentFiles]\r\nComponent_R_A=other.dll\r\n"), std::string::npos);
  // The blank line and the lines before [Second] stay. The rewritten [Second] section now ends its
  // lines with "\r\n".
  EXPECT_NE(text.find("; not a key\r\nNoEquals\r\n\r\n[Second]\r\n"), std::string::npos);
  // A missing section is appended at the end of the file, and the value's quotes are written as
  // given.
  EXPECT_NE(text.find("word=abc\r\nadded=1\r\n[Third]\r\nKey=\"quoted value\"\r\n"), std::string::npos);

  // Null string deletes the key, null key deletes the section.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Second", u"N", nullptr, u"driver.ini"));
  // "N" removed the key n, so the default of 9 is returned.
  EXPECT_EQ(GetPrivateProfileIntW(u"Second", u"n", 9, u"driver.ini"), 9u);
  ASSERT_TRUE(WritePrivateProfileStringW(u"componentfiles", nullptr, nullptr, u"driver.ini"));
  WCHAR names[64];
  DWORD n = GetPrivateProfileSectionNamesW(names, 64, u"driver.ini");
  // The null key removed the whole of [ComponentFiles], leaving Second and Third.
  EXPECT_EQ(Shown(names, n + 1), "Second|Third||");
  // Deleting from a missing file creates nothing.
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", nullptr, u"never.ini"));
  // Deleting from a file that does not exist succeeds and creates no file.
  EXPECT_FALSE(fs::exists(Host("never.ini")));

  // A section written with an empty text keeps its header and loses its keys.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"Second", u"\0", u"driver.ini"));
  EXPECT_EQ(GetPrivateProfileSectionW(u"Second", names, 64, u"driver.ini"), 0u);
  // The ANSI list "a=1", "b=2" becomes the section's new content.
  ASSERT_TRUE(WritePrivateProfileSectionA("Second", "a=1\0b=2\0", "driver.ini"));
  EXPECT_EQ(GetPrivateProfileIntW(u"Second", u"b", 0, u"driver.ini"), 2u);

  // A path with a folder is used as it is; a missing folder fails.
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\Program Files\\setup.ini"));
  EXPECT_TRUE(fs::exists(m->DriveRoot('C') / "Program Files/setup.ini"));
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\missing\\setup.ini"));
  // Writing into a folder that does not exist fails with ERROR_PATH_NOT_FOUND, and the file is not
  // made.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  // The system's profile is win.ini in the Windows folder.
  ASSERT_TRUE(WriteProfileStringW(u"Windows", u"Device", u"Printer,winspool,Ne00:"));
  WCHAR device[64];
  // 22 is the length of "Printer,winspool,Ne00:". GetProfileStringW reads the same file that the
  // uppercase path WIN.INI names.
  EXPECT_EQ(GetProfileStringW(u"windows", u"device", u"", device, 64), 22u);
  EXPECT_EQ(GetPrivateProfileStringW(u"Windows", u"Device", u"", device, 64, u"C:\\WINDOWS\\WIN.INI"), 22u);
}

TEST_F(PrivateProfileTest, Utf16FilesStayUtf16) {
  // The file starts with the FF FE mark, and each unit is written low byte first.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : std::u16string(u"[Sprache]\r\nName=Stra\u00DFe \u4E2D\r\n")) {
    bytes.push_back(char(c & 0xFF));
    bytes.push_back(char(c >> 8));
  }
  std::ofstream(Host("unicode.ini"), std::ios::binary) << bytes;
  WCHAR value[32];
  // "Straße 中" is 8 units.
  EXPECT_EQ(GetPrivateProfileStringW(u"Sprache", u"Name", u"", value, 32, u"unicode.ini"), 8u);
  EXPECT_EQ(std::u16string(value), u"Stra\u00DFe \u4E2D");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sprache", u"Neu", u"\u00E9t\u00E9", u"unicode.ini"));
  std::string text = Get("unicode.ini");
  ASSERT_GE(text.size(), 2u);
  // After the write the file still starts with FF FE, so it stays UTF-16 rather than being
  // converted.
  EXPECT_EQ(text.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(GetPrivateProfileStringW(u"Sprache", u"Neu", u"", value, 32, u"unicode.ini"), 3u);
  EXPECT_EQ(std::u16string(value), u"\u00E9t\u00E9");
  // The value written earlier survives the rewrite.
  EXPECT_EQ(GetPrivateProfileStringW(u"Sprache", u"Name", u"", value, 32, u"unicode.ini"), 8u);
}

TEST_F(PrivateProfileTest, ConcurrentWritersLoseNothing) {
  // Two processes add keys to one file at once; every key arrives.
  auto writer = [](const char16_t* prefix) {
    return [prefix] {
      for (int i = 0; i < 50; ++i) {
        std::u16string key = prefix + platform::Utf8ToUtf16(std::to_string(i));
        if (!WritePrivateProfileStringW(u"Shared", key.c_str(), u"1", u"shared.ini")) return 1;
      }
      return 0;
    };
  };
  int a = platform::testing::StartChild(writer(u"a"));
  int b = platform::testing::StartChild(writer(u"b"));
  EXPECT_EQ(platform::testing::WaitChild(a), 0);
  EXPECT_EQ(platform::testing::WaitChild(b), 0);
  WCHAR keys[2048];
  // A null key lists the key names. n stops before the list's final zero, so counting zeros up to
  // n counts one per name.
  DWORD n = GetPrivateProfileStringW(u"Shared", nullptr, u"", keys, 2048, u"shared.ini");
  int count = 0;
  for (DWORD i = 0; i < n; ++i) count += keys[i] == 0;
  // 100 = 2 × 50: no write dropped a key the other process had added.
  EXPECT_EQ(count, 100);
}

TEST_F(PrivateProfileTest, AWriterKilledHalfwayLeavesTheOldFileWhole) {
  std::ofstream(Host("many.ini"), std::ios::binary) << ManyKeys(2000, "old");
  int rc = platform::testing::RunInChild([] {
    // The child is expected to die during the write. RunInChild reports that as 128 + SIGKILL,
    // which the assert checks.
    platform::testing::KillDuringNextProfileWrite();
    WritePrivateProfileStringW(u"s", u"added", u"new", u"many.ini");
    return 0;
  });
  ASSERT_EQ(rc, 128 + SIGKILL);
  // The file is byte for byte as before, so no part of the unfinished write is visible.
  EXPECT_EQ(Get("many.ini"), ManyKeys(2000, "old"));
  // The next writer finds the file as it was and changes it.
  EXPECT_TRUE(WritePrivateProfileStringW(u"s", u"added", u"new", u"many.ini"));
  WCHAR value[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k1999", u"", value, 8, u"many.ini"), 3u);
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"added", u"", value, 8, u"many.ini"), 3u);
  EXPECT_EQ(Get("many.ini"), ManyKeys(2000, "old") + "added=new\r\n");
}

TEST_F(PrivateProfileTest, ChildrenForkedDuringWritesNeverHoldTheFileLock) {
  std::ofstream(Host("forked.ini"), std::ios::binary) << ManyKeys(2000, "0");
  int hold[2];
  // Each forked child blocks reading the pipe and ends only when every write end is closed.
  ASSERT_EQ(::pipe(hold), 0);
  // One thread writes while the other forks children that outlive the writing process, each fork
  // as the next write starts.
  int writer = platform::testing::StartChild([&] {
    std::atomic<int> written{0};
    std::thread writes([&] {
      for (int i = 0; i < 40; ++i) {
        WritePrivateProfileStringW(u"s", u"k0", platform::Utf8ToUtf16(std::to_string(i)).c_str(), u"forked.ini");
        ++written;
      }
    });
    for (int i = 0; i < 20; ++i) {
      while (written.load() <= i) std::this_thread::yield();
      platform::testing::StartChild([&] {  // waits for the end of the test; nothing here allocates
        ::close(hold[1]);
        char c = 0;
        return int(::read(hold[0], &c, 1));
      });
    }
    writes.join();
    return 0;
  });
  // The writer must end within 30 seconds even though its children are still alive.
  EXPECT_EQ(WaitChildWithin(writer, 30000), 0);
  // With the children alive, another process writes at once.
  EXPECT_EQ(WaitChildWithin(platform::testing::StartChild([] {
                              return WritePrivateProfileStringW(u"s", u"k1", u"other", u"forked.ini") ? 0 : 1;
                            }),
                            10000),
            0);
  ::close(hold[0]);
  ::close(hold[1]);  // the children end
  WCHAR value[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k0", u"", value, 8, u"forked.ini"), 2u);
  // The last of the 40 writes set k0 to "39", which is 2 units.
  EXPECT_EQ(std::u16string(value), u"39");
}
