// HtmlHelpW and WinHelpW: the pop-up topic of a control, the record of each call and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Each test gets its own machine, an empty UI record, two empty help files and a visible dialog
// holding a button with id 1002. That id is the one the topic lists look up.
class HtmlHelpTest : public ::testing::Test {
 protected:
  // machine_ is a member, so it is built before SetUp runs. ResetUiScript comes first so that
  // UiCalls holds only the calls of the test body.
  void SetUp() override {
    platform::testing::ResetUiScript();
    CreateDirectoryW(u"C:\\Help", nullptr);
    // The help files only need to exist; nothing is written to them.
    HANDLE f = CreateFileW(u"C:\\Help\\qxhelpEN.chm", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    f = CreateFileW(u"C:\\Help\\qxsvc.hlp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    dialog_ = CreateWindowExW(0, u"Static", u"Page", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
    control_ = CreateWindowExW(0, u"Button", u"Two-sided", WS_CHILD | WS_VISIBLE, 10, 10, 120, 24, dialog_,
                               reinterpret_cast<HMENU>(1002), nullptr, nullptr);
  }
  // HH_CLOSE_ALL and HELP_QUIT close any pop-up a test left open before the dialog that owns the
  // control is destroyed.
  void TearDown() override {
    HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
    WinHelpW(nullptr, nullptr, HELP_QUIT, 0);
    DestroyWindow(dialog_);
  }
  // Reads at most 255 characters plus the terminator. A pop-up's text is the help file's name, a
  // newline, then the topic line.
  std::u16string Text(HWND w) {
    WCHAR text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
  }

  platform::testing::TempMachine machine_;
  HWND dialog_ = nullptr;
  HWND control_ = nullptr;
};

TEST_F(HtmlHelpTest, PopupShowsTheTopicOfTheControl) {
  // The list is read as control id and topic id pairs up to the first 0, 0 pair. The 1003 pair
  // after it is never read, so detail holds only two pairs.
  const DWORD ids[] = {1001, 5001, 1002, 5002, 0, 0, 1003, 5003};
  HWND popup = HtmlHelpW(control_, u"C:\\Help\\qxhelpEN.chm::/qxhelp.txt", HH_TP_HELP_WM_HELP,
                         reinterpret_cast<DWORD_PTR>(ids));
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(popup));
  // The pop-up shows the file name without its folder and without the "::/qxhelp.txt" part, then
  // the topic paired with the control's own id, 1002.
  EXPECT_EQ(Text(popup), u"qxhelpEN.chm\nHelp topic 5002 for control 1002");
  // SnapshotWindow returns false when the picture can't be taken or written under PictureFolder,
  // which stops the test here.
  ASSERT_TRUE(platform::testing::SnapshotWindow(popup, platform::testing::PictureFolder() + "/html_help_popup.png"));

  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "HtmlHelp");
  EXPECT_EQ(calls[0].owner, control_);
  EXPECT_EQ(calls[0].flags, UINT(HH_TP_HELP_WM_HELP));
  // title is the help file's full path, cut at "::". text is the argument exactly as given.
  EXPECT_EQ(calls[0].title, u"C:\\Help\\qxhelpEN.chm");
  EXPECT_EQ(calls[0].text, u"C:\\Help\\qxhelpEN.chm::/qxhelp.txt");
  EXPECT_EQ(calls[0].detail, u"1001=5001;1002=5002") << "read up to the 0, 0 pair";
  EXPECT_EQ(calls[0].error, 0u);

  // One pop-up at a time: the next replaces it; a control without a pair gets the platform's text.
  const DWORD other[] = {1001, 5001, 0, 0};
  HWND second = HtmlHelpW(control_, u"C:\\Help\\qxhelpEN.chm", HH_TP_HELP_CONTEXTMENU,
                          reinterpret_cast<DWORD_PTR>(other));
  ASSERT_NE(second, nullptr);
  // The first pop-up window is destroyed, not just hidden, when the second one opens.
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(Text(second), u"qxhelpEN.chm\nNo help topic is associated with this item.");
  // HH_CLOSE_ALL returns null even when it closes a pop-up, and it is recorded like any other
  // call.
  EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(platform::testing::UiCalls().back().flags, UINT(HH_CLOSE_ALL));
}

// Each refusal returns null yet still leaves one record, and that record carries the error code.
TEST_F(HtmlHelpTest, MissingHelpFileShowsNothing) {
  const DWORD ids[] = {1002, 5002, 0, 0};
  EXPECT_EQ(HtmlHelpW(control_, u"C:\\Help\\gone.chm::/qxhelp.txt", HH_TP_HELP_WM_HELP,
                      reinterpret_cast<DWORD_PTR>(ids)),
            nullptr);
  // A null id list with HH_TP_HELP_WM_HELP is an invalid parameter. HH_DISPLAY_TOPIC is a command
  // that is not handled at all.
  EXPECT_EQ(HtmlHelpW(control_, u"C:\\Help\\qxhelpEN.chm", HH_TP_HELP_WM_HELP, 0), nullptr) << "no id list";
  EXPECT_EQ(HtmlHelpW(control_, u"C:\\Help\\qxhelpEN.chm", HH_DISPLAY_TOPIC, 0), nullptr) << "not provided";
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].error, DWORD(ERROR_FILE_NOT_FOUND));
  // The pair list is read and recorded even when the help file is missing.
  EXPECT_EQ(calls[0].detail, u"1002=5002");
  EXPECT_EQ(calls[1].error, DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(calls[2].error, DWORD(ERROR_NOT_SUPPORTED));
}

TEST_F(HtmlHelpTest, WinHelpShowsTopicsAndRefusesBadLists) {
  // The control's pair, then a list that does not name it, then a topic by number, then quit.
  const DWORD ids[] = {1001, 6001, 1002, 6002, 0, 0};
  // WinHelpW returns a BOOL, not a window, so the pop-up is found by its window class.
  ASSERT_TRUE(WinHelpW(control_, u"C:\\Help\\qxsvc.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids)));
  HWND popup = FindWindowW(u"QxHelpPopup", nullptr);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Text(popup), u"qxsvc.hlp\nHelp topic 6002 for control 1002");
  ASSERT_TRUE(platform::testing::SnapshotWindow(popup, platform::testing::PictureFolder() + "/win_help_popup.png"));
  const DWORD others[] = {1001, 6001, 0, 0};
  // The text after ">" names a help window. It stays in the recorded text but not in the title,
  // and the pop-up still shows only qxsvc.hlp.
  ASSERT_TRUE(WinHelpW(control_, u"C:\\Help\\qxsvc.hlp>popup", HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(others)));
  EXPECT_FALSE(IsWindow(popup)) << "one pop-up at a time";
  popup = FindWindowW(u"QxHelpPopup", nullptr);
  EXPECT_EQ(Text(popup), u"qxsvc.hlp\nNo help topic is associated with this item.");
  // HELP_CONTEXT takes the topic number itself as data. The pop-up has no control part, and detail
  // is that number.
  ASSERT_TRUE(WinHelpW(dialog_, u"C:\\Help\\qxsvc.hlp", HELP_CONTEXT, 15147));
  EXPECT_EQ(Text(FindWindowW(u"QxHelpPopup", nullptr)), u"qxsvc.hlp\nHelp topic 15147");
  // HELP_QUIT returns TRUE and leaves no pop-up of this class.
  ASSERT_TRUE(WinHelpW(dialog_, u"C:\\Help\\qxsvc.hlp", HELP_QUIT, 0));
  EXPECT_EQ(FindWindowW(u"QxHelpPopup", nullptr), nullptr);

  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, "WinHelp");
  EXPECT_EQ(calls[0].owner, control_);
  EXPECT_EQ(calls[0].flags, UINT(HELP_WM_HELP));
  EXPECT_EQ(calls[0].title, u"C:\\Help\\qxsvc.hlp");
  EXPECT_EQ(calls[0].detail, u"1001=6001;1002=6002");
  EXPECT_EQ(calls[1].title, u"C:\\Help\\qxsvc.hlp") << "the window name is not part of the file";
  EXPECT_EQ(calls[1].text, u"C:\\Help\\qxsvc.hlp>popup");
  EXPECT_EQ(calls[2].detail, u"15147");
  EXPECT_EQ(calls[3].flags, UINT(HELP_QUIT));
  // Every call in the record, HELP_QUIT included, has error 0.
  for (const auto& call : calls) EXPECT_EQ(call.error, 0u);
}

TEST_F(HtmlHelpTest, WinHelpRefusals) {
  // A list without its closing pair: 4096 pairs are read, none of them 0, 0.
  std::vector<DWORD> open(2 * 4096 + 2, 7);
  const DWORD ids[] = {1002, 6002, 0, 0};
  struct Case {
    const char* what;
    LPCWSTR file;
    UINT command;
    ULONG_PTR data;
    DWORD error;
  } cases[] = {
      {"no closing pair", u"C:\\Help\\qxsvc.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(open.data()),
       ERROR_INVALID_PARAMETER},
      {"no list", u"C:\\Help\\qxsvc.hlp", HELP_CONTEXTMENU, 0, ERROR_INVALID_PARAMETER},
      {"null file", nullptr, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids), ERROR_INVALID_PARAMETER},
      {"null file, topic", nullptr, HELP_CONTEXT, 5, ERROR_INVALID_PARAMETER},
      {"missing file", u"C:\\Help\\gone.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids), ERROR_FILE_NOT_FOUND},
      {"other command", u"C:\\Help\\qxsvc.hlp", 0x0003u, 0, ERROR_NOT_SUPPORTED},
  };
  // Each case starts from an empty record and a last error of 0, so the error checked can only
  // come from that one call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::ResetUiScript();
    SetLastError(0);
    EXPECT_FALSE(WinHelpW(control_, c.file, c.command, c.data));
    EXPECT_EQ(GetLastError(), c.error);
    // No refusal leaves a pop-up open.
    EXPECT_EQ(FindWindowW(u"QxHelpPopup", nullptr), nullptr);
    auto calls = platform::testing::UiCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].error, c.error);
  }
  // The script answers for the help engine: 0 is one that could not start.
  platform::testing::ResetUiScript();
  // A scripted answer of 0 makes the next WinHelp call fail even with a good file and list. The
  // next call with the same arguments succeeds again.
  platform::testing::ScriptAnswer("WinHelp", 0);
  EXPECT_FALSE(WinHelpW(control_, u"C:\\Help\\qxsvc.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids)));
  EXPECT_EQ(FindWindowW(u"QxHelpPopup", nullptr), nullptr);
  EXPECT_TRUE(WinHelpW(control_, u"C:\\Help\\qxsvc.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids)))
      << "the answer is used once";
}

}  // namespace

// wininet.dll's connection check answers from the machine profile and is recorded.
TEST(InternetAttemptConnectTest, AnswersFromTheProfile) {
  // This test is outside the fixture, so it builds its own machine and clears the record itself.
  platform::testing::TempMachine machine;
  platform::testing::ResetUiScript();
  // A fresh profile answers connected. Setting internetConnected to false through SetProfile
  // changes the very next answer.
  EXPECT_EQ(InternetAttemptConnect(0), DWORD(ERROR_SUCCESS));
  auto profile = platform::CurrentMachine()->Profile();
  profile.internetConnected = false;
  platform::CurrentMachine()->SetProfile(profile);
  EXPECT_EQ(InternetAttemptConnect(0), DWORD(ERROR_INTERNET_DISCONNECTED));
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "InternetAttemptConnect");
  EXPECT_EQ(calls[0].error, DWORD(ERROR_SUCCESS));
  EXPECT_EQ(calls[1].error, DWORD(ERROR_INTERNET_DISCONNECTED));
  // The profile keeps the setting through its stored text.
  EXPECT_FALSE(platform::Machine::Open(platform::CurrentMachine()->Root())->Profile().internetConnected);
}
