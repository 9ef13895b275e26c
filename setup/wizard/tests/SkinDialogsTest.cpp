// Tests of the skinned message box and the folder browser as a person uses them, and the pictures
// of the wizard's own windows in English and German.
#include <gtest/gtest.h>

#include <filesystem>

#include "CBrowseFolderWnd.h"
#include "CInstallEnv.h"
#include "CMsgBoxDlg.h"
#include "CMyProgressCtrl.h"
#include "WizardTestIds.h"
#include "WizardTestSupport.h"
#include "platform/Text.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

using namespace wizardtest;
using platform::testing::SetModalHook;

namespace {

// What the hook records while the box is open. The rectangles are in screen coordinates, and
// `clientOrigin` is the screen position of the client area's corner, so subtracting it gives
// client positions.
struct BoxRun {
  int width = 0, height = 0;
  bool cancelShown = false;
  std::string first, second, caption;
  RECT firstRect{}, secondRect{};
  HICON icon = nullptr;
  POINT clientOrigin{0, 0};
};

// Runs the box; the hook looks at it, then presses button `press` (or runs `during`).
INT_PTR RunBox(CMsgBoxDlg& box, BoxRun& seen, int press, const std::function<void(HWND)>& during = {},
               const std::string& picture = "") {
  // The lambda captures `seen`, `picture` and `during` by reference. It reads everything before
  // pressing, since a press may end the dialog. A `press` of 0 sends nothing, so ending the box is
  // left to `during`.
  SetModalHook([&](HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    seen.width = r.right - r.left;
    seen.height = r.bottom - r.top;
    CWnd* w = CWnd::FromHandle(hwnd);
    seen.caption = w->GetWindowText();
    seen.first = w->GetDlgItem(IDC_MSGBOX_FIRST)->GetWindowText();
    seen.second = w->GetDlgItem(IDC_MSGBOX_SECOND)->GetWindowText();
    // Whether the second button is shown is read from that button's visibility.
    seen.cancelShown = ::IsWindowVisible(GetDlgItem(hwnd, IDC_MSGBOX_SECOND));
    GetWindowRect(GetDlgItem(hwnd, IDC_MSGBOX_FIRST), &seen.firstRect);
    GetWindowRect(GetDlgItem(hwnd, IDC_MSGBOX_SECOND), &seen.secondRect);
    ClientToScreen(hwnd, &seen.clientOrigin);
    seen.icon = reinterpret_cast<HICON>(SendDlgItemMessageW(hwnd, IDC_MSGBOX_ICON, STM_GETICON, 0, 0));
    // The picture is taken before `during` or the press, so it shows the box as it opened.
    if (!picture.empty()) platform::testing::SnapshotWindow(hwnd, WizardFixture::Picture(picture));
    if (during) during(hwnd);
    if (press) SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), LPARAM(GetDlgItem(hwnd, press)));
  });
  INT_PTR result = box.DoModal();
  // The hook is cleared because it refers to this function's locals, which end when it returns.
  SetModalHook(nullptr);
  return result;
}

class SkinDialogsTest : public ::testing::Test {
 protected:
  WizardFixture m_fixture;
};

TEST_F(SkinDialogsTest, YesAndNoComeFromTheStringFileAndAnswerOneAndTwo) {
  CMsgBoxDlg box;
  ASSERT_TRUE(box.SetMessage("Remove the ZX-410 software?", "Removal", MB_YESNO | MB_ICONQUESTION));
  BoxRun seen;
  // The first button answers IDOK even when its text is "Yes".
  EXPECT_EQ(RunBox(box, seen, IDC_MSGBOX_FIRST), IDOK);
  EXPECT_EQ(seen.first, "Yes");
  EXPECT_EQ(seen.second, "No");
  EXPECT_EQ(seen.caption, "Removal");
  EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_QUESTION));
  CMsgBoxDlg again;
  again.SetMessage("Remove the ZX-410 software?", nullptr, MB_YESNO);
  // With a null caption, the box takes the program's name.
  EXPECT_EQ(RunBox(again, seen, IDC_MSGBOX_SECOND), IDCANCEL);
  EXPECT_EQ(seen.caption, GetProgramInfo().m_cstrProgramName);
}

TEST_F(SkinDialogsTest, TheBoxFollowsItsTextAndCentresItsButtons) {
  CMsgBoxDlg oneWord;
  ASSERT_TRUE(oneWord.SetMessage("Done", nullptr, MB_OK));
  BoxRun seen;
  EXPECT_EQ(RunBox(oneWord, seen, IDC_MSGBOX_FIRST), IDOK);
  // A one-word message gives a box 300 pixels wide.
  EXPECT_EQ(seen.width, 300);
  EXPECT_FALSE(seen.cancelShown);
  int bw = seen.firstRect.right - seen.firstRect.left;
  // The button is centred: for a width of 300 and a button width of 80, its left edge sits 110
  // pixels from the client origin.
  EXPECT_EQ(seen.firstRect.left - seen.clientOrigin.x, (seen.width - bw) / 2);
  CMsgBoxDlg test;
  ASSERT_TRUE(test.SetMessage("Print a test page now? The printer must be switched on and have paper.", nullptr,
                              MB_OKCANCEL | MB_ICONEXCLAMATION));
  BoxRun two;
  EXPECT_EQ(RunBox(test, two, IDC_MSGBOX_SECOND), IDCANCEL);
  EXPECT_TRUE(two.cancelShown);
  EXPECT_EQ(two.icon, LoadIconW(nullptr, IDI_EXCLAMATION));
  EXPECT_EQ(two.secondRect.left - two.firstRect.right, 10);  // side by side, 10 apart
  EXPECT_GE(two.width, 300);
  // Both boxes use the same button width, whatever their message.
  EXPECT_EQ(bw, two.firstRect.right - two.firstRect.left);
  CMsgBoxDlg empty;
  // An empty message is refused, but the caption passed in is still stored.
  EXPECT_FALSE(empty.SetMessage("", "Kept", MB_OK));
  EXPECT_EQ(empty.m_cstrCaption, "Kept");
}

TEST_F(SkinDialogsTest, ALockedBoxIgnoresCloseUntilItsOwnerEndsIt) {
  CMsgBoxDlg box;
  ASSERT_TRUE(box.SetMessage("Connect the printer with the USB cable and switch it on.", nullptr, 0x40 | MB_OKCANCEL));
  BoxRun seen;
  bool stillOpen = false, disabled = false, enabledAgain = false;
  INT_PTR result = RunBox(box, seen, 0, [&](HWND hwnd) {
    // A wParam of 0 locks the box and disables both buttons. The later 1 re-enables them, but
    // SC_CLOSE is still ignored.
    SendMessageW(hwnd, WM_USER_LOCK_MSGBOX, 0, 0);
    disabled = !IsWindowEnabled(GetDlgItem(hwnd, IDC_MSGBOX_FIRST)) && !IsWindowEnabled(GetDlgItem(hwnd, IDC_MSGBOX_SECOND));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    stillOpen = IsWindow(hwnd) && IsWindowVisible(hwnd);
    SendMessageW(hwnd, WM_USER_LOCK_MSGBOX, 1, 0);
    enabledAgain = IsWindowEnabled(GetDlgItem(hwnd, IDC_MSGBOX_FIRST));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);  // still locked against closing
    // Once locked, only EndDialog from outside closes the box, and DoModal returns its code.
    EndDialog(hwnd, IDCANCEL);                       // as the device connection page does
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(enabledAgain);
  // The no-close flag stays set after the box has ended.
  EXPECT_TRUE(box.m_bNoClose);
}

// Runs the folder browser: the hook types `typed` into the path field and presses OK, then Cancel
// if the browser is still open.
int RunBrowser(CBrowseFolderWnd& browser, const std::string& typed, bool& stayedOpen, const std::string& picture = "") {
  platform::testing::ScriptAnswer("Folder", 0);
  // If OK is refused, the browser stays open; Cancel is then pressed so that Browse returns.
  // `stayedOpen` records the refusal.
  SetModalHook([&](HWND hwnd) {
    HWND field = GetDlgItem(hwnd, IDC_BROWSE_PATH);
    ASSERT_TRUE(field);
    SetWindowTextW(field, AfxWide(typed.c_str()).c_str());
    if (!picture.empty()) platform::testing::SnapshotWindow(hwnd, WizardFixture::Picture(picture));
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(hwnd, IDOK)));
    stayedOpen = IsWindow(hwnd) && IsWindowVisible(hwnd);
    if (stayedOpen) SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  int result = browser.Browse();
  SetModalHook(nullptr);
  return result;
}

// A folder-browser case and its expected outcome. Browse gives 1 when a folder is accepted and -1
// when it is refused.
struct PathCase {
  const char* name;
  const char* typed;
  int answer;  // the scripted answer to the question, 0 for none
  int result;
  const char* path;
  bool stayedOpen;
  const char* created;  // a folder that must exist afterwards, or empty
};

// Gets `m_fixture`'s machine from SkinDialogsTest, with a PathCase for each instance.
class BrowserPaths : public SkinDialogsTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(BrowserPaths, AcceptsOnlyExistingOrCreatableFoldersOnFixedDrives) {
  const PathCase& c = GetParam();
  CBrowseFolderWnd browser;
  ASSERT_TRUE(browser.Setup(nullptr, "BROWSE_DIRECTORY"));
  // The message-box answer is scripted only for cases that expect the create-folder question.
  if (c.answer) platform::testing::ScriptAnswer("MessageBox", c.answer);
  bool stayedOpen = false;
  EXPECT_EQ(RunBrowser(browser, c.typed, stayedOpen), c.result);
  EXPECT_EQ(stayedOpen, c.stayedOpen);
  // The path is checked only when the folder was accepted.
  if (c.result == 1) {
    EXPECT_STREQ(browser.GetPath(), c.path);
  }
  // An empty `created` skips the check, since only its first character is tested.
  if (*c.created) {
    EXPECT_TRUE(std::filesystem::is_directory(setuptest::HostPath(*m_fixture.m_machine, c.created)));
  }
}

// Each case's `name` becomes its test name. A bare drive is widened to its root, surrounding
// spaces and quotes are stripped, a new folder is made only after Yes, and a drive that is not
// fixed is refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, BrowserPaths,
    ::testing::Values(PathCase{"BareDriveIsItsRoot", "C:", 0, 1, "C:\\", false, ""},
                      PathCase{"ExistingFolderQuoted", " \"C:\\Media\\data\" ", 0, 1, "C:\\Media\\data", false, ""},
                      PathCase{"NewFolderAfterYes", "C:\\Velmora\\ZX", IDYES, 1, "C:\\Velmora\\ZX", false, "C:\\Velmora\\ZX"},
                      PathCase{"NewFolderRefused", "C:\\Velmora\\No", IDNO, -1, "", true, ""},
                      PathCase{"NotAFixedDrive", "Q:\\Folder", 0, -1, "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkinDialogsTest, TheBrowserTellsWhyItRefusesALongPath) {
  CBrowseFolderWnd browser;
  browser.Setup(nullptr, "BROWSE_DIRECTORY");
  bool stayedOpen = false;
  // The path is 3 + 160 = 163 characters long, which the browser refuses.
  std::string longPath = "C:\\" + std::string(160, 'b');
  EXPECT_EQ(RunBrowser(browser, longPath, stayedOpen), -1);
  auto calls = platform::testing::UiCalls();
  bool told = false;
  // The recorded UI calls are searched for a message box explaining the refusal.
  for (auto& call : calls)
    told = told || (call.kind == "MessageBox" && platform::Utf16ToUtf8(call.text).find("is too long") != std::string::npos);
  EXPECT_TRUE(told);
}

// The pictures of the wizard's windows in one language.
void Pictures(WizardFixture& fixture, const std::string& language) {
  CMsgBoxDlg box;
  CString text;
  GetStringProfile().GetString("MESSAGES", "BROWSE_NOT_FOUND", text);
  box.SetMessage(text.c_str(), nullptr, MB_YESNO | MB_ICONQUESTION);
  BoxRun seen;
  RunBox(box, seen, IDC_MSGBOX_FIRST, {}, "wizard_msgbox_" + language + ".png");
  CBrowseFolderWnd browser;
  browser.Setup(nullptr, "BROWSE_DIRECTORY");
  bool stayedOpen = false;
  RunBrowser(browser, "C:\\Media", stayedOpen, "wizard_browse_" + language + ".png");
  CSkinHost page;
  ASSERT_TRUE(page.Open("SKIN_TEST_PAGE"));
  CItem& items = *GetItemList();
  items.Init("");
  for (int i = 0; i < items.GetCount() && i < 3; ++i) items.GetItem(i).m_bSelected = true;
  // Makes the result list read the item selections just set.
  page.m_Skin.m_pResultList->m_Records[0]->m_pControl->SendMessage(WM_USER_REFRESH_LIST);
  CMyProgressCtrl bar;
  bar.Create(WS_CHILD | WS_VISIBLE, RECT{180, 440, 380, 460}, &page, 9);
  bar.SetRange32(0, 100);
  bar.SetPos(37);
  EXPECT_TRUE(platform::testing::SnapshotWindow(page.m_hWnd, WizardFixture::Picture("wizard_controls_" + language + ".png")));
  (void)fixture;
}

TEST_F(SkinDialogsTest, PicturesInEnglish) {
  // The low ten bits of a language id are its primary language, and 0x09 is English.
  EXPECT_EQ(GetLangInfo().m_wLangID & 0x3FF, 0x09);
  Pictures(m_fixture, "en");
}

TEST(SkinDialogsGerman, PicturesInGerman) {
  // The German machine makes the run use German strings, shown by "Ja" for the Yes button.
  WizardFixture fixture(Machine(5, 1, false, 0x0407));
  CString yes;
  ASSERT_TRUE(GetStringProfile().GetString("MESSAGES", "BUTTON.YES", yes));
  EXPECT_EQ(yes, "Ja");
  Pictures(fixture, "de");
}

}  // namespace
