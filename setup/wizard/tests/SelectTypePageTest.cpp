// The search window and the type choice page on the media: the clip centred without a position,
// and each choice opening the page of its parameter.
#include <gtest/gtest.h>

#include <string>

#include "CSearchAviDlg.h"
#include "CSelectTypeDlg.h"
#include "PageRunFixture.h"
#include "SetupMedia.h"
#include "SetupResource.h"
#include "platform/testing/AviClips.h"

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
  // The clip plays over the window: its background is the window's, and a tenth of a second a
  // frame, so that 0.3 s later the light on the printer's front has run 15 pixels on.
  EXPECT_EQ(clip.right - clip.left, 64);
  EXPECT_EQ(clip.bottom - clip.top, 40);
  EXPECT_EQ(PixelAt(search->m_hWnd, clip.left + 1, clip.top + 1), PixelAt(search->m_hWnd, 2, client.bottom - 2));
  EXPECT_EQ(PixelAt(search->m_hWnd, clip.left + 13, clip.top + 29), RGB(16, 52, 110));
  EXPECT_EQ(PixelAt(search->m_hWnd, clip.left + 28, clip.top + 29), RGB(160, 160, 160));
  for (int i = 0; i < 3; ++i) {
    platform::testing::AdvanceTestClock(100);
    platform::testing::PumpMessages();
  }
  Snapshot(search->m_hWnd, "SEARCH_AVI.SEARCH-LATER");
  EXPECT_EQ(PixelAt(search->m_hWnd, clip.left + 13, clip.top + 29), RGB(160, 160, 160));
  EXPECT_EQ(PixelAt(search->m_hWnd, clip.left + 28, clip.top + 29), RGB(16, 52, 110));
  EXPECT_EQ(PixelAt(search->m_hWnd, clip.left + 1, clip.top + 1), PixelAt(search->m_hWnd, 2, client.bottom - 2));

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

// The media's clip is the one the build makes (qxmachine search-clip writes it).
TEST(SearchClipTest, TheMediaClipIsTheOneTheBuildMakes) {
  std::vector<BYTE> made = platform::testing::MakeAviClip(platform::testing::SearchClipSpec());
  std::string held = setuptest::ReadFile(setuptest::MediaSource() / "data" / "Search.avi");
  EXPECT_EQ(held, std::string(made.begin(), made.end()));
}

}  // namespace
