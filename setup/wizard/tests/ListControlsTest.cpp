// Tests of the list controls: check and radio modes with fixed and unavailable rows, clicks found
// through the message position, sorting by a column header, the result list box of the selected
// items and the install page's result list.
#include <gtest/gtest.h>

#include "CMyListCtrl.h"
#include "CMyPrinterListBox.h"
#include "CMyResultList.h"
#include "WizardTestIds.h"
#include "WizardTestSupport.h"
#include "platform/testing/WindowTesting.h"

using namespace wizardtest;

namespace {

// A CSkinHost dialog holding one CMyListCtrl subclassed onto IDC_TEST_LIST; the tests read the
// host's m_Descriptions to learn which rows reported a description to it.
class ListHost : public CSkinHost {
 public:
  // The window is created and shown before subclassing, because the clicks and mouse moves below
  // go through real messages to a visible control; any failed step returns false so the caller's
  // ASSERT stops before an unattached list is used.
  bool OpenList(bool checkMode) {
    if (!CDialog::Create(IDD_LIST_HOST)) return false;
    ShowWindow(SW_SHOW);
    if (!list.SubclassDlgItem(IDC_TEST_LIST, this)) return false;
    list.InsertColumn(0, "Name", 0, 150);
    list.InsertColumn(1, "Kind", 0, 100);
    list.InsertColumn(2, "Size", 0, 80);
    list.Init(this, 4, checkMode, true, true);
    // The last AddRow argument gives the starting wState that States later reads back: 0, 1, 2 and
    // 3 in row order. The names mix letter case ("alpha") so the sort test can show an order that
    // depends on case.
    list.AddRow(10, "Charlie", "printer", "3", 0);
    list.AddRow(11, "alpha", "scanner", "1", 1);
    list.AddRow(12, "Bravo", "core", "2", 2);
    list.AddRow(13, "Delta", "fax", "4", 3);
    // Descriptions are built from the names ("about Charlie"), so each recorded description shows
    // which row produced it.
    for (int i = 0; i < 4; ++i) list.SetRowDescription(i, ("about " + list.GetRow(i)->cstrName).c_str());
    return true;
  }
  // Clicks the middle of a row as a person does.
  void ClickRow(int row) {
    // x = 60 lies inside the 150-pixel Name column, and y is the middle of the row's bounds, so
    // the control finds the row from the click's own position.
    RECT r;
    list.GetItemRect(row, &r, LVIR_BOUNDS);
    platform::testing::Click(list.m_hWnd, 60, (r.top + r.bottom) / 2);
  }
  // Reads rows 0 to 3 by index, so one EXPECT can compare all four states at once.
  std::vector<WORD> States() {
    std::vector<WORD> out;
    for (int i = 0; i < 4; ++i) out.push_back(list.GetRow(i)->wState);
    return out;
  }
  CMyListCtrl list;
};

// The test clock makes the tooltip delay depend only on AdvanceTestClock; TearDown puts the real
// clock back so later suites are unaffected.
class ListControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::testing::UseTestClock(); }
  void TearDown() override { platform::testing::UseRealClock(); }
  WizardFixture m_fixture;
};

// The clicks turn row 0 from 0 to 1 and row 1 from 1 to 0, while rows 2 and 3 keep their states.
// All four clicks still add a description, in click order. CheckAll(true) changes only the rows
// that can be toggled. Index 4 lies past the fourth row, so SetRowTooltip fails and GetRow gives
// null.
TEST_F(ListControlsTest, CheckModeTogglesRowsButNeverFixedOnesWhichStillDescribeThemselves) {
  ListHost host;
  ASSERT_TRUE(host.OpenList(true));
  EXPECT_TRUE(host.list.m_bImageLoaded);
  host.ClickRow(0);
  host.ClickRow(1);
  host.ClickRow(2);  // checked and fixed
  host.ClickRow(3);  // unavailable
  EXPECT_EQ(host.States(), (std::vector<WORD>{1, 0, 2, 3}));
  EXPECT_EQ(host.m_Descriptions,
            (std::vector<std::string>{"about Charlie", "about alpha", "about Bravo", "about Delta"}));
  host.list.CheckAll(true);
  EXPECT_EQ(host.States(), (std::vector<WORD>{1, 1, 2, 3}));
  EXPECT_EQ(host.list.GetCheckedRow(), 1);
  EXPECT_FALSE(host.list.SetRowTooltip(4, "beyond"));
  EXPECT_EQ(host.list.GetRow(4), nullptr);
}

TEST_F(ListControlsTest, ARowsToolTipShowsOverItsLabelAndDescribesTheRow) {
  ListHost host;
  ASSERT_TRUE(host.OpenList(true));
  host.list.SetRowTooltip(1, "Recommended");
  host.list.SetRowTooltip(3, "Not for this system");
  // Points 4 pixels inside the label, then advances the test clock 1000 ms so the tip's delay has
  // passed, then pumps messages so the tip is shown before it is read.
  auto hover = [&](int row) {
    RECT r;
    host.list.GetItemRect(row, &r, LVIR_LABEL);
    platform::testing::MoveMouse(host.list.m_hWnd, r.left + 4, (r.top + r.bottom) / 2);
    platform::testing::AdvanceTestClock(1000);
    AfxPumpWaitingMessages();
  };
  // Returns "<hidden>" when the tip window is not visible, so a missing tip fails with a readable
  // value. Otherwise it asks for the text of tool m_nToolId through an 80-character buffer.
  auto shownText = [&]() -> std::u16string {
    if (!IsWindowVisible(host.list.m_ToolTip.m_hWnd)) return u"<hidden>";
    WCHAR text[80] = {};
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = host.list.m_hWnd;
    ti.uId = host.list.m_nToolId;
    ti.lpszText = text;
    host.list.m_ToolTip.SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    return reinterpret_cast<const char16_t*>(text);
  };
  hover(1);
  EXPECT_EQ(host.list.m_nToolId, 1001u);
  EXPECT_EQ(shownText(), u"Recommended");
  hover(3);
  EXPECT_EQ(host.list.m_nToolId, 3001u);
  EXPECT_EQ(shownText(), u"Not for this system");
  // Showing the tip told the page about the row under the mouse.
  ASSERT_FALSE(host.m_Descriptions.empty());
  EXPECT_EQ(host.m_Descriptions.front(), "about alpha");
  EXPECT_EQ(host.m_Descriptions.back(), "about Delta");
  // Below the last row there is no label and no tool.
  RECT last;
  host.list.GetItemRect(3, &last, LVIR_LABEL);
  platform::testing::MoveMouse(host.list.m_hWnd, last.left + 4, last.bottom + 30);
  EXPECT_EQ(host.list.m_nToolId, 0u);
}

// In radio mode the click makes row 0 the checked row. VK_DOWN only moves the selection; the
// states change once Invalidate and UpdateWindow force the paint that copies the selection into
// wState.
TEST_F(ListControlsTest, RadioModeFollowsTheSelectionAtTheNextRedraw) {
  ListHost host;
  ASSERT_TRUE(host.OpenList(false));
  host.ClickRow(0);
  EXPECT_EQ(host.States(), (std::vector<WORD>{1, 0, 2, 3}));
  // The arrow key moves the selection; the redraw makes that row the checked one.
  host.list.SetFocus();
  platform::testing::PressKey(VK_DOWN, host.list.m_hWnd);
  AfxPumpWaitingMessages();
  host.list.Invalidate();
  host.list.UpdateWindow();
  EXPECT_EQ(host.States(), (std::vector<WORD>{0, 1, 2, 3}));
  platform::testing::SnapshotWindow(host.m_hWnd, WizardFixture::Picture("wizard_radio_list.png"));
}

// x = 20 falls in the Name header. The first click sorts by case, so the capitalised names come
// before "alpha", and dwData 11 shows that row data moved with its row. The second click reverses
// the order. x = 160 is past the 150-pixel Name column, in Kind.
TEST_F(ListControlsTest, AHeaderClickSortsAscendingThenDescendingAndKeepsTheCheckedRowSelected) {
  ListHost host;
  ASSERT_TRUE(host.OpenList(true));
  HWND header = reinterpret_cast<HWND>(host.list.SendMessage(LVM_GETHEADER));
  ASSERT_TRUE(header);
  auto names = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < host.list.GetItemCount(); ++i) out.push_back(host.list.GetItemText(i, 0));
    return out;
  };
  platform::testing::Click(header, 20, 8);
  EXPECT_EQ(names(), (std::vector<std::string>{"Bravo", "Charlie", "Delta", "alpha"}));  // with regard to case
  EXPECT_EQ(host.list.GetRow(3)->dwData, 11u);
  EXPECT_EQ(host.list.GetItemState(3, LVIS_SELECTED), UINT(LVIS_SELECTED));  // alpha is checked
  platform::testing::Click(header, 20, 8);
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Delta", "Charlie", "Bravo"}));
  EXPECT_EQ(host.list.GetCheckedRow(), 0);
  platform::testing::Click(header, 160, 8);  // by kind
  EXPECT_EQ(host.list.GetItemText(0, 1), "core");
  platform::testing::SnapshotWindow(host.m_hWnd, WizardFixture::Picture("wizard_check_list.png"));
}

// Before any item is selected the refresh leaves the box empty. After items 0 and 1 of the shared
// item list are marked, the refresh message returns 1 and lists their display names in order, with
// a horizontal extent above 10.
TEST_F(ListControlsTest, TheResultListBoxShowsTheItemsSelectedWhenItsPageAsks) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  CWnd* box = host.m_Skin.m_pResultList->m_Records[0]->m_pControl.get();
  ASSERT_TRUE(box && box->IsWindow());
  box->SendMessage(WM_USER_REFRESH_LIST);
  auto& list = *static_cast<CMyPrinterListBox*>(box);
  EXPECT_EQ(list.GetCount(), 0);  // nothing selected yet
  CItem& items = *GetItemList();
  items.Init("");
  ASSERT_GE(items.GetCount(), 2);
  items.GetItem(0).m_bSelected = true;
  items.GetItem(1).m_bSelected = true;
  EXPECT_EQ(box->SendMessage(WM_USER_REFRESH_LIST), 1);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetText(0), items.GetItem(0).m_cstrDisplayName);
  EXPECT_GT(list.GetHorizontalExtent(), 10);
}

// The dialog is created without OpenList, so the result list can subclass the same control id.
// AddRow makes row 0 current and one timer tick moves m_nCounter to 1. SetRowResult replaces the
// text and sets m_nCurrent to -1, after which a tick leaves the counter alone.
TEST_F(ListControlsTest, TheResultListMarksTheRowJustAddedAndAnimatesOnlyACurrentRow) {
  ListHost host;
  ASSERT_TRUE(host.CDialog::Create(IDD_LIST_HOST));
  CMyResultList results;
  ASSERT_TRUE(results.SubclassDlgItem(IDC_TEST_LIST, &host));
  results.ModifyStyle(0, LVS_NOCOLUMNHEADER);
  ASSERT_TRUE(results.Init());
  EXPECT_GT(results.m_ImageList.GetImageCount(), 7);
  EXPECT_EQ(results.AddRow("PCL 6 driver"), 0);
  results.SendMessage(WM_TIMER, CMyResultList::kAnimationTimer);
  EXPECT_EQ(results.m_nCounter, 1);
  results.SetRowResult("PCL 6 driver installed", true);
  EXPECT_EQ(results.GetItemText(0, 0), "PCL 6 driver installed");
  EXPECT_EQ(results.m_nCurrent, -1);
  results.SendMessage(WM_TIMER, CMyResultList::kAnimationTimer);
  EXPECT_EQ(results.m_nCounter, 1);  // no current row: nothing drawn
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  results.SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.iImage, 5);
}

}  // namespace
