// The device connection, licence, search, type choice and test pages in German, as pictures.
#include <gtest/gtest.h>

#include <string>

#include "CDeviceConnnectDlg.h"
#include "CInstallEnv.h"
#include "CLicenseDlg.h"
#include "CMsgBoxDlg.h"
#include "CSearchAviDlg.h"
#include "PageRunFixture.h"

namespace {

class DevicePagesGermanTest : public PageRunFixture {};

TEST_F(DevicePagesGermanTest, PagesReadTheGermanConfigureAndStringFiles) {
  StartWizard();
  // The language change is posted as a user command; the wait then lasts until the language
  // abbreviation reads GR.
  PostUserCommand("CT_CHANGE_LANG", "0x0007");
  ASSERT_TRUE(Person().RunUntil([&]() { return GetLangInfo().m_cstrLangAbbr == CString("GR"); }));
  // After the switch the wizard reopens on its welcome page.
  ASSERT_TRUE(Person().WaitForPage("NORMAL.WELCOME"));
  for (const char* section : {"LICENSE.AGREEMENT", "LICENSE.PLAIN", "SELECT_TYPE.ROAD", "TEST_PAGE.PRINT"}) {
    CBaseDlg* page = Open<CBaseDlg>(section);
    ASSERT_NE(page, nullptr) << section;
    // Each page is captured in German under its section name with -GR appended.
    Snapshot(Wizard()->GetWindow(), std::string(section) + "-GR");
  }
  auto* licence = Open<CLicenseDlg>("LICENSE.AGREEMENT");
  ASSERT_NE(licence, nullptr);
  // The licence control must hold text from the German licence file.
  EXPECT_NE(std::string(licence->m_LicenseText.GetWindowText().c_str()).find("Lizenzvertrag der Velmora"), std::string::npos);
  auto* search = Open<CSearchAviDlg>("SEARCH_AVI.SEARCH");
  ASSERT_NE(search, nullptr);
  Snapshot(search->m_hWnd, "SEARCH_AVI.SEARCH-GR");
  auto* device = Open<CDeviceConnnectDlg>("DEVICE_CONNECT.USB");
  ASSERT_NE(device, nullptr);
  // The caption is compared byte for byte with the expected German text.
  EXPECT_EQ(std::string(device->GetCaption()), "Drucker anschlie\xDF" "en");
  Snapshot(Wizard()->GetWindow(), "DEVICE_CONNECT.USB-GR");
  // The question without a device, answered No.
  setuptest::SetHelperAnswer("Count", DWORD(0));
  platform::testing::SetModalHook([this](HWND box) {
    Snapshot(box, "DEVICE_CONNECT.USB-QUESTION-GR");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDC_MSGBOX_SECOND, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDC_MSGBOX_SECOND)));
  });
  // The button is found by its German label.
  ASSERT_TRUE(Person().Press(u"Weiter >"));
  EXPECT_TRUE(Person().WaitForPage("FINISH.END"));
}

}  // namespace
