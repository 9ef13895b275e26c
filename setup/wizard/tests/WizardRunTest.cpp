// Tests of the wizard driven as a person drives it on the installation media: the start-up, the
// background, the pages of the install road from the welcome page to the finish page, the frame's
// page sequencing, and the pictures of its windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CAPIFunction.h"
#include "CBackgroundDlg.h"
#include "CBaseDlg.h"
#include "CCustomDlg.h"
#include "CDestDirCtrl.h"
#include "CInitWindowDlg.h"
#include "CItem.h"
#include "CMyBitmapStatic.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CSetupWinApp.h"
#include "CWizardFrame.h"
#include "PageRunFixture.h"
#include "SetupSystem.h"
#include "SetupTestSupport.h"
#include "SkinBitmaps.h"
#include "WizardPerson.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

using platform::testing::TempMachine;

namespace {

class WizardRunTest : public PageRunFixture {
 protected:
  void AppendConfigure(const std::string& text) {
    for (const char* name : {"plinth.plq", "plinth_gr.plq"}) {
      auto path = m_machine->DriveRoot('C') / "Media" / "data" / name;
      setuptest::WriteFile(path, setuptest::ReadFile(path) + text);
    }
  }
  bool Start(const char* arguments = "") {
    m_app = std::make_unique<CSetupWinApp>(*m_setup, arguments);
    return m_app->InitInstance() != FALSE;
  }
  // Clicks the middle of a row of a check list as a person does.
  void ClickRow(CMyListCtrl& list, int row) {
    RECT r{};
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    platform::testing::Click(list.m_hWnd, 60, (r.top + r.bottom) / 2);
    Person().RunUntil([]() { return true; });
  }
  std::string Installed(const char* name) {
    char value[4097] = {};
    return CRegistry::GetValue(GetRegRootInfo().GetInstalledKey().c_str(), name, value) == 0 ? value : "";
  }
};

// The installer's files, item records and printers after a run, to compare two runs.
struct Outcome {
  std::vector<std::string> files, items, printers;
};

std::vector<std::string> Subkeys(const std::string& path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  RegCloseKey(key);
  return names;
}

Outcome OutcomeOf(platform::Machine& machine) {
  Outcome o;
  std::filesystem::path root = machine.DriveRoot('C') / "Program Files";
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) o.files.push_back(std::filesystem::relative(it->path(), root).string());
  }
  std::sort(o.files.begin(), o.files.end());
  // Every item's record is kept; InstallNow tells the installed ones.
  std::string items = std::string(GetRegRootInfo().GetInstalledKey().c_str()) + "\\Items";
  for (const std::string& name : Subkeys(items)) {
    DWORD installNow = 0;
    CRegistry::GetValue((items + "\\" + name).c_str(), "InstallNow", &installNow);
    o.items.push_back(name + " InstallNow=" + std::to_string(installNow));
  }
  std::sort(o.items.begin(), o.items.end());
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 1);
  if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) {
    auto* info = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) o.printers.push_back(platform::Utf16ToUtf8(info[i].pPrinterName));
  }
  std::sort(o.printers.begin(), o.printers.end());
  return o;
}

TEST_F(WizardRunTest, TheWizardInstallsWhatTheSilentInstallationInstalls) {
  ASSERT_TRUE(Start());
  ASSERT_NE(m_setup->m_hBackgroundWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(m_setup->m_hBackgroundWnd));
  Snapshot(m_setup->m_hBackgroundWnd, "BACKGROUND_WIN");
  // All DIALOGS pages exist before the first is shown; the start section names no command, so the
  // first page listed opens.
  EXPECT_EQ(Wizard()->GetPageCount(), 5);
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  Snapshot(Wizard()->GetWindow(), "NORMAL.WELCOME");
  // Every picture of the welcome page names a picture that is there (the printer beside the
  // text), drawn over the page.
  std::vector<std::string> pictures;
  for (HWND child = GetWindow(Wizard()->GetCurrentDlg()->m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    auto* picture = dynamic_cast<CMyBitmapStatic*>(CWnd::FromHandlePermanent(child));
    if (!picture) continue;
    CBitmap bitmap;
    EXPECT_TRUE(LoadSkinBitmap(bitmap, picture->m_cstrBitmap.c_str(), picture->m_hResource))
        << "the picture \"" << picture->m_cstrBitmap.c_str() << "\" is missing";
    EXPECT_TRUE(IsWindowVisible(child));
    pictures.push_back(picture->m_cstrBitmap.c_str());
  }
  EXPECT_NE(std::find(pictures.begin(), pictures.end(), "IDB_PRINTER"), pictures.end());
  // The welcome text's label draws nothing under its text: past the text the page's white shows,
  // as it does beside the label.
  HWND welcome = Wizard()->GetCurrentDlg()->m_hWnd;
  EXPECT_EQ(PixelAt(welcome, 135, 100), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(welcome, 490, 100), PixelAt(welcome, 135, 100));
  EXPECT_EQ(PixelAt(welcome, 300, 86), PixelAt(welcome, 135, 86));
  // The description label paints the media's BACK_COLOR.
  EXPECT_EQ(PixelAt(welcome, 495, 318), RGB(212, 208, 200));
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  Snapshot(Wizard()->GetWindow(), "CUSTOM.COMPONENTS");
  // The Select All box takes the page's colour for the static texts: white past its text.
  HWND page = Wizard()->GetCurrentDlg()->m_hWnd;
  EXPECT_EQ(PixelAt(page, 200, 231), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(page, 200, 231), PixelAt(page, 10, 231));
  // The media's components page lists every item checked; a silent installation leaves out the
  // unchecked PostScript driver, the scanner without its device and the core files. The person
  // unchecks those three, so that both roads are asked for the same items.
  auto* components = dynamic_cast<CCustomDlg*>(Wizard()->GetCurrentDlg());
  ASSERT_NE(components, nullptr);
  std::set<std::string> leftOut;
  for (int row = 0; row < components->m_List.GetItemCount(); ++row) {
    const CItemInfo& item = m_setup->m_ItemList.GetItem(int(components->m_List.GetRow(row)->dwData));
    if (item.m_cstrName != "PRINTER_PS" && item.m_cstrName != "SCANNER" && item.m_cstrName != "CORE_DRIVER") continue;
    ClickRow(components->m_List, row);
    EXPECT_EQ(components->m_List.GetRow(row)->wState, 0) << item.m_cstrName.c_str();
    leftOut.insert(item.m_cstrName.c_str());
  }
  EXPECT_EQ(leftOut.size(), 3u);
  ASSERT_TRUE(Person().Press(u"Next >"));
  std::set<std::string> seen;
  ASSERT_TRUE(Person().RunUntil([&]() {
    std::string section = Person().CurrentSection();
    if (!section.empty() && seen.insert(section).second && section != "FINISH.END") {
      Snapshot(Wizard()->GetWindow(), section);
      if (section == "COPYFILE.FILES") {
        // The file name and description labels fill with the media's BACK_COLOR; the page around
        // them is white, the progress bar's frame dark.
        HWND copy = Wizard()->GetCurrentDlg()->m_hWnd;
        EXPECT_EQ(PixelAt(copy, 495, 125), RGB(212, 208, 200));
        EXPECT_EQ(PixelAt(copy, 495, 100), RGB(212, 208, 200));
        EXPECT_EQ(PixelAt(copy, 495, 140), RGB(255, 255, 255));
        EXPECT_EQ(PixelAt(copy, 10, 125), RGB(255, 255, 255));
      }
    }
    return section == "FINISH.END";
  }));
  EXPECT_TRUE(seen.count("INSTALL1.ITEMS"));
  Snapshot(Wizard()->GetWindow(), "FINISH.END");
  for (const char* section : {"INIT_WINDOW", "CHANGE_LANG_WIN"}) {
    HWND window = Wizard()->CreateStartupWindow(section);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    Snapshot(window, section);
    DestroyWindow(window);
  }
  ASSERT_TRUE(Person().Press(u"Finish"));
  ASSERT_TRUE(Person().RunUntil([&]() { return Person().Quit(); }));
  // End ran the start section's END_CMD before the installer ended.
  EXPECT_NE(Log().find("Param1=CMD_END_INSTALL"), std::string::npos);
  m_app->ExitInstance();
  m_bExited = true;
  Outcome wizard = OutcomeOf(*m_machine);
  EXPECT_FALSE(wizard.items.empty());
  EXPECT_FALSE(wizard.files.empty());

  // The same media installed silently on a fresh machine.
  m_person.reset();
  m_app.reset();
  BindSetupApp(nullptr);
  m_setup.reset();
  TempMachine silentMachine;
  setuptest::CopyMediaTo(*silentMachine, "Media");
  setuptest::InstallHelperPeers("C:\\Media");
  SetOption("DEVICE_INSTALL", "0", &*silentMachine);
  m_setup = std::make_unique<CSetupApp>();
  BindSetupApp(m_setup.get());
  EXPECT_FALSE(m_setup->InitInstance("/S"));
  m_setup->ExitInstance();
  Outcome silent = OutcomeOf(*silentMachine);
  EXPECT_EQ(wizard.files, silent.files);
  EXPECT_EQ(wizard.items, silent.items);
  EXPECT_EQ(wizard.printers, silent.printers);
}

// The skinned message box answers from the modal hook: Resume (its first button) the first time,
// Exit (its second) after.
void AnswerCancelQuestions(std::vector<UINT> answers) {
  auto queue = std::make_shared<std::vector<UINT>>(std::move(answers));
  platform::testing::SetModalHook([queue](HWND box) {
    if (queue->empty()) return;
    UINT id = queue->front();
    queue->erase(queue->begin());
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
  });
}

class CopyCancelTest : public WizardRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyCancelTest, ResumeThenExitRollsBackUnlessInstalledBefore) {
  bool installedBefore = GetParam();
  // Enough files that the copy is still running when Cancel is pressed.
  auto folder = m_machine->DriveRoot('C') / "Media" / "Drivers" / "Printer" / "WinXP" / "English";
  for (int i = 0; i < 300; ++i) setuptest::WriteFile(folder / ("part" + std::to_string(i) + ".dat"), "x");
  ASSERT_TRUE(Start());
  if (installedBefore) {
    // An earlier installation of the PCL 6 driver.
    std::string key = std::string(GetRegRootInfo().GetInstalledKey().c_str()) + "\\Items\\PRINTER_PCL6";
    CRegistry::SetValue(key.c_str(), "InstallNow", DWORD(2));
    CRegistry::SetValue(GetRegRootInfo().GetInstalledKey().c_str(), "Dest_Dir", "C:\\Program Files\\Velmora\\ZX-410");
    m_setup->m_ItemList.GetItem(0).m_bInstalled = true;
  }
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  ASSERT_TRUE(Person().Press(u"Next >"));
  AnswerCancelQuestions({1079, 1080});
  auto copied = m_machine->DriveRoot('C') / "Program Files" / "Velmora" / "ZX-410";
  auto anyCopied = [&copied]() {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(copied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_regular_file()) return true;
    }
    return false;
  };
  int pressed = 0;
  ASSERT_TRUE(Person().RunUntil([&]() {
    // The second Cancel (exit) only once the copy has written a file, so that there is something to
    // roll back or keep however slowly the copy thread runs.
    if (Person().CurrentSection() == "COPYFILE.FILES" && pressed < 2 && (pressed == 0 || anyCopied())) {
      ++pressed;
      if (pressed == 2) Snapshot(Wizard()->GetWindow(), "COPYFILE.FILES");
      Person().Press(u"Cancel");
    }
    return Person().Quit();
  }));
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(anyCopied(), installedBefore);
  EXPECT_TRUE(Subkeys(std::string(GetRegRootInfo().m_cstrInstallingHistory.c_str()) + "\\Files").empty() || installedBefore);
}

INSTANTIATE_TEST_SUITE_P(Earlier, CopyCancelTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("InstalledBefore") : std::string("FirstInstallation"); });

bool HasMachineKey(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// CANCEL_TYPE of DLG_COMMON decides how the Cancel button asks: Resume and Exit, Yes and No, or
// not at all. The answer that keeps the installer first, then the one that ends it.
struct CancelTypeCase {
  const char* name;
  const char* word;  // CANCEL_TYPE's value; null leaves the key out
  std::u16string keep, end;  // the box's button captions; empty for no box
  bool keepIsFirst;          // the caption that keeps the installer is the box's first button
};

class CancelTypeTest : public WizardRunTest, public ::testing::WithParamInterface<CancelTypeCase> {};

TEST_P(CancelTypeTest, TheCancelButtonAsksByTheCancelType) {
  const CancelTypeCase& c = GetParam();
  if (c.word) {
    for (const char* name : {"plinth.plq", "plinth_gr.plq"}) {
      auto path = m_machine->DriveRoot('C') / "Media" / "data" / name;
      std::string text = setuptest::ReadFile(path);
      text.insert(text.find("[DLG_COMMON]") + 12, std::string("\r\nCANCEL_TYPE = ") + c.word);
      setuptest::WriteFile(path, text);
    }
  }
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  std::string installing = GetRegRootInfo().GetInstallingKey().c_str();
  ASSERT_TRUE(HasMachineKey(installing.c_str()));
  std::vector<std::u16string> asked;  // the box's two captions, each time it is shown
  auto answerWith = [&](const std::u16string& caption) {
    platform::testing::SetModalHook([&asked, caption](HWND box) {
      HWND buttons[2] = {GetDlgItem(box, 1079), GetDlgItem(box, 1080)};
      for (HWND button : buttons) {
        WCHAR text[64] = {};
        GetWindowTextW(button, text, 64);
        asked.push_back(reinterpret_cast<const char16_t*>(text));
        if (caption == reinterpret_cast<const char16_t*>(text))
          PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
      }
    });
  };
  if (!c.keep.empty()) {
    answerWith(c.keep);
    ASSERT_TRUE(Person().Press(u"Cancel"));
    Person().RunUntil([&]() { return asked.size() >= 2; }, 5);
    Person().RunUntil([]() { return false; }, 0);
    std::vector<std::u16string> captions{c.keep, c.end};
    if (!c.keepIsFirst) std::swap(captions[0], captions[1]);
    EXPECT_EQ(asked, captions);
    EXPECT_FALSE(Person().Quit());
    EXPECT_TRUE(IsWindow(Wizard()->GetWindow()));
    EXPECT_TRUE(HasMachineKey(installing.c_str()));
    asked.clear();
    answerWith(c.end);
  }
  ASSERT_TRUE(Person().Press(u"Cancel"));
  EXPECT_TRUE(Person().RunUntil([&]() { return Person().Quit(); }, 10));
  EXPECT_EQ(asked.size(), c.keep.empty() ? 0u : 2u);
  // A cancelled first installation leaves no record.
  EXPECT_FALSE(HasMachineKey(installing.c_str()));
  EXPECT_FALSE(HasMachineKey(GetRegRootInfo().GetInstalledKey().c_str()));
}

INSTANTIATE_TEST_SUITE_P(Types, CancelTypeTest,
                         ::testing::Values(CancelTypeCase{"ResumeExitByDefault", nullptr, u"Resume", u"Exit", true},
                                           CancelTypeCase{"OkCancelAsksYesOrNo", "ok_cancel", u"No", u"Yes", false},
                                           CancelTypeCase{"NullAsksNothing", "NULL", u"", u"", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardRunTest, PageSequencingEdgeCases) {
  // A dialogs line of no kind, a page that covers the screen, one without its own placement.
  for (const char* name : {"plinth.plq", "plinth_gr.plq"}) {
    auto path = m_machine->DriveRoot('C') / "Media" / "data" / name;
    std::string text = setuptest::ReadFile(path);
    size_t at = text.find("NORMAL.WELCOME\r\nCUSTOM.COMPONENTS");
    if (at == std::string::npos) at = text.find("NORMAL.WELCOME\nCUSTOM.COMPONENTS");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "DLG_WELCOME\r\n");
    setuptest::WriteFile(path, text);
  }
  AppendConfigure("\r\n[NORMAL.WIDE]\r\nCAPTION = Wide\r\nDLG_RECT = 0, 0, 300, 200\r\nDLG_POS_TYPE = FULL_SCREEN\r\n"
                  "\r\n[NORMAL.PLAIN]\r\nCAPTION = Plain\r\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Wizard()->GetPageCount(), 5);
  EXPECT_NE(Log().find("DLG_WELCOME Section is invalid dialog section"), std::string::npos);
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  // Back from the first page changes nothing; an empty page text shows the current page again.
  RunWizardCommand("CT_DLG_BACK");
  EXPECT_EQ(Wizard()->GetCurrentIndex(), 0);
  RunWizardCommand("CT_OPEN_DLG", "");
  EXPECT_EQ(Wizard()->GetCurrentIndex(), 0);
  EXPECT_NE(Log().find("Dialog section is empty!!!"), std::string::npos);
  // A name with a parameter opens its page; the same section in another case is the same page.
  RunWizardCommand("CT_OPEN_DLG", " \"finish.end\" - 1");
  EXPECT_EQ(Person().CurrentSection(), "FINISH.END");
  int finish = Wizard()->GetCurrentIndex();
  RunWizardCommand("CT_OPEN_DLG", "FINISH.END");
  EXPECT_EQ(Wizard()->GetCurrentIndex(), finish);
  EXPECT_EQ(Wizard()->GetPageCount(), 5);
  // The finish page blocks cancel: no close box, and WM_CLOSE does nothing.
  EXPECT_EQ(GetWindowLongW(Wizard()->GetWindow(), GWL_STYLE) & WS_SYSMENU, 0);
  SendMessageW(Wizard()->GetWindow(), WM_CLOSE, 0, 0);
  Person().RunUntil([]() { return false; }, 0);
  EXPECT_FALSE(Person().Quit());
  EXPECT_TRUE(IsWindow(Wizard()->GetWindow()));
  // Back goes to the page added before the current one, not the one shown before.
  RunWizardCommand("CT_DLG_BACK");
  EXPECT_EQ(Person().CurrentSection(), "INSTALL1.ITEMS");
  // A full-screen page covers the screen; a later page without its own rectangle stays put.
  RunWizardCommand("CT_OPEN_DLG", "NORMAL.WIDE");
  RECT r{};
  GetWindowRect(Wizard()->GetWindow(), &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
  RunWizardCommand("CT_OPEN_DLG", "NORMAL.PLAIN");
  RECT after{};
  GetWindowRect(Wizard()->GetWindow(), &after);
  EXPECT_EQ(after.right - after.left, r.right - r.left);
  EXPECT_EQ(Wizard()->GetPageCount(), 7);
  // A second start finds this wizard's window, brings it forward and ends.
  {
    CSetupApp second;
    BindSetupApp(&second);
    {
      CSetupWinApp secondApp(second, "");
      EXPECT_FALSE(secondApp.InitInstance());
    }
    BindSetupApp(m_setup.get());
  }
  EXPECT_NE(Log().find("The installer is already running"), std::string::npos);
  EXPECT_TRUE(IsWindow(Wizard()->GetWindow()));
}

TEST_F(WizardRunTest, LanguageChangeRebuildsEveryPageInGerman) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  PostUserCommand("CT_CHANGE_LANG", "0x0007");
  ASSERT_TRUE(Person().RunUntil([&]() { return GetLangInfo().m_cstrLangAbbr == CString("GR"); }));
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  for (int i = 0; i < Wizard()->GetPageCount(); ++i) {
    CBaseDlg* page = Wizard()->GetPage(i);
    EXPECT_NE(std::string(page->GetCaption()), std::string(platform::Utf16ToUtf8(u"Welcome")));
  }
  EXPECT_EQ(std::string(Wizard()->GetPage(0)->GetCaption()), "Willkommen");
  EXPECT_NE(WizardPerson::FindByText(Wizard()->GetPage(0)->m_hWnd, u"Weiter >"), nullptr);
  const char* names[] = {"NORMAL.WELCOME", "CUSTOM.COMPONENTS", "COPYFILE.FILES", "INSTALL1.ITEMS", "FINISH.END"};
  for (int i = 0; i < 5; ++i) {
    Wizard()->ShowDlg(i, "");
    Snapshot(Wizard()->GetWindow(), std::string(names[i]) + "-GR");
  }
  if (m_app->GetBackground()) Snapshot(m_app->GetBackground()->m_hWnd, "BACKGROUND_WIN-GR");
  for (const char* section : {"INIT_WINDOW", "CHANGE_LANG_WIN"}) {
    HWND window = Wizard()->CreateStartupWindow(section);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    Snapshot(window, std::string(section) + "-GR");
    DestroyWindow(window);
  }
}

TEST_F(WizardRunTest, RightAlignMirrorsThePages) {
  SetOption("RIGHT_ALIGN", "1");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  EXPECT_NE(GetWindowLongW(Wizard()->GetWindow(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  EXPECT_NE(GetWindowLongW(Wizard()->GetCurrentDlg()->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  Wizard()->ShowDlg(1, "");
  Snapshot(Wizard()->GetWindow(), "CUSTOM.COMPONENTS-RTL");
}

TEST_F(WizardRunTest, DialogBackColourIsEveryDialogsBackground) {
  for (const char* name : {"plinth.plq", "plinth_gr.plq"}) {
    auto path = m_machine->DriveRoot('C') / "Media" / "data" / name;
    std::string text = setuptest::ReadFile(path);
    size_t at = text.find("DLG_BACK_COLOR = 255, 255, 255");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 30, "DLG_BACK_COLOR = 10, 200, 30");
    setuptest::WriteFile(path, text);
  }
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  auto colourAsked = [](HWND window, UINT message) -> COLORREF {
    HDC dc = GetDC(window);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(window, message, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(window)));
    ReleaseDC(window, dc);
    LOGBRUSH info{};
    if (!brush || !GetObjectW(brush, sizeof info, &info)) return CLR_INVALID;
    return info.lbColor;
  };
  HWND page = Wizard()->GetCurrentDlg()->m_hWnd;
  EXPECT_EQ(colourAsked(page, WM_CTLCOLORDLG), RGB(10, 200, 30));
  EXPECT_EQ(colourAsked(page, WM_CTLCOLORSTATIC), RGB(10, 200, 30));
  EXPECT_NE(colourAsked(page, WM_CTLCOLOREDIT), RGB(10, 200, 30));  // edit fields keep theirs
  // The page's own background, where no object covers it, shows the colour.
  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client{};
  GetClientRect(page, &client);
  HDC dc = GetDC(page);
  EXPECT_EQ(GetPixel(dc, client.right - 2, client.bottom / 2), RGB(10, 200, 30));
  ReleaseDC(page, dc);
}

// On Vista and later a 32-bit installer on 64-bit Windows starts the media's helper program.
struct Wow64HelperCase {
  const char* name;
  DWORD major, minor;
  bool is64, started;
};

class Wow64HelperTest : public WizardRunTest, public ::testing::WithParamInterface<Wow64HelperCase> {};

TEST_P(Wow64HelperTest, StartsTheHelperOnlyUnderWow64OnVistaAndLater) {
  const Wow64HelperCase& c = GetParam();
  platform::MachineProfile profile = m_machine->Profile();
  profile.dwMajorVersion = c.major;
  profile.dwMinorVersion = c.minor;
  profile.is64Bit = c.is64;
  m_machine.SetProfile(profile);
  ASSERT_TRUE(setuptest::InstallProgramPeer("C:\\Media\\data\\Kestrone.exe"));  // found in any case
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  EXPECT_EQ(c.started ? setuptest::WaitForProgramCall() : setuptest::ProgramCalls(),
            c.started ? "Kestrone.exe|\"C:\\Media\\Data\\Kestrone.exe\"\n" : "");
  EXPECT_EQ(Log().find("Call [C:\\Media\\Data\\Kestrone.exe] Success") != std::string::npos, c.started);
}

INSTANTIATE_TEST_SUITE_P(Systems, Wow64HelperTest,
                         ::testing::Values(Wow64HelperCase{"Vista64", 6, 0, true, true},
                                           Wow64HelperCase{"Xp64", 5, 2, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardRunTest, RemovalRoadCreatesPagesWhenNamed) {
  SetOption("PRECREATE_DLG", "0");
  ASSERT_TRUE(Start("/U"));
  // Only the page the start section names exists.
  ASSERT_TRUE(Person().WaitForPage("NORMAL.REMOVE"));
  EXPECT_EQ(Wizard()->GetPageCount(), 1);
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.REMOVE"));
  EXPECT_EQ(Wizard()->GetPageCount(), 2);
  ASSERT_TRUE(Person().Press(u"< Back"));
  ASSERT_TRUE(Person().WaitForPage("NORMAL.REMOVE"));
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.REMOVE"));
  ASSERT_TRUE(Person().Press(u"Next >"));
  // The removal page goes on by itself when its threads end: it is caught message by message.
  ASSERT_TRUE(Person().CatchPage("INSTALL.REMOVE"));
  Snapshot(Wizard()->GetWindow(), "INSTALL.REMOVE");
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  EXPECT_EQ(Wizard()->GetPageCount(), 4);
}

TEST_F(WizardRunTest, InstallPageWithFewerLinesThanItemsTouchesOnlyItsOwn) {
  for (const char* name : {"plinth.plq", "plinth_gr.plq"}) {
    auto path = m_machine->DriveRoot('C') / "Media" / "data" / name;
    std::string text = setuptest::ReadFile(path);
    size_t at = text.find("INSTALL1.ITEMS\r\nFINISH.END");
    if (at == std::string::npos) at = text.find("INSTALL1.ITEMS\nFINISH.END");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 14, "INSTALL.FEW");
    setuptest::WriteFile(path, text);
  }
  AppendConfigure("\r\n[INSTALL.FEW]\r\nBASE_ON = INSTALL.REMOVE\r\nNUM_OF_CONTENT = 1\r\n"
                  "CONTENT_RECT_0 = 70, 76, 500, 100\r\nFIXED_NEXT = REMOVE_FINISH\r\n");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  ASSERT_TRUE(Person().Press(u"Next >"));
  // Two items are selected and one line exists: the page reports them all and goes on.
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
}


// A window that answers the start-up window's pre-install query with `answer`.
LRESULT CALLBACK QueryProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER_QUERY_PREINSTALL) return GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateQueryWindow(LONG_PTR answer) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = QueryProc;
  wc.lpszClassName = u"WizardQueryWindow";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowW(u"WizardQueryWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, answer);
  return hwnd;
}

struct ModalCase {
  const char* name;
  LONG_PTR answer;      // the query window's answer
  bool pressKeys;       // Enter and Escape pressed as soon as the window runs
  INT_PTR expected;
};

class ModalStartupTest : public WizardRunTest, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ModalStartupTest, RunsTheInitialisationThreadToItsEnd) {
  const ModalCase& c = GetParam();
  ASSERT_TRUE(Start());
  HWND background = m_setup->m_hBackgroundWnd;
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(SendMessageW(background, WM_USER_RUN_INIT_WINDOW, 0, 0), 0);
  HWND query = CreateQueryWindow(c.answer);
  CItem items;
  INIT_THREAD_INFO record{&items, query, m_setup->m_pMyPrinter, SETUP_MODE_INSTALL, nullptr};
  bool shown = false;
  platform::testing::SetModalHook([&](HWND window) {
    shown = true;
    if (c.pressKeys) {
      platform::testing::PressKey(VK_ESCAPE, window);
      platform::testing::PressKey(VK_RETURN, window);
    }
    // A person waits while the window works: its loop takes the thread's messages.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (IsWindowVisible(window) && std::chrono::steady_clock::now() < deadline) {
      platform::testing::PumpMessages(window);
      std::this_thread::yield();
    }
  });
  INT_PTR result = SendMessageW(background, WM_USER_RUN_INIT_WINDOW, 0, reinterpret_cast<LPARAM>(&record));
  platform::testing::SetModalHook(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(result, c.expected);
  EXPECT_GT(items.GetCount(), 0) << "the thread loaded the items";
  EXPECT_EQ(Log().find("Init Wizard fail!!") != std::string::npos, c.answer == 0);
  // A record without an item list shows nothing.
  INIT_THREAD_INFO incomplete{nullptr, query, m_setup->m_pMyPrinter, SETUP_MODE_INSTALL, nullptr};
  EXPECT_EQ(SendMessageW(background, WM_USER_RUN_INIT_WINDOW, 0, reinterpret_cast<LPARAM>(&incomplete)), 0);
  DestroyWindow(query);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, ModalStartupTest,
    ::testing::Values(ModalCase{"Accepted", 1, false, 1}, ModalCase{"Refused", 0, false, 0},
                      ModalCase{"EnterAndEscapeWhileTheThreadRuns", 1, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });


TEST_F(WizardRunTest, DestinationObjectBrowsesAndLeavingResetsIt) {
  ASSERT_TRUE(Start());
  CString original = GetInstallInfo().GetDestDir();
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  HWND page = Wizard()->GetCurrentDlg()->m_hWnd;
  // Cancelling the browser changes nothing.
  platform::testing::ScriptAnswer("Folder", IDCANCEL);
  ASSERT_TRUE(Person().Press(u"..."));
  Person().RunUntil([]() { return false; }, 0);
  EXPECT_EQ(GetInstallInfo().GetDestDir(), original);
  // A folder chosen in the browser becomes the destination and is shown.
  std::filesystem::create_directories(m_machine->DriveRoot('C') / "Target");
  platform::testing::ScriptAnswer("Folder", IDOK, u"C:\\Target");
  ASSERT_TRUE(Person().Press(u"..."));
  Person().RunUntil([]() { return false; }, 0);
  EXPECT_EQ(std::string(GetInstallInfo().GetDestDir().c_str()), "C:\\Target");
  EXPECT_NE(WizardPerson::FindByText(page, u"C:\\Target"), nullptr);
  EXPECT_NE(Log().find("Change Destination directory ==> C:\\Target"), std::string::npos);
  // Leaving the page without Next returns the destination to its default.
  ASSERT_TRUE(Person().Press(u"< Back"));
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  EXPECT_EQ(GetInstallInfo().GetDestDir(), original);
}

}  // namespace
