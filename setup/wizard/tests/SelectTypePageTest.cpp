// The search window and the type choice page on the media: the clip centred without a position,
// and each choice opening the page of its parameter.
#include <gtest/gtest.h>

#include <string>

#include "CSearchAviDlg.h"
#include "CSelectTypeDlg.h"
#include "PageRunFixture.h"
#include "SetupResource.h"

namespace {

class SelectTypePageTest : public PageRunFixture {};

TEST_F(SelectTypePageTest, SearchClipIsCentredAndEachChoiceOpensItsPage) {
  StartWizard();
  auto* search = Open<CSearchAviDlg>("SEARCH_AVI.SEARCH");
  ASSERT_NE(search, nullptr);
  EXPECT_STREQ(search->m_szAviFile, ".\\data\\Search.avi");
  EXPECT_FALSE(search->m_bPosition);
  ASSERT_TRUE(search->m_Animate.IsWindow());
  EXPECT_EQ(GetWindowLongW(search->m_Animate.m_hWnd, GWL_STYLE) & (WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT),
            WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT);
  RECT client{}, clip{};
  search->GetClientRect(&client);
  GetWindowRect(search->m_Animate.m_hWnd, &clip);
  MapWindowPoints(nullptr, search->m_hWnd, reinterpret_cast<POINT*>(&clip), 2);
  EXPECT_NEAR((clip.left + clip.right) / 2, client.right / 2, 1);
  EXPECT_NEAR((clip.top + clip.bottom) / 2, client.bottom / 2, 1);
  Snapshot(search->m_hWnd, "SEARCH_AVI.SEARCH");

  // Choice n opens the page of CMD_PARAM(n + 1); the first parameter is restored after each, so
  // choice 0 after choice 3 opens the first page again. Without a choice the command goes unchanged.
  const struct {
    int choice;
    const char* page;
  } rows[] = {{3, "CUSTOM.COMPONENTS"}, {0, "DEVICE_CONNECT.USB"}, {4, "FINISH.END"},
              {1, "TEST_PAGE.PRINT"},   {2, "LICENSE.PLAIN"},      {-1, "DEVICE_CONNECT.USB"}};
  bool pictured = false;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.choice);
    auto* page = Open<CSelectTypeDlg>("SELECT_TYPE.ROAD");
    ASSERT_NE(page, nullptr);
    if (!pictured) {
      EXPECT_EQ(page->m_nChoice, 0);
      Snapshot(Wizard()->GetWindow(), "SELECT_TYPE.ROAD");
      pictured = true;
    }
    if (row.choice >= 0) {
      PressId(page, IDC_RADIO_TYPE1 + row.choice);
    } else {
      for (int id = IDC_RADIO_TYPE1; id <= IDC_RADIO_TYPE5; ++id) CheckDlgButton(page->m_hWnd, id, BST_UNCHECKED);
    }
    ASSERT_TRUE(Person().Press(u"Next >"));
    EXPECT_TRUE(Person().WaitForPage(row.page));
    EXPECT_EQ(page->m_nChoice, row.choice);
    EXPECT_STREQ(page->m_NextCommand.szParam1, "DEVICE_CONNECT.USB");
  }
}

}  // namespace
