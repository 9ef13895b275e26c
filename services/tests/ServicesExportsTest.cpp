// devtools' exports through a hand-made host: argument checks, the record, the template by UI
// language, two sheets in one process, the page's binding and ServicesDeInit; the module record's
// copy, templates and strings.
#include <gtest/gtest.h>

#include <string>

#include "CServicesModule.h"
#include "DevToolsTestSupport.h"
#include "ServicesIds.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

using devtoolstest::HandMadeHost;

// Each test gets a fresh TempMachine and a printer installed with the default setup. machine_ is
// constructed before SetUp runs, so the printer lands on that temporary machine. TearDown closes
// the handle before the members are destroyed.
class ServicesExports : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    qxtest::DevToolsPrinterSetup setup;
    // An ASSERT inside SetUp ends the test early, and `why` carries the installer's reason for the
    // log.
    ASSERT_TRUE(qxtest::InstallDevToolsPrinter(devtoolstest::kPrinter, setup, &printer_, &why)) << why;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

// The dialog template's id behind a pointer devtools handed out (its caption differs by nothing, so
// compare with the module's own templates).
WORD TemplateId(HMODULE devtools, LPCWSTR handed) {
  // Compares the locked resource's address with the pointer devtools handed out, so a match means
  // devtools gave out the module's own template rather than a copy. Returns 0 when neither id
  // matches, which fails every row's check.
  for (WORD id : {WORD(IDD_SERVICES_PAGE), WORD(IDD_SERVICES_PAGE_MIRRORED)}) {
    HRSRC found = FindResourceExW(devtools, RT_DIALOG, MAKEINTRESOURCEW(id), 0);
    if (found && LockResource(LoadResource(devtools, found)) == handed) return id;
  }
  return 0;
}

// Each case differs from a valid call by one thing: a null argument, a null out-pointer or an
// empty record. Every one must fail with ERROR_INVALID_PARAMETER (87) and leave the object
// out-parameter unwritten.
TEST_F(ServicesExports, RefuseEachMissingArgumentWith87) {
  HandMadeHost host(printer_);
  ASSERT_TRUE(host.Ok());
  HINSTANCE instance = nullptr;
  DLGPROC proc = nullptr;
  LPARAM object = 0;
  LPCWSTR dialog = nullptr;
  // Copies of the host's valid sheet parameters with a single field cleared, so only that field is
  // wrong.
  OEMUIPSPARAM noName = *host.Sheet();
  noName.pPrinterName = nullptr;
  OEMUIPSPARAM noObject = *host.Sheet();
  noObject.poemuiobj = nullptr;
  CServicesModule empty;  // a record of this build's size that names nothing
  struct Case {
    const char* name;
    CServicesModule* module;
    POEMUIPSPARAM sheet;
    POEMCUIPPARAM tree;
    IPrintOemDriverUI* ui;
    HINSTANCE* instance;
    DLGPROC* proc;
    LPARAM* object;
    LPCWSTR* dialog;
  };
  // The host's valid record, used by every case except the first two.
  CServicesModule* m = &host.Module();
  const Case cases[] = {
      {"no_record", nullptr, host.Sheet(), host.Tree(), host.DriverUI(), &instance, &proc, &object, &dialog},
      {"invalid_record", &empty, host.Sheet(), host.Tree(), host.DriverUI(), &instance, &proc, &object, &dialog},
      {"no_sheet", m, nullptr, host.Tree(), host.DriverUI(), &instance, &proc, &object, &dialog},
      {"no_tree", m, host.Sheet(), nullptr, host.DriverUI(), &instance, &proc, &object, &dialog},
      {"no_printer_name", m, &noName, host.Tree(), host.DriverUI(), &instance, &proc, &object, &dialog},
      {"no_ui_object", m, &noObject, host.Tree(), host.DriverUI(), &instance, &proc, &object, &dialog},
      {"no_driver_ui", m, host.Sheet(), host.Tree(), nullptr, &instance, &proc, &object, &dialog},
      {"no_instance_out", m, host.Sheet(), host.Tree(), host.DriverUI(), nullptr, &proc, &object, &dialog},
      {"no_proc_out", m, host.Sheet(), host.Tree(), host.DriverUI(), &instance, nullptr, &object, &dialog},
      {"no_object_out", m, host.Sheet(), host.Tree(), host.DriverUI(), &instance, &proc, nullptr, &dialog},
      {"no_template_out", m, host.Sheet(), host.Tree(), host.DriverUI(), &instance, &proc, &object, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the sentinel and the last error are reset for each case, so a value left by an earlier
    // case cannot satisfy the checks.
    object = 0x1234;
    SetLastError(0);
    EXPECT_FALSE(host.Calls().init(c.module, c.sheet, c.tree, c.ui, c.instance, c.proc, c.object, c.dialog));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(object, 0x1234) << "nothing is written";
  }
  // A record whose recorded length no longer matches its path.
  host.Module().m_textPathLength += 1;
  SetLastError(0);
  EXPECT_FALSE(host.Calls().init(m, host.Sheet(), host.Tree(), host.DriverUI(), &instance, &proc, &object, &dialog));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Puts the length back so the host's record matches its path again.
  host.Module().m_textPathLength -= 1;
}

TEST_F(ServicesExports, HandOutTheTemplateOfTheUserInterfaceLanguage) {
  struct Row {
    LANGID language;
    WORD id;
  };
  // The rows expect template 409 for 0x0401 and 0x040D, and 206 for 0x0409, 0x0429 and 0x0407. A
  // new host is built after each language change, so the choice made at Init is what gets checked.
  for (Row row : {Row{0x0409, 206}, Row{0x0401, 409}, Row{0x040D, 409}, Row{0x0429, 206}, Row{0x0407, 206}}) {
    SCOPED_TRACE(row.language);
    devtoolstest::SetUiLanguage(row.language);
    HandMadeHost host(printer_);
    ASSERT_TRUE(host.Ok());
    PROPSHEETPAGEW page{};
    LPCWSTR dialog = nullptr;
    ASSERT_TRUE(host.Init(&page, &dialog));
    EXPECT_EQ(TemplateId(page.hInstance, dialog), row.id);
    // The page's dialog procedure must be the exported proxy. lParam carries the object that
    // deInit frees, and that happens in each row so no object outlives its row.
    EXPECT_EQ(page.pfnDlgProc, host.Calls().proxy);
    EXPECT_NE(page.lParam, 0);
    EXPECT_TRUE(host.Calls().deInit(page.lParam));
  }
}

// Two Inits on one host must yield distinct objects. The proxy finds each object through the
// window bound at WM_INITDIALOG, binds it only once, and deInit frees it only once.
TEST_F(ServicesExports, BindEachPageToItsOwnObjectAndLetGoOnce) {
  HandMadeHost host(printer_);
  ASSERT_TRUE(host.Ok());
  PROPSHEETPAGEW first{}, second{};
  LPCWSTR dialog = nullptr;
  ASSERT_TRUE(host.Init(&first, &dialog));
  ASSERT_TRUE(host.Init(&second, &dialog));
  EXPECT_NE(first.lParam, second.lParam);
  // Messages before WM_INITDIALOG find no object.
  HWND stray = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The stray window never received WM_INITDIALOG, so the proxy has no object for it and answers
  // FALSE.
  EXPECT_FALSE(host.Calls().proxy(stray, WM_NOTIFY, 0, 0));
  std::u16string firstText, secondText;
  devtoolstest::RunSheet(first, [&](HWND sheet) {
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    firstText = devtoolstest::ItemText(page, IDC_INET_GO);
    // The page's WM_INITDIALOG again, or another window for the first object, is refused.
    SetLastError(0);
    // Binding the same page a second time is refused with 87; the next line refuses a different
    // window for the same object.
    EXPECT_FALSE(host.Calls().proxy(page, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&first)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(host.Calls().proxy(stray, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&first)));
    // A second sheet of the same printer, open meanwhile, has an object of its own.
    devtoolstest::RunSheet(second, [&](HWND other) {
      HWND otherPage = PropSheet_GetCurrentPageHwnd(other);
      secondText = devtoolstest::ItemText(otherPage, IDC_INET_GO);
      EXPECT_TRUE(host.Calls().proxy(otherPage, WM_NOTIFY, 0, 0)) << "the second page finds its object";
      qxtest::Press(other, IDCANCEL);
    });
    EXPECT_TRUE(host.Calls().proxy(page, WM_NOTIFY, 0, 0)) << "the first page still finds its object";
    qxtest::Press(sheet, IDCANCEL);
  });
  EXPECT_EQ(firstText, u"&Go!");
  EXPECT_EQ(secondText, u"&Go!");
  EXPECT_TRUE(host.Calls().deInit(first.lParam));
  // A second deInit of the same object, and a deInit of 0, both answer FALSE.
  EXPECT_FALSE(host.Calls().deInit(first.lParam));
  EXPECT_TRUE(host.Calls().deInit(second.lParam));
  EXPECT_FALSE(host.Calls().deInit(0));
  DestroyWindow(stray);
}

// ---- The module record ----

// A record of devtools' copy made from two paths (the source owns no blocks).
struct CopiedRecord {
  CServicesModule copy;
  // libraryDelta makes the recorded length differ from the real one. For example,
  // "C:\svc\devtools.dll" has 19 characters and is recorded as 20 with a delta of 1.
  CopiedRecord(std::u16string library, std::u16string text, int libraryDelta = 0) {
    CServicesModule source;
    source.m_servicesPath = library.data();
    source.m_servicesPathLength = DWORD(int(library.size()) + libraryDelta);
    source.m_textPath = text.data();
    source.m_textPathLength = DWORD(text.size());
    copy.CopyFrom(source);
    source.m_servicesPath = source.m_textPath = nullptr;
  }
};

class ServicesModuleRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test installs four built modules into C:\svc for the records to point at.
    for (const char16_t* module : {u"devtools.dll", u"svctexts.dll", u"qxtexts_de.dll", u"qxtexts_enfr.dll"}) {
      ASSERT_TRUE(platform::testing::InstallBuiltModule(module, u"C:\\svc")) << platform::Utf16ToUtf8(module);
    }
  }
  platform::testing::TempMachine machine_;
};

TEST_F(ServicesModuleRecord, CopiesOnlyARecordWhosePathsAreWhatItSays) {
  CopiedRecord good(u"C:\\svc\\devtools.dll", u"C:\\svc\\svctexts.dll");
  EXPECT_TRUE(good.copy.IsValid());
  // `library` was a by-value constructor parameter and no longer exists here, so this match shows
  // the copy holds its own path.
  EXPECT_EQ(std::u16string(good.copy.m_servicesPath), u"C:\\svc\\devtools.dll");
  EXPECT_EQ(good.copy.m_servicesModule, nullptr) << "module handles are not copied";
  // The copy records this build's size of the record, whatever the source held.
  EXPECT_EQ(good.copy.m_recordSize, sizeof(CServicesModule));
  CopiedRecord bad(u"C:\\svc\\devtools.dll", u"C:\\svc\\svctexts.dll", 1);
  EXPECT_FALSE(bad.copy.IsValid());
  EXPECT_EQ(bad.copy.m_servicesPath, nullptr);
  WCHAR text[16] = u"untouched";
  // An invalid copy answers 0 for any string and null for any template.
  EXPECT_EQ(bad.copy.GetString(71, text, 16), 0);
  EXPECT_EQ(bad.copy.LoadDialogTemplate(206), nullptr);
}

// Templates come from the library module, so they load even when the text module path names no
// file. Id 207 is not a template and gives null.
TEST_F(ServicesModuleRecord, FindsTemplatesInTheLibraryEvenWithoutTheTextModule) {
  CopiedRecord record(u"C:\\svc\\devtools.dll", u"C:\\svc\\missing.dll");
  ASSERT_TRUE(record.copy.IsValid());
  EXPECT_NE(record.copy.LoadDialogTemplate(409), nullptr);
  EXPECT_NE(record.copy.LoadDialogTemplate(206), nullptr);
  EXPECT_EQ(record.copy.LoadDialogTemplate(207), nullptr);
  WCHAR text[16] = u"untouched";
  EXPECT_EQ(record.copy.GetString(71, text, 16), 0);
  // With no text module, nothing is written to the buffer.
  EXPECT_EQ(std::u16string(text), u"untouched");
}

struct StringRow {
  const char* name;
  const char16_t* module;
  LANGID language;
  int id;
  int capacity;
  // The full length of the entry, not the part that fit into the buffer.
  int length;           // the answer
  const char16_t* text;  // what the buffer holds afterwards
  // g_wStringLanguage is the language GetString settled on; 0 skips the check.
  WORD chosen;           // g_wStringLanguage afterwards (0: not checked)
};

void PrintTo(const StringRow& row, std::ostream* os) { *os << row.name; }

class ServicesStrings : public ServicesModuleRecord, public ::testing::WithParamInterface<StringRow> {};

TEST_P(ServicesStrings, FollowTheLanguageRules) {
  const StringRow& row = GetParam();
  devtoolstest::SetUiLanguage(row.language);
  CopiedRecord record(u"C:\\svc\\devtools.dll", std::u16string(u"C:\\svc\\") + row.module);
  ASSERT_TRUE(record.copy.IsValid());
  WCHAR buffer[300];
  // Pre-filled so the test can tell whether GetString wrote anything at all.
  lstrcpyW(buffer, u"untouched");
  // For example, string 235 has 31 characters. With a capacity of 7 the buffer holds "Unable" plus
  // the terminator, yet the call returns 31. A capacity of 1 holds just the terminator and still
  // returns 4.
  EXPECT_EQ(record.copy.GetString(row.id, buffer, row.capacity), row.length);
  EXPECT_EQ(std::u16string(buffer), row.text);
  // The rows show 0x0807 settling on 0x0407, and French settling on 1033, whether or not the
  // module has that string.
  if (row.chosen) {
    EXPECT_EQ(g_wStringLanguage, row.chosen);
  }
}

// texts_ids.h: 1 greeting, 2 cancel, 17 second block (German "Zweiter Block"), 4 English only.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServicesStrings,
    ::testing::Values(
        StringRow{"user_language_present", u"svctexts.dll", 0x0407, 71, 300, 5, u"Hilfe", 0x0407},
        StringRow{"swiss_german_takes_german", u"qxtexts_de.dll", 0x0807, 1, 300, 9, u"Guten Tag", 0x0407},
        StringRow{"french_takes_english_when_present", u"svctexts.dll", 0x040C, 71, 300, 4, u"Help", 1033},
        StringRow{"french_without_english_gets_nothing", u"qxtexts_de.dll", 0x040C, 1, 300, 0, u"untouched", 1033},
        StringRow{"capacity_one_copies_the_terminator", u"svctexts.dll", 0x0409, 71, 1, 4, u"", 0},
        StringRow{"capacity_cuts", u"svctexts.dll", 0x0409, 235, 7, 31, u"Unable", 0},
        StringRow{"empty_entry_of_a_present_block", u"svctexts.dll", 0x0409, 72, 300, 0, u"untouched", 0},
        StringRow{"block_missing", u"svctexts.dll", 0x0409, 9000, 300, 0, u"untouched", 0},
        StringRow{"id_zero", u"svctexts.dll", 0x0409, 0, 300, 0, u"untouched", 0},
        StringRow{"id_negative", u"svctexts.dll", 0x0409, -5, 300, 0, u"untouched", 0},
        StringRow{"capacity_zero", u"svctexts.dll", 0x0409, 71, 0, 0, u"untouched", 0}),
    [](const ::testing::TestParamInfo<StringRow>& info) { return std::string(info.param.name); });

}  // namespace
