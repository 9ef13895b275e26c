// Tests of the skinned controls as a person meets them: transparent bitmaps (through MaskBlt and
// through its emulation), buttons and links that size themselves, hover and leave with
// descriptions, posting on release and on Enter, the look of a link on an unsupported system,
// labels, text boxes, the language box and the progress bar's pixels.
#include <gtest/gtest.h>

#include "AfxGdi.h"
#include "CInstallEnv.h"
#include "CMyButton.h"
#include "CMyEdit.h"
#include "CMyLangCombo.h"
#include "CMyLink.h"
#include "CMyProgressCtrl.h"
#include "SkinBitmaps.h"
#include "WizardTestIds.h"
#include "WizardTestSupport.h"
#include "platform/testing/WindowTesting.h"

using namespace wizardtest;
using platform::testing::AdvanceTestClock;
using platform::testing::Click;
using platform::testing::MoveMouse;

namespace {

// A memory picture to draw on, filled with one colour.
struct Canvas {
  Canvas(int w, int h, COLORREF fill) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

class SkinControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::testing::UseTestClock(); }
  void TearDown() override { platform::testing::UseRealClock(); }
  CMyButton& Button(CSkinHost& host, size_t n) {
    return *static_cast<CMyButton*>(host.m_Skin.m_pButtonList->m_Records[n]->m_pControl.get());
  }
  CMyLink& Link(CSkinHost& host, size_t n) {
    return *static_cast<CMyLink*>(host.m_Skin.m_pLinkList->m_Records[n]->m_pControl.get());
  }
  WizardFixture m_fixture;
};

TEST_F(SkinControlsTest, ATransparentBitmapKeepsTheTargetUnderItsKeyColourOnBothPaths) {
  CBitmap logo;
  HMODULE skin = GetExtDll().m_hResource;
  ASSERT_TRUE(skin);
  ASSERT_TRUE(LoadSkinBitmap(logo, "SKIN_LOGO", skin));
  EXPECT_FALSE(LoadSkinBitmap(logo, "SKIN_LOGO", nullptr));  // only the resource library has it
  EXPECT_TRUE(LoadSkinBitmap(logo, "CHECK_BMP", skin));       // setup's own, not in the library
  ASSERT_TRUE(LoadSkinBitmap(logo, "SKIN_LOGO", skin));
  Canvas masked(140, 50, RGB(0, 200, 0)), emulated(140, 50, RGB(0, 200, 0));
  RECT at{10, 5, 130, 45};
  ASSERT_TRUE(DrawTransparentBitmap(logo.m_hObject, masked.dc, at, RGB(255, 0, 255), true));
  ASSERT_TRUE(DrawTransparentBitmap(logo.m_hObject, emulated.dc, at, RGB(255, 0, 255), false));
  EXPECT_EQ(GetPixel(masked.dc, 10 + 0, 5 + 0), RGB(0, 200, 0));      // key colour: target stays
  EXPECT_EQ(GetPixel(masked.dc, 10 + 20, 5 + 20), RGB(240, 160, 40));  // the logo's round part
  EXPECT_EQ(GetPixel(masked.dc, 10 + 80, 5 + 20), RGB(20, 40, 90));
  EXPECT_EQ(GetPixel(masked.dc, 5, 5), RGB(0, 200, 0));                // outside the rectangle
  for (int y = 0; y < 50; y += 3)
    for (int x = 0; x < 140; x += 3) ASSERT_EQ(GetPixel(masked.dc, x, y), GetPixel(emulated.dc, x, y)) << x << "," << y;
  EXPECT_FALSE(DrawTransparentBitmap("NO_SUCH_BITMAP", masked.dc, at, 0, skin));
}

TEST_F(SkinControlsTest, ButtonsAndLinksWithoutSizeFitTheirText) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  CMyButton& fixed = Button(host, 0);
  RECT r;
  fixed.GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 90);  // SIZE given
  CMyButton& two = Button(host, 1);
  two.SetInfo(&host, "Two\nlonger line", nullptr, 400, 430);
  two.AutoSize();
  SIZE one{0, 0}, longer{0, 0};
  {
    CClientDC dc(&two);
    GetTextExtentPoint32W(dc, u"Two", 3, &one);
    GetTextExtentPoint32W(dc, u"longer line", 11, &longer);
  }
  two.GetClientRect(&r);
  EXPECT_EQ(r.right, longer.cx + 10);
  EXPECT_EQ(r.bottom, one.cy + longer.cy);
  // The link with a state bitmap: text, then the 12-pixel bullet and 10 pixels.
  CMyLink& link = Link(host, 0);
  link.GetClientRect(&r);
  SIZE text = link.MeasureText(link.m_cstrText.c_str(), nullptr);
  EXPECT_EQ(r.right, text.cx + 12 + 10);
  EXPECT_EQ(r.bottom, std::max<LONG>(text.cy, 12));
  EXPECT_EQ(link.m_cstrOnBitmap, "SKIN_BULLET_ON");
  EXPECT_EQ(link.m_cstrClickedBitmap, "SKIN_BULLET_OFF");  // no CLICKED_BITMAP: the off picture
}

TEST_F(SkinControlsTest, AButtonPostsOnReleaseOnlyAfterTheHoverAndOnEnter) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  CMyButton& next = Button(host, 0);
  MoveMouse(next.m_hWnd, 5, 5);
  Click(next.m_hWnd, 5, 5);  // within the hover time of entering it
  AfxPumpWaitingMessages();
  EXPECT_TRUE(m_fixture.PostedCommands().empty());
  AdvanceTestClock(1);
  AfxPumpWaitingMessages();
  EXPECT_TRUE(next.m_bHover);
  Click(next.m_hWnd, 5, 5);
  EXPECT_EQ(m_fixture.PostedCommands(), std::vector<std::string>{"CT_SET_INST_TYPE NEXT_CLICKED"});
  next.SetFocus();
  platform::testing::PressKey(VK_RETURN);
  AfxPumpWaitingMessages();
  EXPECT_EQ(m_fixture.PostedCommands(), std::vector<std::string>{"CT_SET_INST_TYPE NEXT_CLICKED"});
  // A page's own button has no object: nothing is posted.
  CMyButton plain;
  ASSERT_TRUE(plain.Create("Plain", WS_CHILD | WS_VISIBLE, RECT{10, 10, 80, 30}, &host, 5));
  plain.SetFocus();
  platform::testing::PressKey(VK_RETURN);
  AfxPumpWaitingMessages();
  EXPECT_TRUE(m_fixture.PostedCommands().empty());
}

TEST_F(SkinControlsTest, ALinkDescribesItselfWhileHoveredAndPostsWhenClicked) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  CMyLink& link = Link(host, 0);
  MoveMouse(link.m_hWnd, 2, 2);
  AdvanceTestClock(1);
  AfxPumpWaitingMessages();
  EXPECT_TRUE(link.m_bHover);
  EXPECT_EQ(::GetFocus(), link.m_hWnd);
  MoveMouse(host.m_hWnd, 2, 2);  // away from it
  AfxPumpWaitingMessages();
  EXPECT_FALSE(link.m_bHover);
  EXPECT_EQ(host.m_Descriptions, (std::vector<std::string>{"Installs the drivers and the toolbox.", ""}));
  Click(link.m_hWnd, 2, 2);
  link.SetFocus();
  platform::testing::PressKey(VK_RETURN);
  AfxPumpWaitingMessages();
  EXPECT_EQ(m_fixture.PostedCommands(),
            (std::vector<std::string>{"CT_SET_INST_TYPE LINK_CLICKED", "CT_SET_INST_TYPE LINK_CLICKED"}));
}

TEST_F(SkinControlsTest, ALinkForAnUnsupportedSystemLooksDisabledButStillPosts) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));  // the machine is XP, which the link names
  CMyLink& manual = Link(host, 1);
  EXPECT_TRUE(manual.m_bDisabledLook);
  EXPECT_EQ(manual.m_crColors[1], RGB(0, 0, 0));  // colour keys given without COLOR: black
  MoveMouse(manual.m_hWnd, 2, 2);
  AdvanceTestClock(5);
  AfxPumpWaitingMessages();
  EXPECT_FALSE(manual.m_bHover);  // no hover tracking
  EXPECT_EQ(::SendMessageW(manual.m_hWnd, WM_SETCURSOR, WPARAM(manual.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            0);  // no hand
  // Its text is drawn in the disabled colour.
  host.UpdateWindow();
  RECT r;
  manual.GetClientRect(&r);
  int grey = 0;
  {
    CClientDC dc(&manual);
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) grey += GetPixel(dc, x, y) == RGB(160, 160, 160);
  }
  EXPECT_GT(grey, 10);
  Click(manual.m_hWnd, 2, 2);
  EXPECT_EQ(m_fixture.PostedCommands(), std::vector<std::string>{"CT_SET_INST_TYPE MANUAL_CLICKED"});
  // The other link has the hand cursor.
  CMyLink& install = Link(host, 0);
  EXPECT_NE(install.m_hCursor, nullptr);
}

TEST_F(SkinControlsTest, TheProgressBarAt37PercentAndWithAnEmptyRange) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_COMMON_ONLY"));
  CMyProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 210, 30}, &host, 7));
  bar.SetRange32(0, 100);
  bar.SetPos(37);
  host.UpdateWindow();
  bar.Invalidate();
  bar.UpdateWindow();
  EXPECT_EQ(bar.GetPercent(), 37);
  {
    CClientDC dc(&bar);
    EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_HIGHLIGHT));  // done part
    EXPECT_EQ(GetPixel(dc, 73, 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 74, 2), GetSysColor(COLOR_WINDOW));     // 37 % of 200 = 74
    EXPECT_EQ(GetPixel(dc, 198, 17), GetSysColor(COLOR_WINDOW));
    // The percentage is drawn across the boundary: highlight-coloured pixels right of it.
    int textOverRest = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 75; x < 200; ++x) textOverRest += GetPixel(dc, x, y) != GetSysColor(COLOR_WINDOW);
    EXPECT_GT(textOverRest, 10);
  }
  platform::testing::SnapshotWindow(bar.m_hWnd, WizardFixture::Picture("wizard_progress_37.png"));
  bar.SetRange32(5, 5);  // equal ends: nothing done, and no division by zero
  bar.Invalidate();
  bar.UpdateWindow();
  EXPECT_EQ(bar.GetPercent(), 0);
  CClientDC dc(&bar);
  EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_WINDOW));
}

TEST_F(SkinControlsTest, TheLanguageBoxSelectsTheRunsLanguageAndPostsEachChoiceOnce) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  auto& box = *static_cast<CMyLangCombo*>(host.m_Skin.m_pLangList->m_Records[0]->m_pControl.get());
  ASSERT_EQ(box.GetCount(), 2);
  EXPECT_EQ(box.GetLBText(0), "English");
  EXPECT_EQ(box.GetCurSel(), 0);
  EXPECT_STREQ(box.m_szCodes[1], "0x0007");
  // The space key in the open list chooses and posts; the end of that same choice does not post again.
  box.SetFocus();
  box.ShowDropDown(TRUE);
  box.SetCurSel(1);
  platform::testing::PressKey(VK_SPACE, box.m_hWnd);
  AfxPumpWaitingMessages();
  host.SendMessage(WM_COMMAND, MAKEWPARAM(box.GetDlgCtrlID(), CBN_SELENDOK), reinterpret_cast<LPARAM>(box.m_hWnd));
  EXPECT_EQ(m_fixture.PostedCommands(), std::vector<std::string>{"CT_CHANGE_LANG 0x0007"});
  // A later choice with the mouse posts again.
  box.SetCurSel(0);
  host.SendMessage(WM_COMMAND, MAKEWPARAM(box.GetDlgCtrlID(), CBN_SELENDOK), reinterpret_cast<LPARAM>(box.m_hWnd));
  EXPECT_EQ(m_fixture.PostedCommands(), std::vector<std::string>{"CT_CHANGE_LANG 0x0409"});
}

// The names come from the string file of the run's language; the run's language is selected.
TEST(SkinControlsGerman, TheLanguageBoxNamesItsEntriesFromTheGermanStringFile) {
  WizardFixture fixture(Machine(5, 1, false, 0x0407));
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  auto& box = *static_cast<CMyLangCombo*>(host.m_Skin.m_pLangList->m_Records[0]->m_pControl.get());
  ASSERT_EQ(box.GetCount(), 2);
  EXPECT_EQ(box.GetLBText(0), "Englisch");
  EXPECT_EQ(box.GetLBText(1), "Deutsch");
  EXPECT_EQ(box.GetCurSel(), 1);
}

TEST_F(SkinControlsTest, TheTextBoxShowsItsFileAndIsLeftOutWithoutOne) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  CWnd* edit = host.m_Skin.m_pEditList->m_Records[0]->m_pControl.get();
  ASSERT_TRUE(edit && edit->IsWindow());
  EXPECT_EQ(edit->GetWindowText().substr(0, 17), "LICENCE AGREEMENT");
  EXPECT_TRUE(edit->GetExStyle() & WS_EX_CLIENTEDGE);
  CMyEdit missing;
  missing.m_cstrTextFile = "data\\nothere.txt";
  EXPECT_FALSE(missing.Create(0x54200844, RECT{0, 0, 50, 50}, &host, 0xFFFF));
  EXPECT_EQ(missing.m_hWnd, nullptr);
}

}  // namespace
