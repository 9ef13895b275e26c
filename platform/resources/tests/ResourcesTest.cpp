// Tests of the resource functions on modules built from resource scripts: language lookup and
// fallback, strings, version information, templates, bitmaps, icons, menus and raw data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/internal/ResourceDirectory.h"
#include "platform/internal/ResourceFormat.h"
#include "platform/internal/ResourceObjects.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"
#include "resmod_ids.h"
#include "texts_ids.h"

namespace {

// Every test module is installed into and loaded from this folder; InDriverFolder joins a file
// name to it with one backslash, so installing, loading and the version queries all use the same
// path.
constexpr const char16_t* kDriverFolder = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

std::u16string InDriverFolder(const char16_t* file) { return std::u16string(kDriverFolder) + u"\\" + file; }

// A machine with the test modules in its driver folder and the given languages.
class ResourcesTest : public ::testing::Test {
 protected:
  // Runs before each test and installs all five built modules into the machine the fixture creates
  // for that test; an ASSERT failure stops the test before any module is loaded, with the
  // platform's last error as the reason.
  void SetUp() override {
    for (const char16_t* file : {u"qxtexts_de.dll", u"qxtexts_enfr.dll", u"resmod.dll", u"testmod.dll", u"testdep.dll"})
      ASSERT_TRUE(platform::testing::InstallBuiltModule(file, kDriverFolder)) << "error " << GetLastError();
  }

  // Copies the current profile, changes only the UI language and the user locale, and writes it
  // back, so other fields such as the ANSI code page keep their values; tests call it before
  // LoadTexts so the new languages govern the lookups.
  void SetLanguages(LANGID ui, LCID userLocale) {
    platform::MachineProfile profile = m_machine->Profile();
    profile.uiLanguage = ui;
    profile.userLocale = userLocale;
    m_machine.SetProfile(profile);
  }

  // Loads a module of the driver folder for its resources, as the system loads text modules.
  static HMODULE LoadTexts(const char16_t* file) {
    // EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void; a failed load is reported and the caller goes on with a null handle.
    HMODULE module = LoadLibraryExW(InDriverFolder(file).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    EXPECT_NE(module, nullptr) << "error " << GetLastError();
    return module;
  }

  // LoadStringW returns the copied length without the terminator; anything not positive, such as a
  // missing string, becomes an empty string, and the 512-character buffer cuts longer texts to 511
  // characters.
  static std::u16string LoadText(HMODULE module, UINT id) {
    WCHAR buffer[512];
    int length = LoadStringW(module, id, buffer, 512);
    return std::u16string(buffer, length > 0 ? length : 0);
  }

  // Each test gets its own machine, whose profile decides the languages LoadStringW tries in that
  // test.
  platform::testing::TempMachine m_machine;
};

// ---- languages ----

// The lookup a string module's user performs when its language is missing: the first language of
// the first string block with the same primary language, otherwise English (United States).
LANGID FallbackLanguage(HMODULE module, LANGID wanted) {
  // State the three callbacks share through their LONG_PTR argument; result starts at 0x0409 so
  // that a module without a string table keeps English (United States), and firstBlock receives
  // the first RT_STRING block id.
  struct Search {
    LANGID wanted;
    LANGID result = 0x0409;
    bool sawStringType = false;
    WORD firstBlock = 0;
  } search{wanted};
  EnumResourceTypesW(
      module,
      [](HMODULE, LPWSTR type, LONG_PTR p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        // Overwritten on every call, so after the enumeration it is true only if the enumeration
        // was stopped at RT_STRING.
        s->sawStringType = IS_INTRESOURCE(type) && type == RT_STRING;
        return !s->sawStringType;
      },
      reinterpret_cast<LONG_PTR>(&search));
  if (!search.sawStringType) return search.result;
  EnumResourceNamesW(
      module, RT_STRING,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) -> BOOL {
        // Block names are integer ids; returning FALSE keeps only the first block in enumeration
        // order, and the enumeration's FALSE result is ignored on purpose, since a stop by the
        // callback counts as a failure.
        reinterpret_cast<Search*>(p)->firstBlock = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        return FALSE;  // only the first block
      },
      reinterpret_cast<LONG_PTR>(&search));
  EnumResourceLanguagesW(
      module, RT_STRING, MAKEINTRESOURCEW(search.firstBlock),
      [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        // Takes the first language whose primary part matches: wanted 0x0C07 and a block in 0x0407
        // both have primary language 0x07, so the result is 0x0407. Each mismatch resets result to
        // 0x0409, so without a match it ends at English even if the module lacks it.
        if (PRIMARYLANGID(language) == PRIMARYLANGID(s->wanted)) {
          s->result = language;
          return FALSE;
        }
        s->result = 0x0409;
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&search));
  return search.result;
}

TEST_F(ResourcesTest, ExplicitLanguagesAreExactAndTheFallbackFindsTheSamePrimaryLanguage) {
  HMODULE german = LoadTexts(u"qxtexts_de.dll");
  HMODULE englishFrench = LoadTexts(u"qxtexts_enfr.dll");
  struct Row {
    const char* what;
    HMODULE module;
    LANGID requested;
    DWORD error;        // of FindResourceExW with the requested language (0: found)
    LANGID fallback;    // the language the fallback lookup settles on
    bool fallbackFound;  // whether the block exists in that language
  };
  // FindResourceExW finds only languages stored exactly, while the fallback may still settle
  // elsewhere: Belgian French 0x080C lands on French 0x040C, Japanese lands on 0x0409, which only
  // the English and French module has in block 1.
  const Row rows[] = {
      {"German module, German", german, 0x0407, 0, 0x0407, true},
      {"German module, Austrian German", german, 0x0C07, ERROR_RESOURCE_LANG_NOT_FOUND, 0x0407, true},
      {"German module, French", german, 0x040C, ERROR_RESOURCE_LANG_NOT_FOUND, 0x0409, false},
      {"English and French, Belgian French", englishFrench, 0x080C, ERROR_RESOURCE_LANG_NOT_FOUND, 0x040C, true},
      {"English and French, Japanese", englishFrench, 0x0411, ERROR_RESOURCE_LANG_NOT_FOUND, 0x0409, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetLastError(0);
    // Strings are grouped sixteen per block and block ids start at 1, so IDS_GREETING / 16 + 1
    // names the block holding it; for example id 17 is in block 2.
    HRSRC block = FindResourceExW(row.module, RT_STRING, MAKEINTRESOURCEW(IDS_GREETING / 16 + 1), row.requested);
    // SetLastError(0) before the call makes a stale error show as a mismatch in the rows that
    // expect success.
    EXPECT_EQ(block == nullptr, row.error != 0);
    EXPECT_EQ(GetLastError(), row.error);
    LANGID fallback = FallbackLanguage(row.module, row.requested);
    EXPECT_EQ(fallback, row.fallback);
    EXPECT_EQ(FindResourceExW(row.module, RT_STRING, MAKEINTRESOURCEW(1), fallback) != nullptr, row.fallbackFound);
  }
  EXPECT_TRUE(FreeLibrary(german));
  EXPECT_TRUE(FreeLibrary(englishFrench));
}

TEST_F(ResourcesTest, EnumerationFollowsTheDirectoryOrder) {
  HMODULE module = LoadTexts(u"resmod.dll");
  std::vector<std::u16string> types;
  ASSERT_TRUE(EnumResourceTypesW(
      module,
      [](HMODULE, LPWSTR type, LONG_PTR p) -> BOOL {
        auto* out = reinterpret_cast<std::vector<std::u16string>*>(p);
        std::u16string text(1, u'#');
        // The number text is built for every type but used only for integer ones; named types are
        // copied as they are.
        text.append(platform::Utf8ToUtf16(std::to_string(uintptr_t(type))));
        out->push_back(IS_INTRESOURCE(type) ? text : std::u16string(type));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&types)));
  // Named types come before integer ones, and integer ones rise, so CUSTOMTYPE leads and type 275
  // ends the list.
  EXPECT_EQ(types, (std::vector<std::u16string>{u"CUSTOMTYPE", u"#1", u"#2", u"#3", u"#4", u"#5", u"#6", u"#10",
                                                 u"#12", u"#14", u"#16", u"#275"}));

  HMODULE texts = LoadTexts(u"qxtexts_enfr.dll");
  std::vector<WORD> languages;
  ASSERT_TRUE(EnumResourceLanguagesW(
      texts, RT_STRING, MAKEINTRESOURCEW(1),
      [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR p) -> BOOL {
        reinterpret_cast<std::vector<WORD>*>(p)->push_back(language);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&languages)));
  // The languages of one block come in ascending order, 0x0409 before 0x040C.
  EXPECT_EQ(languages, (std::vector<WORD>{0x0409, 0x040C}));
  std::vector<WORD> blocks;
  ASSERT_TRUE(EnumResourceNamesW(
      texts, RT_STRING,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) -> BOOL {
        reinterpret_cast<std::vector<WORD>*>(p)->push_back(WORD(uintptr_t(name)));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&blocks)));
  EXPECT_EQ(blocks, (std::vector<WORD>{1, 2, 3}));  // ids 1-2, 17, 40

  SetLastError(0);
  // A callback returning FALSE makes the enumeration itself return FALSE with
  // ERROR_RESOURCE_ENUM_USER_STOP, which is why FallbackLanguage ignores its enumeration results.
  EXPECT_FALSE(EnumResourceNamesW(
      texts, RT_STRING, [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR) -> BOOL { return FALSE; }, 0));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_ENUM_USER_STOP);
  EXPECT_FALSE(EnumResourceNamesW(
      texts, RT_DIALOG, [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR) -> BOOL { return TRUE; }, 0));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  FreeLibrary(texts);
  FreeLibrary(module);
}

TEST_F(ResourcesTest, LoadStringUsesTheMachineLanguagesThenEnglishThenTheFirstLanguage) {
  struct Row {
    const char* what;
    LANGID ui;
    LCID locale;
    const char16_t* module;
    UINT id;
    std::u16string expected;
  };
  // French is tried before the German locale, so the French-interface row gets French; a German
  // user of the English and French module gets English, and a French user of the German-only
  // module gets the module's first language, German.
  const Row rows[] = {
      {"French user", 0x040C, 0x040C, u"qxtexts_enfr.dll", IDS_GREETING, u"Bonjour"},
      {"French user, English-only text", 0x040C, 0x040C, u"qxtexts_enfr.dll", IDS_ENGLISH_ONLY, u"English only"},
      {"French interface, German locale", 0x040C, 0x0407, u"qxtexts_enfr.dll", IDS_SECOND_BLOCK, u"Deuxi\u00e8me bloc"},
      {"German user", 0x0407, 0x0407, u"qxtexts_enfr.dll", IDS_CANCEL, u"Cancel"},
      {"French user, German-only module", 0x040C, 0x040C, u"qxtexts_de.dll", IDS_CANCEL, u"Abbrechen"},
      {"missing string in a present block", 0x0409, 0x0409, u"qxtexts_de.dll", 5, u""},
      {"missing block", 0x0409, 0x0409, u"qxtexts_de.dll", 1000, u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Languages are set before each load and the module is freed after each row, so no row sees
    // another row's state.
    SetLanguages(row.ui, row.locale);
    HMODULE module = LoadTexts(row.module);
    EXPECT_EQ(LoadText(module, row.id), row.expected);
    FreeLibrary(module);
  }
}

// The language order holds for each lookup on its own: a string missing in the UI language comes
// in the module's other language, and the next lookups (on this thread or another) find the UI
// language again.
TEST_F(ResourcesTest, AMissingStringFallsBackForThatLookupOnly) {
  // Order matters: each IDS_ENGLISH_ONLY lookup falls back to English, and the lookups after it
  // must return French again, which would fail if the fallback stayed with the module.
  SetLanguages(0x040C, 0x040C);
  HMODULE module = LoadTexts(u"qxtexts_enfr.dll");
  const struct {
    UINT id;
    const char16_t* expected;
  } sequence[] = {
      {IDS_GREETING, u"Bonjour"},       {IDS_ENGLISH_ONLY, u"English only"}, {IDS_CANCEL, u"Annuler"},
      {IDS_ENGLISH_ONLY, u"English only"}, {3, u""},  // in a French block, in no language
      {IDS_SECOND_BLOCK, u"Deuxi\u00e8me bloc"},    {IDS_GREETING, u"Bonjour"},
  };
  for (size_t i = 0; i < std::size(sequence); ++i) {
    SCOPED_TRACE("lookup " + std::to_string(i));
    EXPECT_EQ(LoadText(module, sequence[i].id), sequence[i].expected);
  }
  std::u16string fromOtherThread;
  // The other thread reads after all the fallbacks above; join comes before the check so the
  // result is written by then.
  std::thread other([&] { fromOtherThread = LoadText(module, IDS_CANCEL); });
  other.join();
  EXPECT_EQ(fromOtherThread, u"Annuler");
  FreeLibrary(module);
}

TEST_F(ResourcesTest, LoadStringCutsToTheBufferOrHandsOutThePointer) {
  HMODULE module = LoadTexts(u"qxtexts_de.dll");
  std::u16string digits;
  for (int i = 0; i < 30; ++i) digits += u"0123456789";

  WCHAR buffer[256];
  // The string holds 300 digits; a buffer of 256 fits 255 characters plus the terminator, and 255
  // is returned.
  EXPECT_EQ(LoadStringW(module, IDS_LONG, buffer, 256), 255);
  EXPECT_EQ(std::u16string(buffer), digits.substr(0, 255));
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The '#' fill shows the terminator is written: room for five gives the four characters 'Gute',
  // and room for one gives only the terminator and a result of 0.
  EXPECT_EQ(LoadStringW(module, IDS_GREETING, buffer, 5), 4);
  EXPECT_EQ(std::u16string(buffer), u"Gute");
  EXPECT_EQ(LoadStringW(module, IDS_GREETING, buffer, 1), 0);
  EXPECT_EQ(buffer[0], 0);

  // Length only: a pointer to the text inside the resource, which is not terminated.
  const WCHAR* text = nullptr;
  // A buffer length of 0 makes the buffer argument a place to store a pointer, and the full length
  // 300 is returned uncut.
  EXPECT_EQ(LoadStringW(module, IDS_LONG, reinterpret_cast<LPWSTR>(&text), 0), 300);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 300), digits);
  EXPECT_EQ(LoadStringW(module, 5, reinterpret_cast<LPWSTR>(&text), 0), 0);
  SetLastError(0);
  // An id whose block is missing fails with ERROR_RESOURCE_NAME_NOT_FOUND, unlike id 5 above,
  // whose block exists.
  EXPECT_EQ(LoadStringW(module, 1000, buffer, 256), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  FreeLibrary(module);

  // The ANSI form converts to the machine's code page (1252) and never splits a character.
  SetLanguages(0x040C, 0x040C);
  HMODULE french = LoadTexts(u"qxtexts_enfr.dll");
  char narrow[32];
  // The French text has 13 characters, 13 bytes in 1252; with six bytes only five characters fit
  // before the terminator, giving 'Deuxi'.
  EXPECT_EQ(LoadStringA(french, IDS_SECOND_BLOCK, narrow, 32), 13);
  EXPECT_EQ(std::string(narrow), "Deuxi\xe8me bloc");
  EXPECT_EQ(LoadStringA(french, IDS_SECOND_BLOCK, narrow, 6), 5);
  EXPECT_EQ(std::string(narrow), "Deuxi");
  FreeLibrary(french);

  // The program's own strings, through the null module handle.
  EXPECT_EQ(LoadText(nullptr, 7), u"from the program");
}

// On an ANSI page the stand-in cannot convert (a double-byte page) the A functions read names and
// write texts as 1252, as every other area's do, instead of turning them into empty strings.
TEST_F(ResourcesTest, AnsiFunctionsKeepTheirBytesOnAnUnconvertiblePage) {
  // The whole profile is edited here because SetLanguages changes only the two language fields and
  // would keep the previous code page.
  platform::MachineProfile profile = m_machine->Profile();
  profile.ansiCodePage = 932;
  profile.uiLanguage = 0x040C;
  profile.userLocale = 0x040C;
  m_machine.SetProfile(profile);
  HMODULE module = LoadTexts(u"resmod.dll");
  // The narrow name and type must reach the lookup unchanged; the case-insensitive match then
  // finds the three-byte resource stored under CUSTOMTYPE.
  HRSRC named = FindResourceA(module, "named", "customtype");
  ASSERT_NE(named, nullptr) << "error " << GetLastError();
  EXPECT_EQ(SizeofResource(module, named), 3u);
  FreeLibrary(module);

  HMODULE french = LoadTexts(u"qxtexts_enfr.dll");
  char narrow[32];
  // The same 13 bytes as under code page 1252 show the text is still written as 1252.
  EXPECT_EQ(LoadStringA(french, IDS_SECOND_BLOCK, narrow, 32), 13);
  EXPECT_EQ(std::string(narrow), "Deuxi\xe8me bloc");
  FreeLibrary(french);
}

// ---- version information ----

TEST_F(ResourcesTest, VersionInformationReadsBackFromAModuleFile) {
  std::u16string path = InDriverFolder(u"qxtexts_de.dll");
  // handle starts at 1 so the check below shows the call really wrote 0.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u) << GetLastError();
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root path gives the VS_FIXEDFILEINFO itself, and length is its size in bytes.
  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000007u);
  EXPECT_EQ(fixed->dwFileType, 2u);  // VFT_DLL

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation),
                             &length));
  // One translation of two words, four bytes: the language and then code page 1200, the UTF-16
  // code page.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0407);
  EXPECT_EQ(translation[1], 1200);

  WCHAR* text = nullptr;
  // The key 040704B0 is that translation in hex, language then code page (0x04B0 is 1200), and the
  // value name is matched without regard to case.
  ASSERT_TRUE(VerQueryValueW(data.data(), u"\\StringFileInfo\\040704B0\\fileversion", reinterpret_cast<LPVOID*>(&text),
                             &length));
  EXPECT_EQ(std::u16string(text), u"2.0.0.7");
  EXPECT_EQ(length, 8u);  // characters, terminator included
  // The module has no table for language 0x0409, so this query fails.
  EXPECT_FALSE(VerQueryValueW(data.data(), u"\\StringFileInfo\\040904b0\\FileVersion",
                              reinterpret_cast<LPVOID*>(&text), &length));

  struct Row {
    std::u16string file;
    DWORD error;
  };
  // Each failure has its own error: a missing file, a module without any resources, and a module
  // that has resources but no version type.
  const Row failures[] = {
      {InDriverFolder(u"missing.dll"), ERROR_FILE_NOT_FOUND},
      {InDriverFolder(u"testdep.dll"), ERROR_RESOURCE_DATA_NOT_FOUND},  // a module without resources
      {InDriverFolder(u"qxtexts_enfr.dll"), ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Row& row : failures) {
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(row.file.c_str(), &handle), 0u);
    EXPECT_EQ(GetLastError(), row.error);
  }
}

TEST_F(ResourcesTest, VersionResourceOfALoadedModuleCarriesTheFixedInfoSignature) {
  // Loaded normally, with references resolved, unlike LoadTexts, to show resources work on such
  // modules too.
  HMODULE module = LoadLibraryW(InDriverFolder(u"testmod.dll").c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  ASSERT_NE(found, nullptr);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  DWORD size = SizeofResource(module, found);
  ASSERT_NE(bytes, nullptr);
  const BYTE signature[4] = {0xBD, 0x04, 0xEF, 0xFE};
  // std::search finds the first occurrence of the signature bytes; VS_FIXEDFILEINFO starts with
  // its signature, so copying from the match lines up every field, and memcpy avoids reading
  // through a pointer that may be unaligned.
  const BYTE* at = std::search(bytes, bytes + size, signature, signature + 4);
  ASSERT_NE(at, bytes + size);
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, at, sizeof fixed);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(LoadText(module, 1), u"testmod string");  // resources of a normally loaded module
  FreeLibrary(module);
}

// ---- templates, data and pictures ----

TEST_F(ResourcesTest, DialogTemplateAndDataResourcesAreTheirBytes) {
  HMODULE module = LoadTexts(u"resmod.dll");
  HRSRC dialog = FindResourceW(module, MAKEINTRESOURCEW(IDD_SMALL), RT_DIALOG);
  ASSERT_NE(dialog, nullptr);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, dialog)));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 4, 0u);  // templates are DWORD-aligned
  WORD head[2];
  std::memcpy(head, bytes, 4);
  EXPECT_EQ(head[0], 1);       // dlgVer
  EXPECT_EQ(head[1], 0xFFFF);  // signature of DLGTEMPLATEEX
  WORD controls;
  // In a DLGTEMPLATEEX the control count follows dlgVer, signature, helpID, exStyle and style, 2 +
  // 2 + 4 + 4 + 4 bytes, so it sits at offset 16.
  std::memcpy(&controls, bytes + 16, 2);
  EXPECT_EQ(controls, 4);

  // Type 275 is the numeric custom type listed as #275 in the enumeration test, looked up with
  // language 0.
  HRSRC job = FindResourceExW(module, MAKEINTRESOURCEW(275), MAKEINTRESOURCEW(IDR_JOB), 0);
  ASSERT_NE(job, nullptr);
  const BYTE expected[] = {0x45, 0x1B, 0x25, 0x40, 0x00, 0x00, 'P', 'J', 'L', 'W', 0x00};
  // The size must equal the table's exactly, and the bytes must compare equal from the first one.
  ASSERT_EQ(SizeofResource(module, job), sizeof expected);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(module, job)), expected, sizeof expected), 0);
  // FreeResource returns FALSE for a handle that LoadResource returned.
  EXPECT_FALSE(FreeResource(LoadResource(module, job)));

  // Names compare without regard to case; "#500" is id 500.
  HRSRC named = FindResourceW(module, u"named", u"customtype");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(SizeofResource(module, named), 3u);
  EXPECT_NE(FindResourceW(module, u"#500", RT_RCDATA), nullptr);

  struct Row {
    const char* what;
    HMODULE module;
    LPCWSTR type;
    LPCWSTR name;
    DWORD error;
  };
  HMODULE withoutResources = LoadTexts(u"testdep.dll");
  const Row failures[] = {
      {"no resources", withoutResources, RT_STRING, MAKEINTRESOURCEW(1), ERROR_RESOURCE_DATA_NOT_FOUND},
      {"missing type", module, RT_HTML, MAKEINTRESOURCEW(1), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"missing name", module, RT_DIALOG, MAKEINTRESOURCEW(999), ERROR_RESOURCE_NAME_NOT_FOUND},
      {"missing named name", module, u"CUSTOMTYPE", u"OTHER", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Row& row : failures) {
    SCOPED_TRACE(row.what);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(row.module, row.name, row.type), nullptr);
    EXPECT_EQ(GetLastError(), row.error);
  }
  // A resource handle belongs to its own module.
  SetLastError(0);
  EXPECT_EQ(LoadResource(withoutResources, job), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  FreeLibrary(withoutResources);
  FreeLibrary(module);
}

TEST_F(ResourcesTest, BitmapsIconsAndCursorsBecomeObjects) {
  HMODULE module = LoadTexts(u"resmod.dll");
  // The 3 x 2 bitmap gives six pixel values, each as 0xRRGGBB.
  HBITMAP small = LoadBitmapW(module, MAKEINTRESOURCEW(IDB_SMALL));
  ASSERT_NE(small, nullptr) << GetLastError();
  auto bitmap = platform::FindBitmapObject(small);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width, 3);
  EXPECT_EQ(bitmap->height, 2);
  EXPECT_EQ(bitmap->bitsPerPixel, 24);
  EXPECT_EQ(bitmap->pixels, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x102030}));
  auto palette = platform::FindBitmapObject(LoadBitmapW(module, MAKEINTRESOURCEW(IDB_PALETTE)));
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->bitsPerPixel, 8);
  // The 8-bit bitmap's pixels come out as colours from its palette, not as palette indexes.
  EXPECT_EQ(palette->pixels, (std::vector<uint32_t>{0x000000, 0xFF0000, 0x00FF00, 0x0000FF}));

  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(IDI_SMALL));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(IDI_SMALL)), icon);  // shared
  auto iconObject = platform::FindIconObject(icon);
  ASSERT_NE(iconObject, nullptr);
  EXPECT_EQ(iconObject->width, 32);  // of 16, 32 and 48 the standard size
  platform::BitmapObject colours;
  // The chosen image is kept as a packed DIB, so it is decoded the same way a bitmap is.
  ASSERT_TRUE(platform::DecodeDib(iconObject->image.data(), iconObject->image.size(), colours, 2));
  EXPECT_EQ(colours.width, 32);
  EXPECT_EQ(colours.pixels[0], 0x00FF00u);  // the 32 x 32 image is the green one

  // Cursors become icon objects too, told apart by isIcon being false, and they keep their
  // hotspot.
  auto cursor = platform::FindIconObject(LoadCursorW(module, MAKEINTRESOURCEW(IDC_POINTER)));
  ASSERT_NE(cursor, nullptr);
  EXPECT_FALSE(cursor->isIcon);
  EXPECT_EQ(cursor->hotspotX, 5);
  EXPECT_EQ(cursor->hotspotY, 7);
  EXPECT_EQ(cursor->width, 32);

  // A null module loads stock images: IDI_APPLICATION has stock id 32512, and loading a stock
  // cursor twice gives the same handle.
  auto standard = platform::FindIconObject(LoadIconW(nullptr, IDI_APPLICATION));
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->stockId, 32512);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), LoadCursorW(nullptr, IDC_ARROW));
  // The icon's id has no bitmap entry, so loading it as a bitmap fails with a name error.
  EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(IDI_SMALL)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  FreeLibrary(module);
}

TEST_F(ResourcesTest, MenusKeepTheirItemsAndSubmenus) {
  HMODULE module = LoadTexts(u"resmod.dll");
  // Each submenu is a menu object of its own, reached through its item's submenu handle.
  auto menu = platform::FindMenuObject(LoadMenuW(module, MAKEINTRESOURCEW(IDR_MENU)));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 2u);
  EXPECT_EQ(menu->items[0].text, u"&File");
  EXPECT_EQ(menu->items[1].text, u"&Help");
  EXPECT_EQ(menu->items[1].id, unsigned(ID_HELP));
  EXPECT_EQ(menu->items[1].type, 0x4000u);  // MFT_RIGHTJUSTIFY
  auto file = platform::FindMenuObject(menu->items[0].submenu);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->items.size(), 3u);
  EXPECT_EQ(file->items[0].text, u"&Open...\tCtrl+O");
  EXPECT_EQ(file->items[0].id, unsigned(ID_FILE_OPEN));
  EXPECT_EQ(file->items[1].type, 0x800u);  // MFT_SEPARATOR
  EXPECT_EQ(file->items[2].state, 0x1u);   // MF_GRAYED

  // In the extended template the popup item keeps its own id, 200.
  auto extended = platform::FindMenuObject(LoadMenuW(module, MAKEINTRESOURCEW(IDR_MENUEX)));
  ASSERT_NE(extended, nullptr);
  ASSERT_EQ(extended->items.size(), 1u);
  EXPECT_EQ(extended->items[0].id, 200u);
  auto view = platform::FindMenuObject(extended->items[0].submenu);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->items.size(), 1u);
  EXPECT_EQ(view->items[0].text, u"&Toolbar");
  EXPECT_EQ(view->items[0].state, 0x8u);  // MFS_CHECKED
  FreeLibrary(module);
}

// ---- the resource section as read from a file ----

TEST(ResourceDirectoryTest, MalformedSectionsAreRefused) {
  // One entry: type 6, name 1, language 0x409, four data bytes.
  std::vector<BYTE> blob(16 + 28 + 4 + 4, 0);
  // Data at offset 48 with size 4 ends exactly at the blob's 52 bytes, the size the header also
  // claims.
  platform::ResourceBlobHeader header{platform::kResourceMagic, platform::kResourceVersion, 0, 1,
                                      static_cast<uint32_t>(blob.size())};
  platform::ResourceBlobEntry entry{6, 0, 1, 0, 0x409, 48, 4};
  // Copies the valid blob and overlays one header and one entry, so each row differs from a blob
  // that parses in only what it changes.
  auto write = [&](const platform::ResourceBlobHeader& h, const platform::ResourceBlobEntry& e) {
    std::vector<BYTE> b = blob;
    std::memcpy(b.data(), &h, sizeof h);
    std::memcpy(b.data() + 16, &e, sizeof e);
    return b;
  };
  // The unchanged blob must parse, so each row below fails for its own change.
  ASSERT_NE(platform::ResourceDirectory::Parse(write(header, entry).data(), blob.size()), nullptr);

  struct Row {
    const char* what;
    platform::ResourceBlobHeader header;
    platform::ResourceBlobEntry entry;
    size_t size;
  };
  auto h = header;
  auto e = entry;
  // Each row breaks one rule: one byte short, data reaching byte 53, data at 46 instead of the
  // aligned 48, a name field of 50, 1000 entries in room for one, a wrong magic, and a type id
  // that needs 17 bits.
  const Row rows[] = {
      {"cut short", h, e, blob.size() - 1},
      {"data beyond the end", h, {6, 0, 1, 0, 0x409, 48, 5}, blob.size()},
      {"unaligned data", h, {6, 0, 1, 0, 0x409, 46, 4}, blob.size()},
      {"name outside", h, {6, 0, 1, 50, 0x409, 48, 4}, blob.size()},
      {"too many entries", {h.magic, h.version, 0, 1000, h.totalSize}, e, blob.size()},
      {"wrong magic", {0x12345678, h.version, 0, 1, h.totalSize}, e, blob.size()},
      {"id above 16 bits", h, {0x10006, 0, 1, 0, 0x409, 48, 4}, blob.size()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto bytes = write(row.header, row.entry);
    EXPECT_EQ(platform::ResourceDirectory::Parse(bytes.data(), row.size), nullptr);
  }
}

}  // namespace

// Packed DIBs of 16, 24 and 32 bits may carry a colour table (biClrUsed entries) between the
// header and the pixels; the pixels are read after it.
struct PackedDibCase {
  const char* name;
  WORD bpp;
  DWORD colorsUsed;
  // Removed after the pixels are appended, so a cut shortens the pixel row first.
  size_t cut;  // bytes removed from the end
  bool decodes;
};

// Parameterised by PackedDibCase; the instantiation names each case after its name field.
class PackedDibTest : public ::testing::TestWithParam<PackedDibCase> {};

TEST_P(PackedDibTest, PixelsFollowTheColourTable) {
  const PackedDibCase& c = GetParam();
  std::vector<BYTE> dib(40, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(dib.data() + at, &v, 4); };
  // A 40-byte BITMAPINFOHEADER: size at 0, width at 4, height at 8, planes at 12, bit count at 14
  // and biClrUsed at 32; all other fields, compression included, stay 0.
  put32(0, 40);
  put32(4, 2);   // width
  put32(8, 1);   // height
  dib[12] = 1;   // planes
  dib[14] = BYTE(c.bpp);
  put32(32, c.colorsUsed);
  // At most 16 entries are really written, all 0xEE; the header may claim far more, as the last
  // case does, so a table longer than the data must be refused.
  dib.resize(dib.size() + 4 * std::min<DWORD>(c.colorsUsed, 16), 0xEE);  // entries the pixels must not be read from
  // Two pixels, pure red then pure blue, padded to four bytes.
  std::vector<BYTE> row;
  // At 16 bits 0x7C00 is red and 0x001F blue, little-endian; at 24 and 32 bits each pixel is blue,
  // green, red, and the six-byte 24-bit row is padded to eight.
  if (c.bpp == 16) row = {0x00, 0x7C, 0x1F, 0x00};
  if (c.bpp == 24) row = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  if (c.bpp == 32) row = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00};
  dib.insert(dib.end(), row.begin(), row.end());
  // For TableWithoutRoomForPixels, removing 4 of the 8 row bytes leaves too few for two 24-bit
  // pixels after the table.
  dib.resize(dib.size() - c.cut);
  platform::BitmapObject out;
  // Pixels must be read after biClrUsed entries; reading them right after the header would pick up
  // 0xEE bytes and fail the pixel check.
  ASSERT_EQ(platform::DecodeDib(dib.data(), dib.size(), out, 1), c.decodes);
  if (c.decodes) {
    EXPECT_EQ(out.pixels, (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
  }
}

// Table sizes from 0 to 3 cover each depth; the two failing cases are a cut pixel row and a count
// whose table alone exceeds the data.
INSTANTIATE_TEST_SUITE_P(Dib, PackedDibTest,
                         ::testing::Values(PackedDibCase{"Rgb16NoTable", 16, 0, 0, true},
                                           PackedDibCase{"Rgb16TwoColours", 16, 2, 0, true},
                                           PackedDibCase{"Rgb24ThreeColours", 24, 3, 0, true},
                                           PackedDibCase{"Rgb32OneColour", 32, 1, 0, true},
                                           PackedDibCase{"TableWithoutRoomForPixels", 24, 3, 4, false},
                                           PackedDibCase{"TableLongerThanTheData", 32, 0x40000000, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });
