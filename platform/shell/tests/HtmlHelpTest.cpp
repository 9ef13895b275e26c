// HtmlHelpW: the pop-up topic of a control, the record of each call and the missing help file.
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

class HtmlHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::ResetUiScript();
    CreateDirectoryW(u"C:\\Help", nullptr);
    HANDLE f = CreateFileW(u"C:\\Help\\qxhelpEN.chm", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    dialog_ = CreateWindowExW(0, u"Static", u"Page", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
    control_ = CreateWindowExW(0, u"Button", u"Two-sided", WS_CHILD | WS_VISIBLE, 10, 10, 120, 24, dialog_,
                               reinterpret_cast<HMENU>(1002), nullptr, nullptr);
  }
  void TearDown() override {
    HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
    DestroyWindow(dialog_);
  }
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
  const DWORD ids[] = {1001, 5001, 1002, 5002, 0, 0, 1003, 5003};
  HWND popup = HtmlHelpW(control_, u"C:\\Help\\qxhelpEN.chm::/qxhelp.txt", HH_TP_HELP_WM_HELP,
                         reinterpret_cast<DWORD_PTR>(ids));
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_EQ(Text(popup), u"qxhelpEN.chm\nHelp topic 5002 for control 1002");
  ASSERT_TRUE(platform::testing::SnapshotWindow(popup, platform::testing::PictureFolder() + "/html_help_popup.png"));

  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "HtmlHelp");
  EXPECT_EQ(calls[0].owner, control_);
  EXPECT_EQ(calls[0].flags, UINT(HH_TP_HELP_WM_HELP));
  EXPECT_EQ(calls[0].title, u"C:\\Help\\qxhelpEN.chm");
  EXPECT_EQ(calls[0].text, u"C:\\Help\\qxhelpEN.chm::/qxhelp.txt");
  EXPECT_EQ(calls[0].detail, u"1001=5001;1002=5002") << "read up to the 0, 0 pair";
  EXPECT_EQ(calls[0].error, 0u);

  // One pop-up at a time: the next replaces it; a control without a pair gets the platform's text.
  const DWORD other[] = {1001, 5001, 0, 0};
  HWND second = HtmlHelpW(control_, u"C:\\Help\\qxhelpEN.chm", HH_TP_HELP_CONTEXTMENU,
                          reinterpret_cast<DWORD_PTR>(other));
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(Text(second), u"qxhelpEN.chm\nNo help topic is associated with this item.");
  EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(platform::testing::UiCalls().back().flags, UINT(HH_CLOSE_ALL));
}

TEST_F(HtmlHelpTest, MissingHelpFileShowsNothing) {
  const DWORD ids[] = {1002, 5002, 0, 0};
  EXPECT_EQ(HtmlHelpW(control_, u"C:\\Help\\gone.chm::/qxhelp.txt", HH_TP_HELP_WM_HELP,
                      reinterpret_cast<DWORD_PTR>(ids)),
            nullptr);
  EXPECT_EQ(HtmlHelpW(control_, u"C:\\Help\\qxhelpEN.chm", HH_TP_HELP_WM_HELP, 0), nullptr) << "no id list";
  EXPECT_EQ(HtmlHelpW(control_, u"C:\\Help\\qxhelpEN.chm", HH_DISPLAY_TOPIC, 0), nullptr) << "not provided";
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].error, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(calls[0].detail, u"1002=5002");
  EXPECT_EQ(calls[1].error, DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(calls[2].error, DWORD(ERROR_NOT_SUPPORTED));
}

}  // namespace
