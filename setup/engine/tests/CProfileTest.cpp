// Tests of the text profiles: syntax, %NAME% strings, numbers and controls, listings, setters, saving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CLog.h"
#include "CProfile.h"
#include "SetupTestSupport.h"
#include "platform/Base.h"
#include "platform/Files.h"

using platform::testing::TempMachine;

namespace {

// Files are placed under C:\p of the temporary machine. Write returns the platform path the
// profile opens, and Read reads the same file from the host side.
class ProfileTest : public ::testing::Test {
 protected:
  // Writes C:\p\<name> and returns its platform path.
  std::string Write(const std::string& name, const std::string& text) {
    setuptest::WriteFile(m_machine->DriveRoot('C') / "p" / name, text);
    return "C:\\p\\" + name;
  }
  std::string Read(const std::string& name) { return setuptest::ReadFile(m_machine->DriveRoot('C') / "p" / name); }

  TempMachine m_machine;
};

struct SyntaxCase {
  const char* name;
  std::string text;      // the profile file
  const char* section;
  const char* key;
  const char* expected;  // null: the key is missing (13)
  // Passed as GetString's last argument. True turns \n and \r in a value into line breaks.
  bool escapes = false;
};

class ProfileSyntaxTest : public ProfileTest, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(ProfileSyntaxTest, GetString) {
  const SyntaxCase& c = GetParam();
  // Besides %N%, the strings file defines an entry that refers to itself and two that refer to
  // each other. Those cases show that expansion then stops and leaves the reference as written.
  std::string strings = Write("strings.str", "[STRINGS]\r\n%N% = \"from string file\"\r\n%SELF% = \"x%SELF%\"\r\n"
                                             "%LOOP1% = %LOOP2%\r\n%LOOP2% = %LOOP1%\r\n");
  CProfile profile(Write("main.ini", c.text).c_str(), strings.c_str());
  // The buffer is only checked when a value is expected. For a missing key, only the return code
  // 13 is checked.
  char buffer[8192] = "untouched";
  DWORD rc = profile.GetString(c.section, c.key, buffer, sizeof buffer, c.escapes);
  if (!c.expected) {
    EXPECT_EQ(rc, 13u);
  } else {
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(std::string(buffer), c.expected);
  }
}

// kLong makes a line longer than the 4095-character limit. kLongName is the 254-character name a
// longer header is cut to.
const std::string kLong(5000, 'x');
const std::string kLongName(254, 'n');

INSTANTIATE_TEST_SUITE_P(
    Table, ProfileSyntaxTest,
    ::testing::Values(
        SyntaxCase{"LineCommentEndsValue", "[S]\r\nk = v // note\r\n", "S", "k", "v"},
        SyntaxCase{"CommentInsideQuotesIsText", "[S]\r\nk = \"a // b\"\r\n", "S", "k", "\"a // b\""},
        SyntaxCase{"CommentLineLeavesNoLine", "[S]\r\n// c\r\nk = v\r\n", "S", "k", "v"},
        SyntaxCase{"BlockCommentKeepsBlank", "[S]\r\nk = A /* x */B\r\n", "S", "k", "A B"},
        SyntaxCase{"BlockCommentJoinsLines", "[S]\r\nk = A/* x\r\n y */B\r\n", "S", "k", "AB"},
        SyntaxCase{"UnclosedQuoteHidesComment", "[S]\r\nk = \"a\r\nm = b // c\"\r\n", "S", "m", "b // c\""},
        SyntaxCase{"LfLineEnds", "[S]\nk = v\n", "S", "k", "v"},
        SyntaxCase{"CrLineEnds", "[S]\rk = v\r", "S", "k", "v"},
        SyntaxCase{"BlankLines", "\r\n\r\n[S]\r\n\r\n\r\nk = v\r\n\r\n", "S", "k", "v"},
        SyntaxCase{"FirstEqualsSplits", "[S]\r\n  k  =  a = b  \r\n", "S", "k", "a = b"},
        SyntaxCase{"NoEqualsIsKeyOnly", "[S]\r\nk\r\n", "S", "k", ""},
        SyntaxCase{"FirstOfDuplicates", "[S]\r\nk = 1\r\nk = 2\r\n", "S", "k", "1"},
        SyntaxCase{"RepeatedSectionsJoin", "[S]\r\na = 1\r\n[T]\r\n[s]\r\nb = 2\r\n", "S", "b", "2"},
        SyntaxCase{"HeaderWithQuotesAndBlanks", "[ \"S\" ]\r\nk = v\r\n", "s", "k", "v"},
        SyntaxCase{"LineBeforeHeaderIgnored", "k = 0\r\n[S]\r\n", "S", "k", nullptr},
        SyntaxCase{"KeysIgnoreCase", "[S]\r\nKey = v\r\n", "S", "KEY", "v"},
        SyntaxCase{"StringFileFirst", "[STRINGS]\r\n%N% = own\r\n%M% = \"\"mine\"\"\r\n[S]\r\nk = %N%-%M%\r\n", "S",
                   "k", "from string file-mine"},
        SyntaxCase{"UndefinedStays", "[S]\r\nk = %NOPE% 1\r\n", "S", "k", "%NOPE% 1"},
        SyntaxCase{"LonePercentBeforeReference", "[STRINGS]\r\n%M% = m\r\n[S]\r\nk = 50% off %M%\r\n", "S", "k",
                   "50% off m"},
        SyntaxCase{"ValuesOfStringsExpanded", "[STRINGS]\r\n%A% = <%B%>\r\n%B% = b\r\n[S]\r\nk = %A%\r\n", "S", "k",
                   "<b>"},
        SyntaxCase{"SelfReferenceStopsUnexpanded", "[S]\r\nk = %SELF%\r\n", "S", "k", "%SELF%"},
        SyntaxCase{"LoopStopsUnexpanded", "[S]\r\nk = <%LOOP1%>\r\n", "S", "k", "<%LOOP1%>"},
        SyntaxCase{"EscapesConverted", "[S]\r\nk = a\\nb\\rc\r\n", "S", "k", "a\nb\rc", true},
        SyntaxCase{"EscapesKept", "[S]\r\nk = a\\nb\r\n", "S", "k", "a\\nb"},
        SyntaxCase{"OverlongLineSkippedRestRead", "[S]\r\nlong = " + kLong + "\r\nafter = 1\r\n[T]\r\nk = 2\r\n", "T",
                   "k", "2"},
        SyntaxCase{"OverlongLineItselfMissing", "[S]\r\nlong = " + kLong + "\r\n", "S", "long", nullptr},
        SyntaxCase{"MissingSection", "[S]\r\nk = v\r\n", "X", "k", nullptr},
        SyntaxCase{"EmptyHeaderMakesNoSection", "[S]\r\na = 1\r\n[ \"\" ]\r\nk = v\r\n", "S", "k", nullptr},
        SyntaxCase{"LongHeaderCutAndFound", "[" + std::string(254, 'n') + "  x]\r\nk = v\r\n",
                   kLongName.c_str(), "k", "v"}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, OverlongLineIsLoggedAndTheLinesAfterItStay) {
  CLog log;
  BindLog(&log);
  CProfile profile(Write("long.ini", "[S]\r\na = 1\r\nlong = " + std::string(4100, 'y') + "\r\nb = 2\r\n").c_str(),
                   nullptr);
  BindLog(nullptr);
  char value[16];
  EXPECT_EQ(profile.GetString("S", "a", value, sizeof value, false), 0u);
  EXPECT_EQ(profile.GetString("S", "b", value, sizeof value, false), 0u);
  EXPECT_STREQ(value, "2");
  std::string text = setuptest::ReadFile(setuptest::HostPath(*m_machine, log.FileName()));
  EXPECT_NE(text.find("Profile line 3 of [C:\\p\\long.ini] is longer than 4095 characters and was skipped"),
            std::string::npos);
}

struct NumberCase {
  const char* text;
  DWORD value;
};

class StringToDwordTest : public ::testing::TestWithParam<NumberCase> {};

// Traces: "0x"/"0X" selects hex, and leading blanks are skipped. Reading stops at the first
// non-digit, so "  42xyz" gives 42. Only the low 32 bits stay, so "0x123456789" gives 0x23456789.
// "-1" wraps to 0xFFFFFFFF. "1F0X" is read as hex 1F, giving 31, and "0xZZ" gives 0.
TEST_P(StringToDwordTest, Converts) { EXPECT_EQ(CProfile::StringToDword(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Table, StringToDwordTest,
                         ::testing::Values(NumberCase{"0x10", 16}, NumberCase{"0X10", 16}, NumberCase{"10", 10},
                                           NumberCase{"0x1F", 31}, NumberCase{"0x123456789", 0x23456789},
                                           NumberCase{"abc", 0}, NumberCase{"-1", 0xFFFFFFFF},
                                           NumberCase{"  42xyz", 42}, NumberCase{"1F0X", 31},
                                           NumberCase{"0xZZ", 0}, NumberCase{"", 0}));

TEST_F(ProfileTest, PairsColoursAndRectangles) {
  CProfile profile(Write("c.ini", "[C]\r\nsize = ,,3,,4, 9\r\ntwo = 1,2\r\ncolour = 255, 0, 128\r\nbig = 0x1FF,2,3\r\n"
                                  "one = 7\r\nrect = 1, 2, 0x10, -4\r\n")
                       .c_str(),
                   nullptr);
  SIZE size{};
  // Empty fields are skipped, so ",,3,,4, 9" gives 3 and 4. A single number gives 87 and a missing
  // key 13, while POINT answers 87 for a missing key too.
  EXPECT_EQ(profile.GetControl("C", "size", &size), 0u);
  EXPECT_EQ(size.cx, 3);
  EXPECT_EQ(size.cy, 4);
  EXPECT_EQ(profile.GetControl("C", "missing", &size), 13u);
  EXPECT_EQ(profile.GetControl("C", "one", &size), 87u);
  POINT point{};
  EXPECT_EQ(profile.GetControl("C", "missing", &point), 87u);
  EXPECT_EQ(profile.GetControl("C", "two", &point), 0u);
  EXPECT_EQ(point.y, 2);
  COLORREF colour = 0;
  // Red, green and blue pack low byte first: 255, 0, 128 gives 0x8000FF. With 0x1FF only its low
  // byte FF stays, so 0x1FF,2,3 gives 0x0302FF.
  EXPECT_EQ(profile.GetControl("C", "colour", &colour), 0u);
  EXPECT_EQ(colour, 0x8000FFu);
  EXPECT_EQ(profile.GetControl("C", "big", &colour), 0u);
  EXPECT_EQ(colour, 0x0302FFu);
  EXPECT_EQ(profile.GetControl("C", "two", &colour), 87u);
  EXPECT_EQ(profile.GetControl("C", "missing", &colour), 13u);
  RECT rect{};
  // RECT needs all four numbers, which may be hex or negative. Two numbers and a missing key both
  // give 87.
  EXPECT_EQ(profile.GetControl("C", "two", &rect), 87u);
  EXPECT_EQ(profile.GetControl("C", "missing", &rect), 87u);
  EXPECT_EQ(profile.GetControl("C", "rect", &rect), 0u);
  EXPECT_EQ(rect.right, 16);
  EXPECT_EQ(rect.bottom, -4);
  DWORD number = 0;
  EXPECT_EQ(profile.GetDword("C", "one", &number), 0u);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(profile.GetDword("C", "none", &number), 13u);
}

TEST_F(ProfileTest, SectionAndLineListings) {
  CProfile profile(Write("l.ini", "[STRINGS]\r\n%X% = ex\r\n[A]\r\nk = %X%\\n\r\nkeyonly\r\nk = 2\r\n[B]\r\n").c_str(),
                   nullptr);
  char names[64];
  // With true, names end in terminators and a final one ("STRINGS\0A\0B\0\0", 14 bytes). With
  // false, each name is followed by a blank. A 9-byte buffer returns 14 and still holds "STRINGS".
  ASSERT_EQ(profile.GetSectionName(names, sizeof names, true), 0u);
  EXPECT_EQ(std::string(names, 14), std::string("STRINGS\0A\0B\0\0", 14));
  ASSERT_EQ(profile.GetSectionName(names, sizeof names, false), 0u);
  EXPECT_EQ(std::string(names, 12), "STRINGS A B ");
  EXPECT_EQ(profile.GetSectionName(names, 9, true), 14u);
  EXPECT_EQ(std::string(names), "STRINGS");

  char lines[64];
  // %X% is expanded and \n converted in the listed lines. True leaves out the line without "=". A
  // 10-byte buffer gives 14, an unknown section 13 and a null buffer 87.
  ASSERT_EQ(profile.GetAllKey("A", lines, sizeof lines, false), 0u);
  EXPECT_EQ(std::string(lines, 22), std::string("k = ex\n\0keyonly\0k = 2\0\0", 22));
  ASSERT_EQ(profile.GetAllKey("A", lines, sizeof lines, true), 0u);
  EXPECT_EQ(std::string(lines, 14), std::string("k = ex\n\0k = 2\0\0", 14));
  EXPECT_EQ(profile.GetAllKey("A", lines, 10, false), 14u);
  EXPECT_EQ(profile.GetAllKey("Z", lines, sizeof lines, false), 13u);
  EXPECT_EQ(profile.GetAllKey("A", nullptr, sizeof lines, false), 87u);

  CProfile comments(Write("empty.ini", "// nothing\r\n/* at\r\nall */\r\n\r\n").c_str(), nullptr);
  // A file of comments and blank lines has no sections, so listing them gives 13.
  EXPECT_EQ(comments.GetSectionName(names, sizeof names, true), 13u);
}

TEST_F(ProfileTest, SectionListEdits) {
  CSectionList list;
  ASSERT_NE(list.AddSection("A", nullptr), nullptr);
  ASSERT_NE(list.AddSection("C", nullptr), nullptr);
  // Brackets and letter case are ignored, so "[a]" returns the existing A.
  ASSERT_EQ(list.AddSection("[a]", nullptr), list.FindSection("A"));
  // B is placed after A, so it becomes the second section, ahead of C.
  list.AddSection("B", "A");
  EXPECT_STREQ(list.FindSection(nullptr)->pNext->szSection, "B");
  list.AddLine("A", "x = 1", false, nullptr);
  list.AddLine("A", "z = 3", false, nullptr);
  // "x" as the last argument puts y right after x. true at 781 replaces x's value instead of
  // adding a line, and the lookup at 784 finds it under "X".
  list.AddLine("A", "y = 2", false, "x");
  list.AddLine("A", "x = one", true, nullptr);
  EXPECT_STREQ(list.FindKey(list.FindSection("A"), 1)->szKey, "y");
  char value[8];
  ASSERT_TRUE(list.GetValue("A", "X", value, sizeof value, 0));
  EXPECT_STREQ(value, "one");
  // AddLine needs an existing section, but SetValue creates both the section and the key, even
  // with an empty value.
  EXPECT_EQ(list.AddLine("missing", "k=v", false, nullptr), nullptr);
  EXPECT_TRUE(list.SetValue("new", "k", "", 0));
  EXPECT_STREQ(list.FindKey(list.FindSection("new"), "k", 0)->szValue, "");

  char keys[8];
  DWORD size = sizeof keys;
  int count = -1;
  // Keys x, y and z take 6 bytes with their terminators. A size of 5 returns 14, reports the 6
  // bytes needed and leaves the buffer zeroed, not holding part of the list.
  EXPECT_EQ(list.GetAllKey("A", keys, &size, &count), 0u);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(count, 3);
  size = 5;
  std::memset(keys, 'q', sizeof keys);
  EXPECT_EQ(list.GetAllKey("A", keys, &size, &count), 14u);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::string(keys, 5), std::string(5, '\0'));
  // A second delete of the same line fails. DeleteSection matches "b" to B in any case, and
  // DeleteAllLines leaves the section with no first line.
  EXPECT_TRUE(list.DeleteLine("A", "y"));
  EXPECT_FALSE(list.DeleteLine("A", "y"));
  EXPECT_TRUE(list.DeleteSection("b"));
  EXPECT_TRUE(list.DeleteAllLines("A"));
  EXPECT_EQ(list.FindSection("A")->pFirstLine, nullptr);
}

// Appending goes after the last section and the last line, wherever edits left them; a name
// found again (in any letter case of the code page) is the same section.
TEST_F(ProfileTest, AppendsFollowEditsAtTheEnds) {
  CSectionList list;
  SECTION_LIST* first = list.AddSection("\xE4rger", nullptr);  // "ärger" in the ANSI code page
  ASSERT_NE(first, nullptr);
  // Blanks and brackets are trimmed, and the code page's case folding matches Ä with ä.
  EXPECT_EQ(list.AddSection(" [\xC4RGER] ", nullptr), first);
  SECTION_LIST* mid = list.AddSection("Mid", "Mid");  // a new section is not placed after itself
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(mid->pPrev, first);
  EXPECT_EQ(list.FindSection("mid"), mid);
  list.AddSection("Last", nullptr);
  // Deleting the last section moves the end back, so Tail is appended after Mid. Between goes
  // right after the first section.
  EXPECT_TRUE(list.DeleteSection("last"));
  list.AddSection("Tail", nullptr);
  list.AddSection("Between", "\xC4rger");
  list.AddLine(first, "a = 1", false, nullptr);
  list.AddLine(first, "b = 2", false, nullptr);
  // After b, the last line, is deleted, c is appended after a.
  EXPECT_TRUE(list.DeleteLine("\xE4rger", "b"));
  list.AddLine(first, "c = 3", false, nullptr);
  list.AddLine(first, "d = 4", false, "c");  // after the last line: it becomes the last
  list.AddLine(first, "e = 5", false, nullptr);
  list.AddLine("mid", "x", false, nullptr);
  // After the lines are emptied, y becomes Mid's first and only line.
  EXPECT_TRUE(list.DeleteAllLines("MID"));
  list.AddLine("mid", "y", false, nullptr);
  list.DeleteLineList(list.FindKey(first, "d", 0));  // cuts d and e
  list.AddLine(first, "f = 6", false, nullptr);
  // A line holds room for its own value: a longer one takes the line's place, first, middle or
  // last, and appending still follows the last line.
  const std::string longer(4200, 'v');
  EXPECT_TRUE(list.SetValue("\xE4rger", "a", "first longer", 0));
  // f's value is cut to the 4095 characters a value holds.
  EXPECT_TRUE(list.SetValue("\xE4rger", "f", longer.c_str(), 0));
  LINE_LIST* last = list.FindKey(first, "f", 0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::strlen(last->szValue), 4095u) << "cut to the 4095 characters a value holds";
  // The replaced c stays at index 1, between a and f. The line g appended next follows f.
  LINE_LIST* middle = list.AddLine(first, "c = middle value", true, nullptr);
  EXPECT_EQ(middle, list.FindKey(first, 1));
  EXPECT_STREQ(middle->szValue, "middle value");
  list.AddLine(first, "g = 7", false, nullptr);
  EXPECT_EQ(list.FindKey(first, 3)->pPrev, last);
  // Shorter values restore the section. Deleting g leaves a, c and f, so the fourth link is null.
  EXPECT_TRUE(list.SetValue("\xE4rger", "a", "1", 0));
  EXPECT_TRUE(list.SetValue("\xE4rger", "c", "3", 0));
  EXPECT_TRUE(list.SetValue("\xE4rger", "f", "6", 0));
  EXPECT_TRUE(list.DeleteLine("\xE4rger", "g"));
  EXPECT_EQ(first->pFirstLine->pNext->pNext->pNext, nullptr);

  EXPECT_EQ(Write("ends.ini", ""), "C:\\p\\ends.ini");
  HANDLE file = CreateFileA("C:\\p\\ends.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Sections are saved in list order, each as a header, its lines and a blank line. An empty
  // section still gets its header and blank line.
  list.SaveFile(file);
  CloseHandle(file);
  EXPECT_EQ(Read("ends.ini"), "[\xE4rger]\r\na = 1\r\nc = 3\r\nf = 6\r\n\r\n[Between]\r\n\r\n[Mid]\r\ny\r\n\r\n"
                              "[Tail]\r\n\r\n");
  list.ClearAll();
  EXPECT_EQ(list.FindSection("Tail"), nullptr);
  list.AddSection("Again", nullptr);
  // After ClearAll the list starts again, and FindSection with nullptr returns the first section.
  EXPECT_EQ(list.FindSection(nullptr), list.FindSection("again"));
}

TEST_F(ProfileTest, SettersWriteTheFileAndAreSeenAfterReload) {
  std::string path = Write("w.ini", "[S]\r\nold = 1\r\n[T]\r\na = 1\r\nb = 2\r\n");
  CProfile profile(path.c_str(), nullptr);
  // Setters write to the file, not to the loaded lists, so 881 still finds no key until Reload.
  EXPECT_EQ(profile.SetValue("S", "text", "hello"), 0u);
  // -5 cast to DWORD is written back as "-5", as the reload shows.
  EXPECT_EQ(profile.SetValue("S", "number", static_cast<DWORD>(-5)), 0u);
  POINT point{3, 4};
  EXPECT_EQ(profile.SetValue("S", "point", &point), 0u);
  COLORREF colour = RGB(255, 0, 128);
  EXPECT_EQ(profile.SetValue("S", "colour", &colour), 0u);
  RECT rect{1, 2, 3, 4};
  EXPECT_EQ(profile.SetValue("S", "rect", &rect), 0u);
  // An empty key with an empty value returns 0, and after reload T's key a is missing.
  EXPECT_EQ(profile.SetValue("T", "", ""), 0u);
  // An empty section or a null key gives 87. A profile with no file gives 2.
  EXPECT_EQ(profile.SetValue("", "k", "v"), 87u);
  EXPECT_EQ(profile.SetValue("S", nullptr, "v"), 87u);
  char value[32];
  EXPECT_EQ(profile.GetString("S", "text", value, sizeof value, false), 13u);  // not yet

  profile.Reload(path.c_str(), nullptr);
  EXPECT_EQ(profile.GetString("S", "text", value, sizeof value, false), 0u);
  EXPECT_STREQ(value, "hello");
  EXPECT_EQ(profile.GetString("S", "number", value, sizeof value, false), 0u);
  EXPECT_STREQ(value, "-5");
  EXPECT_EQ(profile.GetControl("S", "colour", &colour), 0u);
  EXPECT_EQ(colour, RGB(255, 0, 128));
  RECT back{};
  EXPECT_EQ(profile.GetControl("S", "rect", &back), 0u);
  EXPECT_EQ(back.bottom, 4);
  EXPECT_EQ(profile.GetString("T", "a", value, sizeof value, false), 13u);

  CProfile unread;
  EXPECT_EQ(unread.SetValue("S", "k", "v"), 2u);  // no file to write into
}

TEST_F(ProfileTest, SavedFormReloadsToTheSameLists) {
  // Holds a value containing "=", a key-only line, a duplicate key, a quoted key and value, and an
  // empty section.
  CProfile source(Write("src.ini", "[First]\r\na = 1 = 2\r\nkeyonly\r\na = dup\r\n[Second]\r\n\"q\" = \"v w\"\r\n[Empty]\r\n")
                      .c_str(),
                  nullptr);
  HANDLE file = CreateFileA("C:\\p\\saved.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(source.Sections().SaveFile(file), 0u);
  CloseHandle(file);
  // Every line is saved as written, duplicates and quotes included, and each section is followed
  // by a blank line.
  EXPECT_EQ(Read("saved.ini"),
            "[First]\r\na = 1 = 2\r\nkeyonly\r\na = dup\r\n\r\n[Second]\r\n\"q\" = \"v w\"\r\n\r\n[Empty]\r\n\r\n");
  CProfile reloaded("C:\\p\\saved.ini", nullptr);
  char all[128], again[128];
  ASSERT_EQ(source.GetAllKey("First", all, sizeof all, false), 0u);
  ASSERT_EQ(reloaded.GetAllKey("First", again, sizeof again, false), 0u);
  // The whole buffers are compared, so the reloaded listing matches the source byte for byte,
  // including whatever follows the list.
  EXPECT_EQ(std::string(all, sizeof all), std::string(again, sizeof again));
  EXPECT_NE(reloaded.Sections().FindSection("Empty"), nullptr);
}

}  // namespace
