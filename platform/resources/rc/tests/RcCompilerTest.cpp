// Tests of the resource compiler: the platform's layouts of compiled resources, the preprocessor
// and string syntax, and error reports that name the script line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RcCompiler.h"
#include "RcError.h"
#include "platform/internal/ResourceFormat.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Resource {
  uint32_t type;
  uint32_t name;
  uint32_t language;
  Bytes data;
};

// Reads the numeric resources of a compiled blob (named ones are skipped).
std::vector<Resource> Resources(const Bytes& blob) {
  platform::ResourceBlobHeader header;
  // The header and entries are copied out with memcpy, so the blob's alignment does not matter.
  // The magic and total size are checked on every read.
  std::memcpy(&header, blob.data(), sizeof header);
  EXPECT_EQ(header.magic, platform::kResourceMagic);
  EXPECT_EQ(header.totalSize, blob.size());
  std::vector<Resource> out;
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    platform::ResourceBlobEntry e;
    std::memcpy(&e, blob.data() + sizeof header + i * sizeof e, sizeof e);
    if (e.typeNameOffset || e.nameNameOffset) continue;
    out.push_back({e.typeId, e.nameId, e.language, Bytes(blob.begin() + e.dataOffset, blob.begin() + e.dataOffset + e.dataSize)});
  }
  return out;
}

Bytes Compile(const std::string& script) {
  // The include resolves to the built-in platform header, which gives each test script the
  // standard style and id names.
  return qxrc::RcCompiler::CompileText("#include <windows.h>\n" + script, "test.rc", {}).blob;
}

Bytes Only(const std::string& script, uint32_t type) {
  Bytes found;
  int count = 0;
  for (const Resource& r : Resources(Compile(script))) {
    // The loop keeps the last match and counts matches, so the expectation fails when the type
    // occurs zero or several times.
    if (r.type == type) found = r.data, ++count;
  }
  EXPECT_EQ(count, 1);
  return found;
}

// An independent little-endian writer for the expected layouts.
struct Expected {
  Bytes b;
  // W writes 16 bits little-endian. D writes 32 bits as the low half, then the high half. S writes
  // UTF-16 units plus a zero terminator. Pad adds zeros up to a multiple of 4 from the start of
  // the resource data.
  Expected& W(uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Expected& D(uint32_t v) { return W(v & 0xFFFF).W(v >> 16); }
  Expected& B(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Expected& S(const std::u16string& s) {
    for (char16_t c : s) W(c);
    return W(0);
  }
  Expected& Pad() {
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
};

TEST(RcCompilerTest, DialogExTemplateHasThePlatformLayout) {
  Bytes dialog = Only(R"(
1 DIALOGEX 10, 20, 100, 50, 77
STYLE DS_SETFONT | WS_POPUP | WS_CAPTION
EXSTYLE WS_EX_CONTEXTHELP
CAPTION "Hi"
FONT 8, "MS Shell Dlg", 400, 0, 1
BEGIN
    LTEXT "A", IDC_STATIC, 1, 2, 3, 4
    PUSHBUTTON "OK", IDOK, 5, 6, 7, 8, NOT WS_TABSTOP | BS_CENTER
    CONTROL "", 1003, "SysListView32", 0x1, -1, 0, 30, 40, WS_EX_CLIENTEDGE, 9
END
)",
                      5);
  Expected e;
  // The DIALOGEX header holds version 1, 0xFFFF, the help id 77 (the fifth number after DIALOGEX),
  // the extended style, the style and 3 items, then x, y, cx and cy.
  e.W(1).W(0xFFFF).D(77).D(0x400).D(0x80C00040).W(3).W(10).W(20).W(100).W(50);
  // A zero each marks no menu and no class. The caption follows, then the FONT values 8, 400, 0
  // and 1 as 16-bit size, 16-bit weight and two single bytes, then the face name.
  e.W(0).W(0).S(u"Hi").W(8).W(400).B(0).B(1).S(u"MS Shell Dlg");
  // Each item starts on a 4-byte boundary with help id, extended style, style, x, y, cx, cy and a
  // 32-bit id (IDC_STATIC as 0xFFFFFFFF). The class is 0xFFFF plus an ordinal, followed by the
  // text and a zero extra-data count.
  e.Pad().D(0).D(0).D(0x50020000).W(1).W(2).W(3).W(4).D(0xFFFFFFFF).W(0xFFFF).W(0x82).S(u"A").W(0);
  e.Pad().D(0).D(0).D(0x50000300).W(5).W(6).W(7).W(8).D(1).W(0xFFFF).W(0x80).S(u"OK").W(0);
  // CONTROL takes its extended style and help id from its last two numbers. An x of -1 is written
  // as 0xFFFF, and the class name string comes before the empty caption.
  e.Pad().D(9).D(0x200).D(0x50000001).W(0xFFFF).W(0).W(30).W(40).D(1003).S(u"SysListView32").S(u"").W(0);
  EXPECT_EQ(dialog, e.b);
}

TEST(RcCompilerTest, DialogWithoutStyleGetsTheDefaultPopupStyle) {
  Bytes dialog = Only(R"(
7 DIALOG 0, 0, 40, 20
CAPTION "T"
FONT 8, "MS Shell Dlg"
CLASS "MyClass"
BEGIN
    EDITTEXT 101, 1, 1, 30, 12, ES_NUMBER
    CONTROL "x", 102, "button", BS_AUTOCHECKBOX, 1, 14, 30, 10
END
)",
                      5);
  Expected e;
  // A plain DIALOG starts with the style and has no version or help id. It uses a 16-bit item
  // count and writes only the FONT size before the face; CLASS comes before the caption.
  e.D(0x80C80040).D(0).W(2).W(0).W(0).W(40).W(20).W(0).S(u"MyClass").S(u"T").W(8).S(u"MS Shell Dlg");
  // Items here have the style before the extended style and a 16-bit id. EDITTEXT has no text, so
  // an empty string follows the class ordinal.
  e.Pad().D(0x50812000).D(0).W(1).W(1).W(30).W(12).W(101).W(0xFFFF).W(0x81).W(0).W(0);
  e.Pad().D(0x50000003).D(0).W(1).W(14).W(30).W(10).W(102).W(0xFFFF).W(0x80).S(u"x").W(0);
  EXPECT_EQ(dialog, e.b);
}

TEST(RcCompilerTest, MenusHaveThePlatformLayout) {
  Bytes menu = Only(R"(
1 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 100
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 101, GRAYED, CHECKED
    END
    MENUITEM "&Help", 102, HELP
END
)",
                    4);
  Expected e;
  // Two zero words start the menu. Popup entries carry no id, and the last entry of each level has
  // 0x80 added to its flags, giving 0x89 for Exit and 0x4080 for Help.
  e.W(0).W(0);
  e.W(0x10).S(u"&File");
  e.W(0).W(100).S(u"&Open").W(0).W(0).S(u"").W(0x89).W(101).S(u"E&xit");
  e.W(0x4080).W(102).S(u"&Help");
  EXPECT_EQ(menu, e.b);

  Bytes ex = Only(R"(
2 MENUEX
BEGIN
    POPUP "&View", 200, MFT_STRING, MFS_ENABLED, 5
    BEGIN
        MENUITEM "&Bar", 201, MFT_RADIOCHECK, MFS_CHECKED
    END
END
)",
                  4);
  Expected x;
  // The MENUEX header holds version 1, offset 4 to the first item and a 32-bit help id. Each item
  // holds type, state, id, 16-bit flags and text; a popup adds padding and its help id 5.
  x.W(1).W(4).D(0);
  x.D(0).D(0).D(200).W(0x81).S(u"&View").Pad().D(5);
  x.D(0x200).D(0x8).D(201).W(0x80).S(u"&Bar");
  EXPECT_EQ(ex, x.b);
}

TEST(RcCompilerTest, StringTablesFormBlocksOfSixteenPerLanguage) {
  std::vector<Resource> resources = Resources(Compile(R"(
STRINGTABLE
BEGIN
    1 "one"
    17, "seventeen"
END
STRINGTABLE
LANGUAGE LANG_GERMAN, SUBLANG_GERMAN
BEGIN
    2 "zwei"
END
)"));
  // There are three blocks: block 1 in German, block 1 in the first table's language, and block 2
  // holding string 17.
  ASSERT_EQ(resources.size(), 3u);
  // Directory order: name (block) then language.
  EXPECT_EQ((std::vector<uint32_t>{resources[0].name, resources[1].name, resources[2].name}),
            (std::vector<uint32_t>{1, 1, 2}));
  EXPECT_EQ(resources[0].language, 0x0407u);
  EXPECT_EQ(resources[1].language, 0x0409u);
  Expected german;
  // "zwei" is string 2. Slots 0 and 1 are empty, slot 2 holds length 4 and the four units, and the
  // remaining 13 slots are zero.
  german.W(0).W(0).W(4).W(u'z').W(u'w').W(u'e').W(u'i');
  for (int i = 3; i < 16; ++i) german.W(0);
  EXPECT_EQ(resources[0].data, german.b);
  Expected second;
  // String 17 is slot 1 of block 2: one empty slot, then length 9 and the text.
  second.W(0).W(9);
  for (char16_t c : std::u16string(u"seventeen")) second.W(c);
  for (int i = 2; i < 16; ++i) second.W(0);
  EXPECT_EQ(resources[2].data, second.b);
}

TEST(RcCompilerTest, VersionInfoNodesAreAlignedAndCounted) {
  Bytes version = Only(R"(
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 5,6
FILEFLAGSMASK 0x3fL
FILETYPE VFT_DLL
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904b0"
        BEGIN
            VALUE "FileVersion", "1.0"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
)",
                       16);
  Expected e;
  // The root node holds its total length (patched below), a value length of 52 for the 13 32-bit
  // fields of the fixed part, type 0, the key and padding.
  e.W(0).W(52).W(0).S(u"VS_VERSION_INFO").Pad();
  // After the first two fields, FILEVERSION 1,2,3,4 becomes 0x10002 and 0x30004, and
  // PRODUCTVERSION 5,6 becomes 0x50006 and 0.
  e.D(0xFEEF04BD).D(0x10000).D(0x10002).D(0x30004).D(0x50006).D(0).D(0x3F).D(0).D(0).D(2).D(0).D(0).D(0);
  size_t stringFileInfo = e.b.size();
  e.W(0).W(0).W(1).S(u"StringFileInfo").Pad();
  size_t table = e.b.size();
  e.W(0).W(0).W(1).S(u"040904b0").Pad();
  size_t value = e.b.size();
  // A text value's length counts UTF-16 units including the terminator, so "1.0" gives 4.
  e.W(0).W(4).W(1).S(u"FileVersion").Pad().S(u"1.0");
  // The nested lengths end before the padding that follows "1.0", while the root's length covers
  // everything.
  size_t end = e.b.size();
  e.Pad();
  size_t varFileInfo = e.b.size();
  e.W(0).W(0).W(1).S(u"VarFileInfo").Pad();
  size_t translation = e.b.size();
  // A binary value's length counts bytes: two 16-bit words give 4, and type 0 marks the value as
  // binary.
  e.W(0).W(4).W(0).S(u"Translation").Pad().W(0x409).W(1200);
  auto patch = [&e](size_t at, size_t length) {
    e.b[at] = uint8_t(length);
    e.b[at + 1] = uint8_t(length >> 8);
  };
  patch(0, e.b.size());
  patch(stringFileInfo, end - stringFileInfo);
  patch(table, end - table);
  patch(value, end - value);
  patch(varFileInfo, e.b.size() - varFileInfo);
  patch(translation, e.b.size() - translation);
  EXPECT_EQ(version, e.b);
}

TEST(RcCompilerTest, ScriptSyntax) {
  struct Row {
    const char* what;
    std::string script;  // defines string 1
    std::u16string expected;
  };
  // In the expression row, (BASE + 3) * 2 - 5 with BASE 0 gives 1, so every row defines string 1.
  const Row rows[] = {
      {"adjacent strings join", R"(STRINGTABLE BEGIN 1 "ab" "cd" END)", u"abcd"},
      {"escapes", R"(STRINGTABLE BEGIN 1 "a\tb\n\\\"\101" END)", u"a\tb\n\\\"A"},
      {"doubled quotes", R"(STRINGTABLE BEGIN 1 "say ""hi""" END)", u"say \"hi\""},
      {"wide hex escape", R"(STRINGTABLE BEGIN 1 L"\x00e9t\x00e9" END)", u"\u00e9t\u00e9"},
      {"UTF-8 text", "STRINGTABLE BEGIN 1 \"\xc3\xa9t\xc3\xa9\" END", u"\u00e9t\u00e9"},
      {"comments", "STRINGTABLE /* a\nb */ BEGIN // c\n 1 \"x\" // d\nEND", u"x"},
      {"ids from expressions", "#define BASE 0\nSTRINGTABLE { (BASE + 3) * 2 - 5 \"x\" }", u"x"},
      {"#ifdef and #else", "#define A\n#ifdef A\nSTRINGTABLE BEGIN 1 \"yes\" END\n#else\nbroken\n#endif", u"yes"},
      {"#if with defined and #elif",
       "#define V 3\n#if defined(W) || V < 2\nx\n#elif V == 3 && !defined W\nSTRINGTABLE BEGIN 1 \"three\" END\n"
       "#else\ny\n#endif",
       u"three"},
      {"nested skipped conditionals", "#if 0\n#ifdef X\n#else\nbad\n#endif\n#endif\nSTRINGTABLE BEGIN 1 \"ok\" END",
       u"ok"},
      {"continued #define", "#define LONG_ID \\\n  1\nSTRINGTABLE BEGIN LONG_ID \"c\" END", u"c"},
      {"C-only definitions in a header are harmless until used",
       "#define CH '\"'\n#define F(x) (x)\n#define R 1.5\nSTRINGTABLE BEGIN 1 \"ok\" END", u"ok"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bytes block;
    try {
      block = Only(row.script, 6);
    } catch (const qxrc::RcError& error) {
      ADD_FAILURE() << error.Report();
      continue;
    }
    ASSERT_GE(block.size(), 4u);
    // String 1 is slot 1 of block 1, so its length sits at bytes 2 and 3, behind slot 0's zero.
    size_t length = block[2] | (block[3] << 8);
    ASSERT_GE(block.size(), 4 + 2 * length);
    std::u16string text;
    for (size_t i = 0; i < length; ++i) text.push_back(char16_t(block[4 + 2 * i] | (block[5 + 2 * i] << 8)));
    EXPECT_EQ(text, row.expected);
  }
}

TEST(RcCompilerTest, DataBlocksAndStylesWithNot) {
  // 1 takes two bytes and 0x10203L takes four. "ab" is copied as two bytes and L"c" as one 16-bit
  // unit, neither with a terminator, and -1 gives FF FF.
  EXPECT_EQ(Only("5 RCDATA BEGIN 1, 0x10203L, \"ab\", L\"c\", -1 END", 10),
            (Bytes{1, 0, 3, 2, 1, 0, 'a', 'b', 'c', 0, 0xFF, 0xFF}));
  // NOT removes a control's default bits, in order with the others.
  Bytes dialog = Only("1 DIALOGEX 0,0,1,1 BEGIN LISTBOX 5, 0,0,1,1, NOT WS_BORDER | LBS_SORT | NOT LBS_NOTIFY END", 5);
  uint32_t style;
  // With no caption, class, menu or font, the DIALOGEX header is 26 bytes plus three empty words,
  // 32 in all. The item's style follows its help id and extended style at +8.
  std::memcpy(&style, dialog.data() + 32 + 8, 4);  // first item: behind the 32-byte header, its style
  EXPECT_EQ(style, 0x50000002u);
  // A combo box's given type replaces the default CBS_SIMPLE; without a type it stays simple.
  for (const auto& [given, expected] : std::vector<std::pair<std::string, uint32_t>>{
           {"CBS_DROPDOWN | WS_VSCROLL", 0x50210002u},
           {"CBS_DROPDOWNLIST", 0x50010003u},
           {"WS_VSCROLL", 0x50210001u},
           {"CBS_SORT", 0x50010101u}}) {
    Bytes combo = Only("1 DIALOGEX 0,0,1,1 BEGIN COMBOBOX 5, 0,0,1,1, " + given + " END", 5);
    std::memcpy(&style, combo.data() + 32 + 8, 4);
    EXPECT_EQ(style, expected) << given;
  }
}

fs::path TempFolder() {
  const char* base = std::getenv("QX_TEST_TMP");
  // QX_TEST_TMP, when set and not empty, replaces the system temp folder. The process id and test
  // name keep concurrent runs apart.
  fs::path dir = fs::path(base && *base ? base : fs::temp_directory_path().string()) /
                 ("rc-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  return dir;
}

TEST(RcCompilerTest, ErrorsNameTheScriptLine) {
  fs::path dir = TempFolder();
  std::ofstream(dir / "ids.h") << "#define IDD_A 10\n#define BAD 1 +\n";
  struct Row {
    const char* what;
    std::string script;
    std::string file;
    int line;
    const char* message;
  };
  const Row rows[] = {
      {"unterminated string", "STRINGTABLE\nBEGIN\n  1 \"abc\nEND\n", "broken.rc", 3, "unterminated string"},
      {"undefined symbol", "1 DIALOG 0,0,10,10\nBEGIN\n  LTEXT \"x\", IDC_MISSING, 0,0,1,1\nEND\n", "broken.rc", 3,
       "undefined symbol 'IDC_MISSING'"},
      {"missing END", "STRINGTABLE\nBEGIN\n  1 \"a\"\n", "broken.rc", 3, "END expected"},
      {"#if without #endif", "\n#ifdef X\nSTRINGTABLE BEGIN 1 \"a\" END\n", "broken.rc", 2, "#if without #endif"},
      {"duplicate string", "STRINGTABLE BEGIN\n1 \"a\"\n1 \"b\"\nEND\n", "broken.rc", 3, "duplicate string id 1"},
      {"unknown control", "1 DIALOG 0,0,9,9\nBEGIN\n  SLIDER 5, 0,0,1,1\nEND\n", "broken.rc", 3, "control statement"},
      {"missing bitmap", "\n\n5 BITMAP \"nothere.bmp\"\n", "broken.rc", 3, "cannot find file 'nothere.bmp'"},
      {"missing include", "#include \"nothere.h\"\n", "broken.rc", 1, "cannot find include file"},
      {"error in a header", "#include \"ids.h\"\nSTRINGTABLE BEGIN BAD \"a\" END\n", "broken.rc", 2,
       "expression expected"},
      {"#error", "\n#error stop here\n", "broken.rc", 2, "#error stop here"},
      {"C-only definition used", "#define R 1.5\n\nSTRINGTABLE BEGIN R \"a\" END\n", "broken.rc", 3,
       "macro 'R' is not usable here"},
      {"duplicate dialog", "1 DIALOG 0,0,1,1 BEGIN END\n\n1 DIALOG 0,0,1,1 BEGIN END\n", "broken.rc", 3,
       "duplicate resource"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string name = (dir / "broken.rc").string();
    try {
      qxrc::RcCompiler::CompileText(row.script, name, {});
      ADD_FAILURE() << "compiled";
    } catch (const qxrc::RcError& error) {
      EXPECT_EQ(error.Line(), row.line) << error.Report();
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.Report();
      // The report must start with path:line: error: .
      EXPECT_EQ(error.Report().rfind((dir / row.file).string() + ":" + std::to_string(row.line) + ": error: ", 0), 0u)
          << error.Report();
    }
  }
}

TEST(RcCompilerTest, ToolReportsErrorsAndWritesSourceAndDependencies) {
  // QX_BUILD_DIR must point at the build tree that holds bin/qxrc.
  const char* build = std::getenv("QX_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  fs::path tool = fs::path(build) / "bin" / "qxrc";
  fs::path dir = TempFolder();
  std::ofstream(dir / "ids.h") << "#define IDS_X 4\n";
  std::ofstream(dir / "good.rc") << "#include \"ids.h\"\nSTRINGTABLE BEGIN IDS_X \"x\" END\n";
  std::ofstream(dir / "bad.rc") << "STRINGTABLE\nBEGIN\n  IDS_X \"x\"\nEND\n";

  // bad.rc uses IDS_X without including ids.h, so the tool must fail with exactly one report line
  // and leave no bad.cpp.
  std::string command = tool.string() + " -o " + (dir / "bad.cpp").string() + " " + (dir / "bad.rc").string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  std::string output;
  while (std::fgets(line, sizeof line, pipe)) output += line;
  int status = ::pclose(pipe);
  EXPECT_NE(status, 0);
  EXPECT_EQ(output, (dir / "bad.rc").string() + ":3: error: undefined symbol 'IDS_X'\n");
  EXPECT_FALSE(fs::exists(dir / "bad.cpp"));

  command = tool.string() + " -o " + (dir / "good.cpp").string() + " --depfile " + (dir / "good.d").string() + " " +
            (dir / "good.rc").string();
  // good.rc includes ids.h, so the depfile must list both the header and the script.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream source(dir / "good.cpp");
  std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("section(\".qxrsrc\")"), std::string::npos);
  std::ifstream depfile(dir / "good.d");
  std::string deps((std::istreambuf_iterator<char>(depfile)), std::istreambuf_iterator<char>());
  EXPECT_NE(deps.find((dir / "ids.h").string()), std::string::npos);
  EXPECT_NE(deps.find((dir / "good.rc").string()), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
