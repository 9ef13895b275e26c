// The service launchers through the test browser (qxshellpeer.exe named by HKCR http\shell\open):
// the browser check and prefix, the first launch through the browser and the next through the
// shell, web-server pages and their suffixes, the Internet services' address rewrite, the support
// site's connection check, help targets, the toolbox and online-support programs, and the messages
// of each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CDriverHelper.h"
#include "DevToolsTestSupport.h"
#include "PrivateDevmode.h"
#include "ServicesIds.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/Cabinet.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"

namespace {

using qxtest::DevToolsPrinterSetup;

constexpr char16_t kPrefix[] = u"\"C:\\Program Files\\QX Browser\\qxshellpeer.exe\" ";
// The test browser's command line for an address (one argument; these hold no quote).
std::u16string BrowserLine(const std::u16string& address) { return kPrefix + (u"\"" + address + u"\""); }
constexpr char16_t kDriverFolder3[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

// What the launchers did: the programs started (by their started.txt) and the UI calls.
struct Outcome {
  std::vector<std::u16string> started;
  std::vector<platform::testing::UiCall> calls;
  std::vector<std::u16string> Kinds(const std::string& kind) const {
    std::vector<std::u16string> texts;
    for (const auto& c : calls) {
      if (c.kind == kind) texts.push_back(c.text);
    }
    return texts;
  }
};

class ServiceLaunchers : public ::testing::Test {
 protected:
  void Install(DevToolsPrinterSetup setup = {}, const std::u16string& name = devtoolstest::kPrinter) {
    std::string why;
    ASSERT_TRUE(qxtest::InstallTestBrowser());
    ASSERT_TRUE(qxtest::InstallDevToolsPrinter(name, setup, &printer_, &why)) << why;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  // Clicks the buttons in turn on the page of printing preferences; `between` runs before each.
  Outcome Click(const std::vector<int>& ids, size_t expectStarted, const std::u16string& folder = qxtest::kBrowserFolder,
                std::function<void(HWND)> before = nullptr) {
    platform::testing::ResetUiScript();
    // Only the lines written from now on count (the file keeps those of earlier launches).
    const size_t earlier = qxtest::StartedCommandLines(folder).size();
    OnServicesPage([&](HWND page) {
      if (before) before(page);
      for (int id : ids) SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
    Outcome o;
    // Started programs write their line a little later (at most 20 s under load).
    auto fresh = [&] {
      std::vector<std::u16string> all = qxtest::StartedCommandLines(folder);
      return std::vector<std::u16string>(all.begin() + std::min(earlier, all.size()), all.end());
    };
    for (int i = 0; i < 800; ++i) {
      o.started = fresh();
      if (o.started.size() >= expectStarted) break;
      Sleep(25);
    }
    if (expectStarted == 0) {
      Sleep(200);
      o.started = fresh();
    }
    o.calls = platform::testing::UiCalls();
    return o;
  }
  // Printing preferences on the Services page; `drive` runs on it before Cancel. The devmode says the
  // start page was chosen before and names no page of this sheet, so the sheet opens on the core
  // driver's page and no other page of the plug-in is made or activated before the Services page.
  void OnServicesPage(const std::function<void(HWND page)>& drive) {
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<BYTE> in(static_cast<size_t>(size)), out(static_cast<size_t>(size));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(in.data()), nullptr, DM_OUT_BUFFER);
    auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
    const DWORD chosen = 1;
    std::memcpy(in.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + PrivateDevmode::kOffStartPageChosen,
                &chosen, 4);
    bool shown = false;
    platform::testing::SetModalHook([&](HWND sheet) {
      HWND page = qxtest::ShowPage(sheet, u"Services");
      shown = page != nullptr;
      if (page) drive(page);
      qxtest::Press(sheet, IDCANCEL);
    });
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                        reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    platform::testing::SetModalHook(nullptr);
    EXPECT_TRUE(shown) << "no Services page";
  }
  void SetText(LPCWSTR name, const std::u16string& value) {
    SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.c_str())), DWORD((value.size() + 1) * 2));
  }
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

const std::u16string kError = u"Unable to perform the operation";
const std::u16string kProgramError = u"The program could not be started.";

TEST_F(ServiceLaunchers, FirstThroughTheBrowserThenThroughTheShell) {
  Install();
  Outcome o = Click({IDC_EWS_STATUS, IDC_EWS_STATUS, IDC_EWS}, 1);
  ASSERT_EQ(o.started.size(), 1u);
  EXPECT_EQ(o.started[0], BrowserLine(u"http://192.168.0.20/status"));
  EXPECT_EQ(o.Kinds("ShellExecute"), (std::vector<std::u16string>{u"http://192.168.0.20/status", u"192.168.0.20"}));
  EXPECT_TRUE(o.Kinds("MessageBox").empty());
}

// The five pages of the web server on one page object: the first opens through the browser's
// command, the others through the shell, each with its own suffix (the queue's single blank is none).
TEST_F(ServiceLaunchers, WebPagesFollowTheAddressWithTheirSuffixes) {
  DevToolsPrinterSetup setup;
  setup.services = {{"PrnStat", "/mine"}, {"CkMedia", "/paper"}, {"ManageQ", " "}, {"UserHlp", "/d"}, {"Trouble", "/t"}};
  setup.internetServices = {};
  Install(setup);
  Outcome o = Click({IDC_EWS_STATUS, IDC_EWS_MEDIA, IDC_EWS_QUEUE, IDC_EWS_DOCS, IDC_EWS_TROUBLE}, 1);
  ASSERT_EQ(o.started.size(), 1u);
  EXPECT_EQ(o.started[0], BrowserLine(u"http://192.168.0.20/mine"));
  EXPECT_EQ(o.Kinds("ShellExecute"), (std::vector<std::u16string>{u"http://192.168.0.20/paper", u"http://192.168.0.20",
                                                                   u"http://192.168.0.20/d", u"http://192.168.0.20/t"}));
}

struct BrowserRow {
  const char* name;
  std::u16string command;      // empty: no command key
  std::u16string application;  // empty: no ddeexec key
  bool started;
  std::u16string line;
};

const std::u16string kCommand = u"\"C:\\Program Files\\QX Browser\\qxshellpeer.exe\" -nohome -new";

// The default browser decides whether and how a launch starts it (one printer for every row: only
// the browser's keys change).
TEST_F(ServiceLaunchers, BrowserChoiceDecidesWhetherAndHowTheBrowserStarts) {
  const BrowserRow rows[] = {
      {"iexplore", kCommand, u"IExplore", true, BrowserLine(u"192.168.0.20")},
      {"opera", kCommand, u"Opera", true, BrowserLine(u"192.168.0.20")},
      {"nsshell", kCommand, u"NSShell", true, BrowserLine(u"192.168.0.20")},
      {"no_ddeexec_key", kCommand, u"", true, BrowserLine(u"192.168.0.20")},
      {"unknown_browser", kCommand, u"QxBrowse", false, u""},
      {"case_matters", kCommand, u"iexplore", false, u""},
      {"no_command", u"", u"IExplore", false, u""},
      // The prefix ends at the first "-", also inside the program's path.
      {"dash_in_path", u"C:\\Program Files\\QX-Browser\\qxshellpeer.exe -x", u"IExplore", false, u""}};
  Install();
  for (const BrowserRow& row : rows) {
    SCOPED_TRACE(row.name);
    qxtest::SetTestBrowserKeys(row.command, row.application);
    // Each click publishes the printer's own address first: the web server's is set again.
    SetText(u"QXEWSIPAddress", u"192.168.0.20,0");
    Outcome o = Click({IDC_EWS}, row.started ? 1 : 0);
    if (row.started) {
      ASSERT_EQ(o.started.size(), 1u);
      EXPECT_EQ(o.started[0], row.line);
      EXPECT_TRUE(o.Kinds("MessageBox").empty());
    } else {
      EXPECT_TRUE(o.started.empty());
      EXPECT_EQ(o.Kinds("MessageBox"), std::vector<std::u16string>{kError});
    }
  }
}

TEST_F(ServiceLaunchers, EmptyCommandValueShowsTheError) {
  Install();
  ASSERT_TRUE(qxtest::InstallTestBrowser(u"x", u"IExplore"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2);
  RegCloseKey(key);
  Outcome o = Click({IDC_EWS}, 0);
  EXPECT_TRUE(o.started.empty());
  EXPECT_EQ(o.Kinds("MessageBox"), std::vector<std::u16string>{kError});
  for (const auto& c : o.calls) {
    if (c.kind != "MessageBox") continue;
    EXPECT_EQ(c.title, u"Services");
    EXPECT_EQ(c.flags, UINT(MB_ICONERROR));
  }
  // The click published the printer's own address first: a port on LPT1 has none.
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXEWSIPAddress"), &type, nullptr, 0, &needed),
            DWORD(ERROR_FILE_NOT_FOUND));
}

// Printer data names the web server's address: only a plain host reaches a command line.
TEST_F(ServiceLaunchers, WebServerAddressMustBeAPlainHost) {
  struct Row {
    const char16_t* address;
    bool launched;
  };
  Install();
  // Every kind of address is in the plain-host table; here one of each answer goes through the page.
  for (Row row : {Row{u"[fe80::1]:631", true}, Row{u"evil.example.com/x \"-exec\"", false}}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.address));
    SetText(u"QXEWSIPAddress", std::u16string(row.address) + u",0");
    Outcome o = Click({IDC_EWS_STATUS}, row.launched ? 1 : 0);
    if (row.launched) {
      ASSERT_EQ(o.started.size(), 1u);
      EXPECT_EQ(o.started[0], BrowserLine(u"http://" + std::u16string(row.address) + u"/status"));
    } else {
      EXPECT_TRUE(o.started.empty());
      EXPECT_EQ(o.Kinds("MessageBox"), std::vector<std::u16string>{kError});
    }
  }
}

TEST_F(ServiceLaunchers, InternetServiceAddressTakesLanguageCountryAndEncodedModel) {
  Install();
  auto profile = platform::CurrentMachine()->Profile();
  profile.uiLanguage = 0x0C07;   // German (Austria)
  profile.userLocale = 0x0C07;
  platform::CurrentMachine()->SetProfile(profile);
  DWORD one = 1;
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"TalvenorPrinter"), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4);
  SetText(u"MODEL_NAME", u"QX InkJet/5200 & \"more\"");
  // The list is ordered as the keys: choose, diagnostics, support, manuals, supplies, drivers (whose
  // country stays: without a language it is not touched).
  std::vector<std::u16string> expected = {
      u"http://support.example.com/diag?h_lang=de&h_cc=at&model=QX%20InkJet%2F5200%20%26%20%22more%22",
      u"http://support.example.com/contact?h_lang=de&h_cc=at",
      u"http://support.example.com/manuals/QX%20InkJet%2F5200%20%26%20%22more%22",
      u"http://shop.example.com/?h_lang=de", u"http://support.example.com/drivers?h_cc=yy"};
  platform::testing::ResetUiScript();
  devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
    for (int entry = 1; entry <= 5; ++entry) {
      SendDlgItemMessageW(page, IDC_INET_LIST, CB_SETCURSEL, WPARAM(entry), 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_LIST, CBN_SELCHANGE), 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_GO, 0), 0);
    }
    // Go! with no selection, or with a selection past the table, launches nothing.
    SendDlgItemMessageW(page, IDC_INET_LIST, CB_SETCURSEL, WPARAM(-1), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_LIST, CBN_SELCHANGE), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_INET_GO)));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_GO, 0), 0);
    SendDlgItemMessageW(page, IDC_INET_LIST, CB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(u"Extra"));
    SendDlgItemMessageW(page, IDC_INET_LIST, CB_SETCURSEL, 6, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_LIST, CBN_SELCHANGE), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_GO, 0), 0);
  });
  std::vector<std::u16string> started;
  for (int i = 0; i < 800 && started.size() < expected.size(); ++i, Sleep(25)) started = qxtest::StartedCommandLines();
  Sleep(200);
  started = qxtest::StartedCommandLines();
  ASSERT_EQ(started.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Go! always starts the browser's command, whatever was launched before.
    EXPECT_NE(std::find(started.begin(), started.end(), BrowserLine(expected[i])), started.end())
        << platform::Utf16ToUtf8(expected[i]);
  }
}

TEST_F(ServiceLaunchers, SupportSiteOnlyWithAConnection) {
  Install();
  Outcome online = Click({IDC_SUPPORT_SITE}, 1);
  ASSERT_EQ(online.started.size(), 1u);
  EXPECT_EQ(online.started[0], BrowserLine(u"http://support.example.com/qx"));
  EXPECT_EQ(online.calls.front().kind, "InternetAttemptConnect");
  auto profile = platform::CurrentMachine()->Profile();
  profile.internetConnected = false;
  platform::CurrentMachine()->SetProfile(profile);
  Outcome offline = Click({IDC_SUPPORT_SITE}, 0);
  EXPECT_TRUE(offline.started.empty());
  EXPECT_EQ(offline.Kinds("MessageBox"), std::vector<std::u16string>{kError});
}

// The browser's command is built in the launchers' buffer of 260 characters: the test browser's
// prefix (46 characters) and a support text in quotes fit whole for a text of 211 characters. A
// longer one would reach the browser cut, as another address: nothing starts and the error shows.
TEST_F(ServiceLaunchers, BrowserStartsOnlyWithTheWholeAddress) {
  struct Row {
    const char* name;
    size_t length;
    bool started;
  };
  const Row rows[] = {{"text_of_211", 211, true},
                      {"text_of_212", 212, false},
                      {"text_of_236", 236, false},
                      {"text_of_259", 259, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::testing::TempMachine machine;
    std::string text = "http://support.example.com/qx?page=";
    text.append(row.length - text.size(), 'p');
    DevToolsPrinterSetup setup;
    setup.services = {{"SupportWebsite", text}};
    setup.internetServices = {};
    Install(setup);
    Outcome o = Click({IDC_SUPPORT_SITE}, row.started ? 1 : 0);
    if (row.started) {
      ASSERT_EQ(o.started.size(), 1u);
      EXPECT_EQ(o.started[0].size(), 259u);
      EXPECT_EQ(qxtest::StartedArguments(), std::vector<std::vector<std::u16string>>{{platform::Utf8ToUtf16(text)}});
      EXPECT_TRUE(o.Kinds("MessageBox").empty());
    } else {
      EXPECT_TRUE(o.started.empty());
      EXPECT_EQ(o.Kinds("MessageBox"), std::vector<std::u16string>{kError});
    }
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
}

// A web page's address longer than its buffer of 260 characters is opened neither through the
// browser's command nor, once the browser was started, through the shell: each click shows the
// error.
TEST_F(ServiceLaunchers, WebPageAddressTooLongOpensNothing) {
  DevToolsPrinterSetup setup;
  setup.services = {{"PrnStat", "/" + std::string(250, 's')}};
  setup.internetServices = {};
  Install(setup);
  Outcome o = Click({IDC_EWS_STATUS, IDC_EWS, IDC_EWS_STATUS}, 1);
  EXPECT_EQ(o.started, std::vector<std::u16string>{BrowserLine(u"192.168.0.20")});
  EXPECT_TRUE(o.Kinds("ShellExecute").empty());
  EXPECT_EQ(o.Kinds("MessageBox"), (std::vector<std::u16string>{kError, kError}));
}

void WriteFileText(const std::u16string& path, const std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(f);
}

TEST_F(ServiceLaunchers, HelpTargetsOfLightsAndSupplies) {
  DevToolsPrinterSetup setup;
  setup.services = {{"HLPWithLights", "guide.htm,lights.chm,lights.cab"},
                    {"SuppInfo", "guide.htm,supplies.chm,supplies.cab"}};
  setup.internetServices = {};
  Install(setup);
  const std::u16string guide = std::u16string(kDriverFolder3) + u"\\guide.htm";
  WriteFileText(guide, "<html></html>");
  // Without the cabinets the lights' target is the page; the supplies' target stays empty (they take
  // no page).
  Outcome pages = Click({IDC_LIGHTS, IDC_SUPPLIES}, 1);
  ASSERT_EQ(pages.started.size(), 1u);
  EXPECT_EQ(pages.started[0], BrowserLine(guide));
  EXPECT_EQ(pages.Kinds("ShellExecute"), std::vector<std::u16string>{u""});
  // With the cabinets each button's help file is extracted from its own cabinet and opened at its
  // context.
  for (const char16_t* help : {u"lights", u"supplies"}) {
    WCHAR* name = nullptr;
    CDriverHelper::BuildLanguageFileName(&name, (std::u16string(help) + u".chm").c_str(), 0x0409);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(platform::testing::WriteCabinet(std::u16string(kDriverFolder3) + u"\\" + help + u".cab",
                                                {{platform::Utf16ToUtf8(name), {'I', 'T', 'S', 'F'}}},
                                                platform::testing::CabinetCompression::Stored));
    LocalFree(name);
  }
  Outcome help = Click({IDC_LIGHTS, IDC_SUPPLIES}, 0);
  std::vector<platform::testing::UiCall> htmlHelp;
  for (const auto& c : help.calls) {
    if (c.kind == "HtmlHelp") htmlHelp.push_back(c);
  }
  ASSERT_EQ(htmlHelp.size(), 2u);
  EXPECT_EQ(htmlHelp[0].flags, UINT(HH_HELP_CONTEXT));
  EXPECT_NE(htmlHelp[0].text.find(u"lights"), std::u16string::npos);
  EXPECT_EQ(htmlHelp[1].flags, UINT(HH_HELP_CONTEXT));
  EXPECT_NE(htmlHelp[1].text.find(u"supplies"), std::u16string::npos) << platform::Utf16ToUtf8(htmlHelp[1].text);
  // A page token naming a missing file is an error.
  DeleteFileW(guide.c_str());
  Outcome missing = Click({IDC_LIGHTS}, 0);
  EXPECT_EQ(missing.Kinds("MessageBox"), std::vector<std::u16string>{kError});
}

// An option whose display text is a resource id is left out of the display texts, so the texts
// after it stand one place before their keys: no service takes another option's text (the clean
// label, the lights' help target, the support site).
TEST_F(ServiceLaunchers, AnOptionNamedByAResourceIdLendsNoTextToAnother) {
  DevToolsPrinterSetup setup;
  setup.services = {{"ConfigurationPage", "config"},      {"Clean", "Clean_275"},
                    {"Align", "x_236"},                   {"HLPWithLights", "lights.htm"},
                    {"SuppInfo", "supplies.htm"},         {"SupportWebsite", "http://support.example.com/qx"},
                    {"PrnStat", "/status"}};
  setup.internetServices = {};
  Install(setup);
  for (const char16_t* file : {u"\\lights.htm", u"\\supplies.htm"}) {
    WriteFileText(std::u16string(kDriverFolder3) + file, "<html></html>");
  }
  devtoolstest::HandMadeHost host(printer_);
  ASSERT_TRUE(host.Ok());
  POPTITEM item = host.Item("PSServicesOption");
  ASSERT_TRUE(item && item->pOptType && item->pOptType->Count == 7);
  item->pOptType->pOptParam[0].pData = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(300));
  PROPSHEETPAGEW page{};
  LPCWSTR dialog = nullptr;
  ASSERT_TRUE(host.Init(&page, &dialog));
  platform::testing::ResetUiScript();
  std::u16string cleanLabel;
  devtoolstest::RunSheet(page, [&](HWND sheet) {
    HWND p = PropSheet_GetCurrentPageHwnd(sheet);
    cleanLabel = devtoolstest::ItemText(p, IDC_CLEAN_TEXT);
    SendMessageW(p, WM_COMMAND, MAKEWPARAM(IDC_LIGHTS, 0), 0);
    SendMessageW(p, WM_COMMAND, MAKEWPARAM(IDC_SUPPORT_SITE, 0), 0);
    qxtest::Press(sheet, IDCANCEL);
  });
  EXPECT_TRUE(host.Calls().deInit(page.lParam));
  Outcome o;
  o.calls = platform::testing::UiCalls();
  Sleep(200);
  EXPECT_EQ(cleanLabel, u"&Clean the print cartridges");
  EXPECT_TRUE(o.Kinds("InternetAttemptConnect").empty()) << "the support site launched another option's text";
  EXPECT_TRUE(o.Kinds("ShellExecute").empty());
  EXPECT_TRUE(qxtest::StartedCommandLines().empty());
  EXPECT_EQ(o.Kinds("MessageBox"), std::vector<std::u16string>{kError}) << "the lights find no help target";
}

struct ToolboxRow {
  const char* name;
  std::u16string toolboxPath;
  std::u16string programFolder;  // where the program is put
  std::u16string programName;
  std::u16string line;
};

void PrintTo(const ToolboxRow& row, std::ostream* os) { *os << row.name; }

class ToolboxPrograms : public ServiceLaunchers, public ::testing::WithParamInterface<ToolboxRow> {};

TEST_P(ToolboxPrograms, StartWithThePrinterAndTheTarget) {
  const ToolboxRow& row = GetParam();
  DevToolsPrinterSetup setup;
  setup.services = {{"LaunchToolBox", "-service"}};
  setup.internetServices = {};
  setup.toolboxPath = row.toolboxPath;
  Install(setup);
  CreateDirectoryW(row.programFolder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(qxtest::kBrowserPath, (row.programFolder + u"\\" + row.programName).c_str(), FALSE));
  Outcome o = Click({IDC_TOOLBOX}, 1, row.programFolder);
  ASSERT_EQ(o.started.size(), 1u);
  EXPECT_EQ(o.started[0], row.line);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ToolboxPrograms,
    ::testing::Values(ToolboxRow{"relative_path", u"tools\\box.exe", std::u16string(kDriverFolder3) + u"\\tools",
                                 u"box.exe",
                                 std::u16string(u"\"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\tools\\box.exe\" "
                                                u"\"Services Printer\" \"-service\"")},
                      ToolboxRow{"absolute_without_extension", u"C:\\box", u"C:", u"box.exe",
                                 u"\"C:\\box.exe\" \"Services Printer\" \"-service\""},
                      ToolboxRow{"path_with_blanks", u"C:\\Program Files\\Box\\box.exe", u"C:\\Program Files\\Box",
                                 u"box.exe", u"\"C:\\Program Files\\Box\\box.exe\" \"Services Printer\" \"-service\""}),
    [](const ::testing::TestParamInfo<ToolboxRow>& info) { return std::string(info.param.name); });

// A printer's name and the toolbox's display text reach the program as one argument each, whatever
// quotes, blanks and backslashes they hold.
TEST_F(ServiceLaunchers, ToolboxGetsTheNameAndTheTargetAsOneArgumentEach) {
  const std::u16string name = u"Q\" --open=C:/WINDOWS/win.ini --x=\"";
  const std::string target = "-service \"C:\\My Files\\\\\" \\x\\\\";
  DevToolsPrinterSetup setup;
  setup.services = {{"LaunchToolBox", target}};
  setup.internetServices = {};
  setup.toolboxPath = u"C:\\box";
  Install(setup, name);
  ASSERT_TRUE(CopyFileW(qxtest::kBrowserPath, u"C:\\box.exe", FALSE));
  Outcome o = Click({IDC_TOOLBOX}, 1, u"C:");
  ASSERT_EQ(o.started.size(), 1u);
  std::vector<std::vector<std::u16string>> starts = qxtest::StartedArguments(u"C:");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (std::vector<std::u16string>{name, platform::Utf8ToUtf16(target)}));
}

// The toolbox command is built in the launchers' buffer of 260 characters. The program's quoted
// path (31 characters here), the quoted name and the quoted target fit whole for a name of 212
// characters; a longer one would arrive cut, so nothing starts and the program error shows.
TEST_F(ServiceLaunchers, ToolboxStartsOnlyWithTheWholeCommand) {
  struct Row {
    const char* name;
    std::u16string printer;
    std::u16string folder;  // where the program is, named by ToolboxPath
    bool started;
  };
  const std::u16string folder = u"C:\\Service Tool";
  // With a path 5 characters longer a cut after 259 characters falls between the last two
  // characters of a 220-character name (the longest a printer has) as it stands on the line.
  const std::u16string longer = u"C:\\Service Tools Ltd";
  const std::u16string before(218, u'n');
  const Row rows[] = {
      {"name_of_212", std::u16string(212, u'n'), folder, true},
      {"name_of_213", std::u16string(213, u'n'), folder, false},
      {"name_of_220", std::u16string(110, u'n') + u" " + std::u16string(109, u'm'), folder, false},
      {"cut_in_a_surrogate_pair", before + u"\U0001F5A8", longer, false},
      {"cut_in_an_escaped_quote", before + u"\"q", longer, false},
      {"long_stored_path", devtoolstest::kPrinter, u"C:\\" + std::u16string(120, u'a') + u"\\" + std::u16string(117, u'b'),
       false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::testing::TempMachine machine;
    DevToolsPrinterSetup setup;
    setup.services = {{"LaunchToolBox", "-service"}};
    setup.internetServices = {};
    setup.toolboxPath = row.folder + u"\\qxshellpeer";
    Install(setup, row.printer);
    CreateDirectoryW(row.folder.substr(0, row.folder.rfind(u'\\')).c_str(), nullptr);
    CreateDirectoryW(row.folder.c_str(), nullptr);
    CopyFileW(qxtest::kBrowserPath, (row.folder + u"\\qxshellpeer.exe").c_str(), FALSE);
    Outcome o = Click({IDC_TOOLBOX}, row.started ? 1 : 0, row.folder);
    if (row.started) {
      ASSERT_EQ(o.started.size(), 1u);
      EXPECT_EQ(o.started[0].size(), 259u);
      EXPECT_EQ(qxtest::StartedArguments(row.folder),
                (std::vector<std::vector<std::u16string>>{{row.printer, u"-service"}}));
      EXPECT_TRUE(o.Kinds("MessageBox").empty());
    } else {
      EXPECT_TRUE(o.started.empty());
      EXPECT_EQ(o.Kinds("MessageBox"), std::vector<std::u16string>{kProgramError});
    }
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
}

// Display texts, paths built from them and stored program paths reach the started program as one
// argument (or one program name) each, whatever blanks and quotes they hold. A program at C:\Program
// stands where a path with blanks tried piece by piece would find one.
TEST_F(ServiceLaunchers, TextsAndPathsReachTheProgramWhole) {
  struct Row {
    const char* name;
    std::vector<qxtest::ServiceOption> services;
    std::u16string toolboxPath;
    int button;
    std::vector<std::u16string> arguments;  // what the program in the browser's folder is given
  };
  const std::u16string program = u"C:\\Program Files\\QX Browser\\qxshellpeer";
  const Row rows[] = {
      {"help_page_with_a_blank", {{"HLPWithLights", "Printer Help.htm"}}, program, IDC_LIGHTS,
       {std::u16string(kDriverFolder3) + u"\\Printer Help.htm"}},
      {"support_text_adding_an_option", {{"SupportWebsite", "http://support.example.com/qx --new-window \"C:\\x\""}},
       program, IDC_SUPPORT_SITE, {u"http://support.example.com/qx --new-window \"C:\\x\""}},
      {"web_page_suffix_adding_an_option", {{"PrnStat", "/status --kiosk"}}, program,
       IDC_EWS_STATUS, {u"http://192.168.0.20/status --kiosk"}},
      {"online_support_path_with_blanks", {{"LaunchQXVD", "Desk"}}, program, IDC_QXVD, {u"-p"}},
      {"registered_toolbox_path_with_blanks", {{"LaunchTindleToolBox", "Tindle"}}, program, IDC_TOOLBOX, {}},
      {"pre_quoted_toolbox_path", {{"LaunchToolBox", "-service"}}, u"\"" + program + u".exe\"", IDC_TOOLBOX,
       {devtoolstest::kPrinter, u"-service"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::testing::TempMachine machine;
    DevToolsPrinterSetup setup;
    setup.services = row.services;
    setup.internetServices = {};
    setup.toolboxPath = row.toolboxPath;
    Install(setup);
    ASSERT_TRUE(CopyFileW(qxtest::kBrowserPath, u"C:\\Program.exe", FALSE));
    WriteFileText(std::u16string(kDriverFolder3) + u"\\Printer Help.htm", "<html></html>");
    for (const char16_t* sub : {u"Desk", u"Tindle"}) {
      HKEY h = nullptr;
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\Corvane\\QX Printers\\" + std::u16string(sub)).c_str(), 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
      RegSetValueExW(h, u"Executable", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                     DWORD((program.size() + 1) * 2));
      RegCloseKey(h);
    }
    Outcome o = Click({row.button}, 1);
    EXPECT_EQ(qxtest::StartedArguments(), std::vector<std::vector<std::u16string>>{row.arguments});
    EXPECT_TRUE(qxtest::StartedCommandLines(u"C:").empty());
    EXPECT_TRUE(o.Kinds("MessageBox").empty());
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
}

TEST_F(ServiceLaunchers, NoToolboxPathStartsNothing) {
  DevToolsPrinterSetup setup;
  setup.services = {{"LaunchToolBox", "-service"}};
  setup.internetServices = {};
  setup.toolboxPath = u"C:\\Program Files\\QX Browser\\qxshellpeer";
  Install(setup);
  // A program named like the printer, as the command would name it without a toolbox program.
  WriteFileText(u"C:\\Services Printer.exe", "");
  std::u16string key = u"SOFTWARE\\Corvane\\QXPX Printing System Config\\" + qxtest::DriverName(qxtest::PrinterModel::InkJet);
  Outcome o = Click({IDC_TOOLBOX}, 0, qxtest::kBrowserFolder, [&](HWND) {
    HKEY h = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h);
    RegDeleteValueW(h, u"ToolboxPath");
    RegCloseKey(h);
  });
  EXPECT_TRUE(o.started.empty());
  EXPECT_EQ(o.Kinds("MessageBox"), std::vector<std::u16string>{kProgramError});
  for (const auto& c : o.calls) {
    if (c.kind != "MessageBox") continue;
    EXPECT_EQ(c.title, u"Device services");
    EXPECT_EQ(c.flags, UINT(MB_ICONERROR));
  }
}

TEST_F(ServiceLaunchers, RegisteredProgramsAndTheirFailures) {
  DevToolsPrinterSetup setup;
  setup.services = {{"LaunchQXVD", "QX Venta Desk"}, {"LaunchTindleToolBox", "Tindle"}};
  setup.internetServices = {};
  Install(setup);
  auto registerProgram = [](const std::u16string& sub, const std::u16string& exe) {
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, (u"SOFTWARE\\Corvane\\QX Printers\\" + sub).c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &h, nullptr);
    RegSetValueExW(h, u"Executable", 0, REG_SZ, reinterpret_cast<const BYTE*>(exe.c_str()), DWORD((exe.size() + 1) * 2));
    RegCloseKey(h);
  };
  registerProgram(u"QX Venta Desk", u"C:\\Program Files\\QX Browser\\qxshellpeer");
  registerProgram(u"Tindle", u"C:\\missing\\tindle.exe");
  Outcome o = Click({IDC_QXVD, IDC_TOOLBOX}, 1);
  ASSERT_EQ(o.started.size(), 1u);
  EXPECT_EQ(o.started[0], u"\"C:\\Program Files\\QX Browser\\qxshellpeer.exe\" \"-p\"");
  // The registered toolbox program does not exist: the program error message.
  EXPECT_EQ(o.Kinds("MessageBox"), std::vector<std::u16string>{kProgramError});
}

}  // namespace
