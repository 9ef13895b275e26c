// The test page on the media: the metafile test page through the diagnosis and test-page helper,
// the question that repeats until the device is connected, Cancel and No going on without printing,
// and the close box that does nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CMsgBoxDlg.h"
#include "CTestPageDlg.h"
#include "PageRunFixture.h"
#include "SetupResource.h"

namespace {

class TestPagePageTest : public PageRunFixture {
 protected:
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  static constexpr const char* kPrinted = "MetaTestPage(Velmora ZX-410 Series PCL 6,C:\\Media\\data\\TestPage.wmf)";
  size_t Printed() { return Count(setuptest::HelperCalls(), kPrinted); }
  // Answers each message box with the button `first` (OK) or the second (Cancel); `onBox` runs
  // first with the box and its number.
  void AnswerBoxes(bool first, std::function<void(HWND, int)> onBox = nullptr) {
    auto shown = std::make_shared<int>(0);
    m_boxes = shown;
    platform::testing::SetModalHook([shown, first, onBox](HWND box) {
      ++*shown;
      if (onBox) onBox(box, *shown);
      int id = first ? IDC_MSGBOX_FIRST : IDC_MSGBOX_SECOND;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    });
  }
  std::shared_ptr<int> m_boxes;
};

TEST_F(TestPagePageTest, PrintsTheMetafileOrAsksUntilTheDeviceIsConnected) {
  setuptest::SetHelperAnswer("Count", DWORD(1));
  setuptest::SetHelperAnswer("Port", "USB001");
  StartWizard();
  auto* page = Open<CTestPageDlg>("TEST_PAGE.PRINT");
  ASSERT_NE(page, nullptr);
  // "wmf" in small letters is the metafile kind; Yes is preselected.
  EXPECT_EQ(page->m_nTestPageType, 2);
  EXPECT_EQ(page->m_nChoice, 0);
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(page->m_hWnd, IDC_BUTTON_YES)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page->m_hWnd, IDC_TESTPAGE_CHECK)));
  Snapshot(Wizard()->GetWindow(), "TEST_PAGE.PRINT");
  // The close box does nothing while the page is shown.
  SendMessageW(Wizard()->GetWindow(), WM_CLOSE, 0, 0);
  Person().RunUntil([]() { return false; }, 0);
  EXPECT_FALSE(Person().Quit());
  EXPECT_EQ(Person().CurrentSection(), "TEST_PAGE.PRINT");
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  // With the device connected: the diagnosis, then the metafile, both for the printer the media's
  // settings mark as default.
  std::string calls = setuptest::HelperCalls();
  size_t diagnosis = calls.find("Diagnosis(Velmora,Velmora ZX-410 Series PCL 6,"), meta = calls.find(kPrinted);
  ASSERT_NE(diagnosis, std::string::npos) << calls;
  ASSERT_NE(meta, std::string::npos) << calls;
  EXPECT_LT(diagnosis, meta);

  // Without a device the question repeats on OK until the device is there, then it prints.
  setuptest::SetHelperAnswer("Count", DWORD(0));
  page = Open<CTestPageDlg>("TEST_PAGE.PRINT");
  AnswerBoxes(true, [this](HWND box, int number) {
    if (number == 1) Snapshot(box, "TEST_PAGE.PRINT-QUESTION");
    if (number == 2) setuptest::SetHelperAnswer("Count", DWORD(1));
  });
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  EXPECT_EQ(*m_boxes, 2);
  EXPECT_EQ(Printed(), 2u);

  // Cancel goes on without printing.
  setuptest::SetHelperAnswer("Count", DWORD(0));
  page = Open<CTestPageDlg>("TEST_PAGE.PRINT");
  AnswerBoxes(false);
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  EXPECT_EQ(*m_boxes, 1);
  EXPECT_EQ(Printed(), 2u);

  // No goes on without printing and without asking.
  setuptest::SetHelperAnswer("Count", DWORD(1));
  page = Open<CTestPageDlg>("TEST_PAGE.PRINT");
  AnswerBoxes(true);
  PressId(page, IDC_BUTTON_NO);
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  EXPECT_EQ(page->m_nChoice, 1);
  EXPECT_EQ(*m_boxes, 0);
  EXPECT_EQ(Printed(), 2u);
}

}  // namespace
