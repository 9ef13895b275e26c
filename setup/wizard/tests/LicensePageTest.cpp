// The licence agreement page on the media: rich text and plain text, the radios that gate Next, and
// the rich-text check of agreement files.
#include <gtest/gtest.h>

#include <string>

#include "CLicenseDlg.h"
#include "PageRunFixture.h"
#include "SetupResource.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

class LicensePageTest : public PageRunFixture {
 protected:
  std::string TextOf(CLicenseDlg* page) { return page->m_LicenseText.GetWindowText().c_str(); }
  bool NextEnabled(CLicenseDlg* page) { return ::IsWindowEnabled(::GetDlgItem(page->m_hWnd, IDC_BUTTON_NEXT)); }
};

TEST_F(LicensePageTest, RichAndPlainTextAgreementsGateNextOnTheRadios) {
  StartWizard();
  auto* page = Open<CLicenseDlg>("LICENSE.AGREEMENT");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Logged("License File Format is RTF !!"));
  EXPECT_TRUE(Logged("License File : [.\\data\\License.rtf]"));
  // Rich text shows its text, not its markup.
  std::string text = TextOf(page);
  EXPECT_NE(text.find("Velmora ZX-410 software licence agreement"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\rtf1"), std::string::npos) << text;
  EXPECT_EQ(text.find("Arial"), std::string::npos) << text;
  // Do not agree is the default: Next is disabled until agree is chosen, and again after do not agree.
  EXPECT_EQ(page->m_nChoice, 1);
  EXPECT_EQ(::IsDlgButtonChecked(page->m_hWnd, IDC_RADIO_DISAGREE), UINT(BST_CHECKED));
  EXPECT_FALSE(NextEnabled(page));
  Snapshot(Wizard()->GetWindow(), "LICENSE.AGREEMENT");
  PressId(page, IDC_RADIO_AGREE);
  EXPECT_TRUE(NextEnabled(page));
  PressId(page, IDC_RADIO_DISAGREE);
  EXPECT_FALSE(NextEnabled(page));
  // A missing or unnamed file is logged and changes nothing else.
  EXPECT_FALSE(page->LoadLicenseFile(""));
  EXPECT_TRUE(Logged("License File name is empty !!"));
  EXPECT_FALSE(page->LoadLicenseFile("C:\\Media\\data\\NoSuchLicense.rtf"));
  EXPECT_TRUE(Logged("Couldn't open the License File : [C:\\Media\\data\\NoSuchLicense.rtf]"));
  PressId(page, IDC_RADIO_AGREE);
  ASSERT_TRUE(Person().Press(u"Next >"));
  ASSERT_TRUE(Person().WaitForPage("SELECT_TYPE.ROAD"));

  // The same file with a line break after its last brace is plain text, markup included.
  page = Open<CLicenseDlg>("LICENSE.PLAIN");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Logged("License File Format is not RTF !!"));
  text = TextOf(page);
  EXPECT_EQ(text.rfind("{\\rtf1\\ansi", 0), 0u) << text;
  EXPECT_NE(text.find("{\\b Velmora ZX-410 software licence agreement}\\par"), std::string::npos) << text;
  // FIXED_RADIO_INIT 0: agree is preselected and Next is enabled.
  EXPECT_EQ(page->m_nChoice, 0);
  EXPECT_EQ(::IsDlgButtonChecked(page->m_hWnd, IDC_RADIO_AGREE), UINT(BST_CHECKED));
  EXPECT_TRUE(NextEnabled(page));
  Snapshot(Wizard()->GetWindow(), "LICENSE.PLAIN");
  ASSERT_TRUE(Person().Press(u"Next >"));
  EXPECT_TRUE(Person().WaitForPage("SELECT_TYPE.ROAD"));
}

struct RtfCase {
  const char* name;
  std::string bytes;
  bool rtf;
};

class RtfFileTest : public ::testing::TestWithParam<RtfCase> {
 protected:
  platform::testing::TempMachine m_machine;
  CLog m_log;
};

TEST_P(RtfFileTest, DecidesByTheTextUpToItsFirstNul) {
  const RtfCase& c = GetParam();
  BindLog(&m_log);
  setuptest::WriteFile(m_machine->DriveRoot('C') / "licence.rtf", c.bytes);
  HANDLE file = CreateFileA("C:\\licence.rtf", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CLicenseDlg::IsRtfFile(file), c.rtf);
  CloseHandle(file);
  BindLog(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RtfFileTest,
    ::testing::Values(RtfCase{"Empty", "", false}, RtfCase{"Rtf", "{\\rtf1 text}", true},
                      RtfCase{"UpperCaseHeader", "{\\RTF1 text}", true},
                      RtfCase{"LineBreakAfterBrace", "{\\rtf1 text}\r\n", false},
                      RtfCase{"HeaderOnly", "{\\rtf", false}, RtfCase{"NoHeader", "{\\pict text}", false},
                      RtfCase{"NulFirst", std::string("\0{\\rtf1 x}", 10), false},
                      RtfCase{"EndsAtNulAfterBrace", std::string("{\\rtf1 x}\0tail", 14), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
