// Tests of the INF functions: syntax, strings, lookups, the size protocol and decorated model sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/SetupApi.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;
using platform::testing::TempMachine;

namespace {

fs::path MediaDir() {
  // Falls back to the working directory when QX_SOURCE_DIR is unset.
  const char* source = std::getenv("QX_SOURCE_DIR");
  return fs::path(source ? source : ".") / "testing" / "media";
}

class SetupApiTest : public ::testing::Test {
 protected:
  // The profile reaches m_machine's constructor, so derived fixtures such as the German one choose
  // the machine they run on.
  explicit SetupApiTest(platform::MachineProfile profile = {}) : m_machine(profile) {}

  // Writes bytes to C:\inf\<name> and returns the platform path.
  std::string Write(const std::string& name, const std::string& bytes) {
    // DriveRoot gives the host directory behind drive C:, so files written with std::filesystem
    // are seen by the platform under C:\inf.
    fs::path dir = m_machine->DriveRoot('C') / "inf";
    fs::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the platform opens the file.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return "C:\\inf\\" + name;
  }
  std::string CopyMedia(const std::string& relative) {
    std::ifstream in(MediaDir() / relative, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing media file reads as empty, and that shows up here with its relative path instead
    // of as a later open failure.
    EXPECT_FALSE(bytes.empty()) << relative;
    return Write(fs::path(relative).filename().string(), bytes);
  }
  static std::string Field(const INFCONTEXT& ctx, DWORD index) {
    char buffer[512] = {};
    DWORD need = 0;
    if (!SetupGetStringFieldA(&ctx, index, buffer, sizeof buffer, &need)) return "<none>";
    return buffer;
  }
  static std::string LineText(HINF inf, const char* section, const char* key) {
    char buffer[512] = {};
    // No context is passed, so the line is looked up by section and key; a failure leaves its
    // error for the caller to check.
    if (!SetupGetLineTextA(nullptr, inf, section, key, buffer, sizeof buffer, nullptr)) return "<none>";
    return buffer;
  }

  TempMachine m_machine;
};

constexpr const char* kHeader = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n";

TEST_F(SetupApiTest, PrinterInfFromTheMediaReadsManufacturerModelsAndInstallSections) {
  std::string path = CopyMedia("Drivers/Printer/WinXP/English/vzx410.inf");
  UINT errorLine = 99;
  // The file opens only for a class it declares: "Image" fails with ERROR_CLASS_MISMATCH, while
  // the lower-case "printer" is accepted.
  EXPECT_EQ(SetupOpenInfFileA(path.c_str(), "Image", INF_STYLE_WIN4, &errorLine), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_MISMATCH);
  HINF inf = SetupOpenInfFileA(path.c_str(), "printer", INF_STYLE_WIN4, &errorLine);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);

  INFCONTEXT ctx{};
  ASSERT_TRUE(SetupGetLineByIndexA(inf, "Manufacturer", 0, &ctx));
  EXPECT_EQ(Field(ctx, 0), "Velmora");  // %Velmora% from [Strings]
  EXPECT_EQ(Field(ctx, 1), "Velmora");
  EXPECT_EQ(Field(ctx, 2), "NTx86");
  EXPECT_EQ(Field(ctx, 5), "<none>");
  EXPECT_EQ(SetupGetFieldCount(&ctx), 4u);

  // Section names are matched without regard to case; an unknown section counts -1 and sets
  // ERROR_SECTION_NOT_FOUND.
  EXPECT_EQ(SetupGetLineCountA(inf, "velmora.ntx86"), 3);
  EXPECT_EQ(SetupGetLineCountA(inf, "NoSuchSection"), -1);
  EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
  ASSERT_TRUE(SetupGetLineByIndexA(inf, "Velmora", 2, &ctx));
  EXPECT_EQ(Field(ctx, 0), "Velmora ZX-410 Series PCL 6");  // a key made from a string
  EXPECT_EQ(Field(ctx, 3), "Velmora_ZX-41083D0");           // continued on the next line
  // Indexes are zero-based: index 2 is the last line of [Velmora], so 3 fails.
  EXPECT_FALSE(SetupGetLineByIndexA(inf, "Velmora", 3, &ctx));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);

  // The text after the key is its fields joined with commas, without the blanks around them.
  EXPECT_EQ(LineText(inf, "ZX400_PCL6", "Needs"), "UNIDRV.OEM,UNIDRV_DATA");
  EXPECT_EQ(LineText(inf, "ZX410_PCL6", "include"), "ntprint.inf");
  EXPECT_EQ(LineText(inf, "ZX410_PCL6_VISTA", "Needs"), "<none>");
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);

  // Keyless lines: field 0 and field 1 are the same text.
  ASSERT_TRUE(SetupFindFirstLineA(inf, "ZX_PS_FILES", nullptr, &ctx));
  EXPECT_EQ(Field(ctx, 0), "drvpanel.dll");
  EXPECT_EQ(Field(ctx, 1), "drvpanel.dll");
  // The same context is passed as input and output, so it advances in place; at the end of the
  // section the call returns false.
  ASSERT_TRUE(SetupFindNextLine(&ctx, &ctx));
  EXPECT_EQ(Field(ctx, 1), "vzx410.ppd");
  EXPECT_FALSE(SetupFindNextLine(&ctx, &ctx));
  SetupCloseInfFile(inf);
  // The closed handle is refused with ERROR_INVALID_HANDLE rather than read.
  EXPECT_EQ(SetupGetLineCountA(inf, "Velmora"), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SetupApiTest, SizeProtocolOfStringMultiSzAndLineText) {
  std::string path = Write("size.inf", std::string(kHeader) + "[S]\r\nKey = alpha, beta,, gamma\r\n");
  HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT ctx{};
  // Section and key are matched without regard to case: "s" finds [S] and "KEY" finds Key.
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"s", u"KEY", &ctx));
  DWORD need = 0;
  EXPECT_TRUE(SetupGetStringFieldW(&ctx, 1, nullptr, 0, &need));
  // The size counts the terminating zero: "alpha" is 5 characters plus 1 = 6.
  EXPECT_EQ(need, 6u);
  WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
  EXPECT_FALSE(SetupGetStringFieldW(&ctx, 1, small, 5, &need));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A buffer too small is left untouched; small[0] still holds 'x'.
  EXPECT_EQ(small[0], u'x');
  WCHAR exact[6];
  EXPECT_TRUE(SetupGetStringFieldW(&ctx, 1, exact, 6, nullptr));
  EXPECT_EQ(std::u16string(exact), u"alpha");

  // The list stops at the first empty field.
  WCHAR multi[32];
  ASSERT_TRUE(SetupGetMultiSzFieldW(&ctx, 1, multi, 32, &need));
  // "alpha", "beta" and the closing zero: 5+1 + 4+1 + 1 = 12. The empty third field ends the list,
  // so gamma is not returned.
  EXPECT_EQ(need, 12u);
  EXPECT_EQ(std::u16string(multi, 11), std::u16string(u"alpha\0beta\0", 11));

  WCHAR text[64];
  ASSERT_TRUE(SetupGetLineTextW(&ctx, nullptr, nullptr, nullptr, text, 64, &need));
  // The empty field stays as ",,". 17 characters plus the terminator give 18.
  EXPECT_EQ(std::u16string(text), u"alpha,beta,,gamma");
  EXPECT_EQ(need, 18u);
  SetupCloseInfFile(inf);
}

// Each row is written as the body of [S], followed by a [Strings] section that its references use.
struct SyntaxCase {
  const char* name;
  const char* body;     // the lines of section [S]
  const char* field1;   // field 1 of the first line
  const char* field0;   // field 0 of the first line
};

class InfSyntaxTest : public SetupApiTest, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(InfSyntaxTest, FirstLineFields) {
  const SyntaxCase& c = GetParam();
  std::string path = Write("syntax.inf", std::string(kHeader) + "[S]\r\n" + c.body +
                                             "\r\n[Strings]\r\nName = \"Velmora \"\"Z\"\"\"\r\nPct = 50%\r\n");
  UINT line = 0;
  HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, &line);
  // The reported line helps locate which row's body the parser refused.
  ASSERT_NE(inf, INVALID_HANDLE_VALUE) << GetLastError() << " at line " << line;
  INFCONTEXT ctx{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "S", nullptr, &ctx));
  EXPECT_EQ(Field(ctx, 1), c.field1);
  EXPECT_EQ(Field(ctx, 0), c.field0);
  SetupCloseInfFile(inf);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InfSyntaxTest,
    ::testing::Values(
        SyntaxCase{"BlanksTrimmed", "  k  =   a b  , c", "a b", "k"},
        SyntaxCase{"QuotesKeepBlanks", "k = \"  a ; b  \" ; comment", "  a ; b  ", "k"},
        SyntaxCase{"DoubledQuoteIsAQuote", "k = \"say \"\"hi\"\"\"", "say \"hi\"", "k"},
        SyntaxCase{"CommentOnly", "; nothing\r\nk = v", "v", "k"},
        SyntaxCase{"Continuation", "k = a, \\\r\n  b", "a", "k"},
        SyntaxCase{"StringReference", "k = %name%", "Velmora \"Z\"", "k"},
        SyntaxCase{"StringNamesIgnoreCase", "%NAME% = x", "x", "Velmora \"Z\""},
        SyntaxCase{"DoublePercent", "k = 100%%", "100%", "k"},
        SyntaxCase{"UnknownReferenceStays", "k = %nope%", "%nope%", "k"},
        SyntaxCase{"StringValuesAreNotExpandedAgain", "k = %pct%%pct%", "50%50%", "k"},
        SyntaxCase{"EqualsAfterCommaIsText", "a, b = c", "a", "a"},
        SyntaxCase{"EmptyValue", "k =", "<none>", "k"}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
  const char* name;
  // The whole file, not only a section body.
  std::string text;
  DWORD error;
  // The line SetupOpenInfFileA reports through its last argument, 0 when the error is not tied to
  // a line.
  UINT line;
};

class InfErrorTest : public SetupApiTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(InfErrorTest, RefusedWithTheLine) {
  const ErrorCase& c = GetParam();
  std::string path = Write("bad.inf", c.text);
  UINT line = 0;
  EXPECT_EQ(SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, &line), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), c.error);
  EXPECT_EQ(line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InfErrorTest,
    ::testing::Values(
        ErrorCase{"LineBeforeFirstSection", "; c\r\nkey=value\r\n[Version]\r\n", ERROR_EXPECTED_SECTION_NAME, 2},
        ErrorCase{"UnclosedSectionName", std::string(kHeader) + "[Broken\r\n", ERROR_BAD_SECTION_NAME_LINE, 4},
        ErrorCase{"SectionNameTooLong", std::string(kHeader) + "[" + std::string(256, 'n') + "]\r\n",
                  ERROR_SECTION_NAME_TOO_LONG, 4},
        ErrorCase{"LineTooLong", std::string(kHeader) + "[S]\r\nk=" + std::string(2100, 'a') + "\\\r\n" +
                                     std::string(2100, 'b') + "\r\n",
                  ERROR_GENERAL_SYNTAX, 5},
        ErrorCase{"NoSignature", "[Version]\r\nClass=Printer\r\n", ERROR_WRONG_INF_STYLE, 0}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(SetupApiTest, NextMatchingLinesFollowTheContext) {
  std::string path = Write("match.inf", std::string(kHeader) + "[S]\r\nCopyFiles = a\r\nDataFile = d\r\n"
                                                              "copyfiles = b\r\nkeyless\r\n");
  HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT ctx{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "S", "COPYFILES", &ctx));
  EXPECT_EQ(Field(ctx, 1), "a");
  // Matching goes on from the context, without regard to case: "copyfiles = b" is the third line
  // of [S], so its Line is 2.
  ASSERT_TRUE(SetupFindNextMatchLineA(&ctx, "CopyFiles", &ctx));
  EXPECT_EQ(Field(ctx, 1), "b");
  EXPECT_EQ(ctx.Line, 2u);
  EXPECT_FALSE(SetupFindNextMatchLineA(&ctx, "CopyFiles", &ctx));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  ASSERT_TRUE(SetupFindNextMatchLineA(&ctx, nullptr, &ctx));  // no key: the next line
  EXPECT_EQ(Field(ctx, 0), "keyless");
  EXPECT_FALSE(SetupFindFirstLineA(inf, "S", "Missing", &ctx));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  // A missing line and a missing section give different errors.
  EXPECT_FALSE(SetupFindFirstLineA(inf, "T", nullptr, &ctx));
  EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
  SetupCloseInfFile(inf);
}

// A section named again, in any letter case the platform folds (Latin-1 and Cyrillic here), goes on
// with the first one: its lines follow in file order and the section keeps its first place.
TEST_F(SetupApiTest, SectionsNamedAgainContinueTheFirst) {
  std::string path = Write("again.inf", "\xEF\xBB\xBF" + std::string(kHeader) +
                                            "[S\xC3\xB6]\r\na = 1\r\n[\xD0\xB4\xD0\xB0]\r\nx = 1\r\n"
                                            "[s\xC3\x96]\r\nb = 2\r\n[\xD0\x94\xD0\x90]\r\ny = 2\r\n[S\xC3\xB6]\r\nc = 3\r\n");
  HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetupGetLineCountW(inf, u"S\u00D6"), 3);
  EXPECT_EQ(SetupGetLineCountW(inf, u"\u0434\u0430"), 2);
  INFCONTEXT ctx{};
  ASSERT_TRUE(SetupGetLineByIndexW(inf, u"s\u00F6", 2, &ctx));
  EXPECT_EQ(Field(ctx, 0), "c");
  EXPECT_EQ(ctx.Section, 1u) << "the section keeps the place of its first header, after [Version]";
  ASSERT_TRUE(SetupGetLineByIndexW(inf, u"\u0414\u0430", 1, &ctx));
  EXPECT_EQ(Field(ctx, 0), "y");
  EXPECT_EQ(ctx.Section, 2u);
  SetupCloseInfFile(inf);
}

TEST_F(SetupApiTest, IntFieldsAndMissingFiles) {
  // 0x1F parses as hex, 31. "12abc" has trailing letters and "0x" has no digits, so both are
  // refused.
  std::string path = Write("int.inf", std::string(kHeader) + "[S]\r\nk = 0x1F, -12, 12abc, 0x\r\n");
  HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT ctx{};
  ASSERT_TRUE(SetupFindFirstLineA(inf, "S", "k", &ctx));
  INT value = 0;
  EXPECT_TRUE(SetupGetIntField(&ctx, 1, &value));
  EXPECT_EQ(value, 31);
  EXPECT_TRUE(SetupGetIntField(&ctx, 2, &value));
  EXPECT_EQ(value, -12);
  EXPECT_FALSE(SetupGetIntField(&ctx, 3, &value));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_FALSE(SetupGetIntField(&ctx, 4, &value));
  SetupCloseInfFile(inf);

  // A missing file gives INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND, not an empty INF.
  EXPECT_EQ(SetupOpenInfFileA("C:\\inf\\missing.inf", nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(SetupApiTest, BareNamesComeFromTheInfFolderAndVersionInformationIsReadable) {
  fs::path infDir = m_machine->DriveRoot('C') / "WINDOWS" / "inf";
  fs::create_directories(infDir);
  fs::copy_file(MediaDir() / "Drivers/Scanner/WinXP/vzxscan.inf", infDir / "oem7.inf");
  // A name without a folder is looked up in C:\WINDOWS\inf, and its letter case need not match:
  // OEM7.INF finds oem7.inf.
  HINF inf = SetupOpenInfFileW(u"OEM7.INF", u"Image", INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  DWORD need = 0;
  // The first call, with no buffer, reports the size in bytes. One byte less fails, and the exact
  // size succeeds.
  ASSERT_TRUE(SetupGetInfInformationW(inf, INFINFO_INF_SPEC_IS_HINF, nullptr, 0, &need));
  std::vector<BYTE> info(need);
  auto* p = reinterpret_cast<PSP_INF_INFORMATION>(info.data());
  EXPECT_FALSE(SetupGetInfInformationW(inf, INFINFO_INF_SPEC_IS_HINF, p, need - 1, nullptr));
  ASSERT_TRUE(SetupGetInfInformationW(inf, INFINFO_INF_SPEC_IS_HINF, p, need, nullptr));
  // A handle holds one INF, so the block describes exactly one.
  EXPECT_EQ(p->InfCount, 1u);
  WCHAR value[64];
  ASSERT_TRUE(SetupQueryInfVersionInformationW(p, 0, u"DriverVer", value, 64, nullptr));
  EXPECT_EQ(std::u16string(value), u"02/02/2009,2.3.0.40");
  ASSERT_TRUE(SetupQueryInfVersionInformationW(p, 0, u"Provider", value, 64, nullptr));
  EXPECT_EQ(std::u16string(value), u"Velmora");
  SetupCloseInfFile(inf);

  // The same file is also found by bare name with the default search.
  ASSERT_TRUE(SetupGetInfInformationW(u"oem7.inf", INFINFO_DEFAULT_SEARCH, nullptr, 0, &need));
}

// A zero inside a [Version] key or value ends that text in the version data; the block stays
// walkable to its end, whatever the caller asks (the data is read back from an exactly sized buffer).
TEST_F(SetupApiTest, ZerosInsideVersionTextsEndThatText) {
  using namespace std::string_literals;
  // The s suffix makes a std::string that keeps the embedded zeros; without it the text would end
  // at the first one.
  std::string path = Write("zero.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
                                       "Provider=Vel\0mora\r\n\0Hidden=1\r\nLast=a\0b\r\n"s);
  HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  DWORD need = 0;
  ASSERT_TRUE(SetupGetInfInformationW(inf, INFINFO_INF_SPEC_IS_HINF, nullptr, 0, &need));
  std::vector<BYTE> info(need);
  auto* p = reinterpret_cast<PSP_INF_INFORMATION>(info.data());
  ASSERT_TRUE(SetupGetInfInformationW(inf, INFINFO_INF_SPEC_IS_HINF, p, need, nullptr));
  // The handle is closed before the queries, so the version data must be read from p's own buffer.
  SetupCloseInfFile(inf);

  WCHAR value[64];
  ASSERT_TRUE(SetupQueryInfVersionInformationW(p, 0, u"Provider", value, 64, nullptr));
  EXPECT_EQ(std::u16string(value), u"Vel");
  ASSERT_TRUE(SetupQueryInfVersionInformationW(p, 0, u"Last", value, 64, nullptr));
  EXPECT_EQ(std::u16string(value), u"a");
  // A key not there walks the whole block and stops at its end.
  EXPECT_FALSE(SetupQueryInfVersionInformationW(p, 0, u"b", value, 64, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  DWORD size = 0;
  // With no key and no buffer, the call reports the size in characters of the key list: keys
  // separated by zeros plus a final zero, 9+1 + 5+1 + 8+1 + 4+1 + 1 = 31.
  ASSERT_TRUE(SetupQueryInfVersionInformationW(p, 0, nullptr, nullptr, 0, &size));
  std::vector<WCHAR> keys(size);
  ASSERT_TRUE(SetupQueryInfVersionInformationW(p, 0, nullptr, keys.data(), size, nullptr));
  EXPECT_EQ(std::u16string(keys.data(), keys.size()), u"Signature\0Class\0Provider\0Last\0\0"s)
      << "a key that starts with a zero is left out";
}

// The decorated models section for several machines, from the media's printer INF.
struct ModelsCase {
  const char* name;
  // The platform version the TempMachine reports.
  DWORD major, minor;
  bool is64;
  // The decorated section expected for that machine.
  const char* section;
};

class ActualModelsSectionTest : public ::testing::TestWithParam<ModelsCase> {};

TEST_P(ActualModelsSectionTest, ChoosesTheClosestDecoration) {
  const ModelsCase& c = GetParam();
  platform::MachineProfile profile;
  profile.dwMajorVersion = c.major;
  profile.dwMinorVersion = c.minor;
  profile.is64Bit = c.is64;
  TempMachine machine(profile);
  fs::create_directories(machine->DriveRoot('C') / "inf");
  // Each row gets its own TempMachine built from its profile, so the file is copied onto that
  // machine's drive.
  fs::copy_file(MediaDir() / "Drivers/Printer/WinXP/English/vzx410.inf", machine->DriveRoot('C') / "inf" / "p.inf");
  HINF inf = SetupOpenInfFileW(u"C:\\inf\\p.inf", nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT ctx{};
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"Manufacturer", nullptr, &ctx));
  WCHAR section[64];
  DWORD need = 0;
  // The context is the first line of [Manufacturer], the line that names the models section to
  // decorate.
  ASSERT_TRUE(SetupDiGetActualModelsSectionW(&ctx, nullptr, section, 64, &need, nullptr));
  // The UTF-16 result is converted to UTF-8 to compare with the row's text.
  EXPECT_EQ(platform::Utf16ToUtf8(section), c.section);
  SetupCloseInfFile(inf);
}

// A 5.1 32-bit machine gets NTx86, a 6.0 32-bit machine the longer NTx86.6.0, and a 6.1 64-bit
// machine NTamd64.
INSTANTIATE_TEST_SUITE_P(Machines, ActualModelsSectionTest,
                         ::testing::Values(ModelsCase{"Xp32", 5, 1, false, "Velmora.NTx86"},
                                           ModelsCase{"Vista32", 6, 0, false, "Velmora.NTx86.6.0"},
                                           ModelsCase{"Seven64", 6, 1, true, "Velmora.NTamd64"}),
                         [](const ::testing::TestParamInfo<ModelsCase>& info) { return std::string(info.param.name); });

// German UI: [Strings.0407] wins over [Strings]; UTF-16 files read like ANSI ones.
class GermanSetupApiTest : public SetupApiTest {
 protected:
  static platform::MachineProfile German() {
    platform::MachineProfile p;
    p.uiLanguage = 0x0407;
    return p;
  }
  // Passing German() to the base constructor makes m_machine run with that UI language.
  GermanSetupApiTest() : SetupApiTest(German()) {}
};

TEST_F(GermanSetupApiTest, LanguageStringsAndEncodings) {
  std::string de = CopyMedia("Drivers/Printer/WinXP/German/vzx410.inf");
  HINF inf = SetupOpenInfFileA(de.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT ctx{};
  ASSERT_TRUE(SetupGetLineByIndexA(inf, "Velmora.NTx86", 2, &ctx));
  EXPECT_EQ(Field(ctx, 0), "Velmora ZX-410 Series PCL 6 (Deutsch)");
  SetupCloseInfFile(inf);

  fs::create_directories(m_machine->DriveRoot('C') / "u16");
  fs::copy_file(MediaDir() / "Drivers/Printer/Vista64/English/vzx410.inf", m_machine->DriveRoot('C') / "u16" / "p.inf");
  // A UTF-16 file opened through the W function; the A field reads below return the same text an
  // ANSI file gives.
  inf = SetupOpenInfFileW(u"C:\\u16\\p.inf", u"Printer", INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetupGetLineByIndexA(inf, "Velmora.NTamd64", 2, &ctx));
  EXPECT_EQ(Field(ctx, 0), "Velmora ZX-410 Series PCL 6");
  EXPECT_EQ(Field(ctx, 1), "ZX410_PCL6");
  SetupCloseInfFile(inf);
}

TEST_F(SetupApiTest, ClassKeyOpensWithTheAccessAsked) {
  HKEY device = nullptr;
  // Creates an instance subkey 0000 under a class key; enumerating the key that
  // GUID_DEVCLASS_IMAGE opens shows it is this one.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                           "SYSTEM\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0000",
                                           0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &device, nullptr));
  RegCloseKey(device);
  HKEY key = SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ);
  ASSERT_NE(key, static_cast<HKEY>(INVALID_HANDLE_VALUE));
  char name[64] = {};
  EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyA(key, 0, name, sizeof name));
  EXPECT_STREQ(name, "0000");
  const char text[] = "x";
  // The handle was opened with KEY_READ, so writing a value through it is refused.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 2));
  RegCloseKey(key);
  // The Class key itself for no class; a class without a key fails with the registry's error.
  key = SetupDiOpenClassRegKey(nullptr, KEY_READ);
  ASSERT_NE(key, static_cast<HKEY>(INVALID_HANDLE_VALUE));
  EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyA(key, 0, name, sizeof name));
  EXPECT_STREQ(name, "{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
  RegCloseKey(key);
  const GUID other = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
  // Clears the last error so the value checked below can only come from this call.
  SetLastError(0);
  // A class with no key under Class gives INVALID_HANDLE_VALUE, not an empty key.
  EXPECT_EQ(SetupDiOpenClassRegKey(&other, KEY_READ), static_cast<HKEY>(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

}  // namespace
