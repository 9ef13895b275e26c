// Tests of the network and printer-name pages driven as a person drives them on the installation
// media with the helper peers: the network printer selection page in its three modes with the
// community dialog, the set-IP and TCP/IP port pages, the printer-settings grid and the page that
// names the one printer, and the pictures of every page and dialog in English and German.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CAPIFunction.h"
#include "CAddTcpIpPortDlg.h"
#include "CBaseDlg.h"
#include "CDestDirCtrl.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CSelectNetPrinterDlg.h"
#include "CSetIPDlg.h"
#include "CSetPrinter1Dlg.h"
#include "CSetPrinterDlg.h"
#include "CSetupApp.h"
#include "CSetupWinApp.h"
#include "CRegistry.h"
#include "CWizardFrame.h"
#include "SetupSystem.h"
#include "SetupTestSupport.h"
#include "PageRunFixture.h"
#include "WizardPerson.h"
#include "platform/CommonDialogs.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/testing/Installer.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

using platform::testing::TempMachine;

namespace {

// Used as the device id on every line AnswerDiscovery gives, and as the Description answer in the
// set-IP test.
constexpr const char* kZxDeviceId = "MFG:Velmora;MDL:ZX-410N ZX410;";

// What a test expects of a list: its rows' two or three column texts.
using NetRows = std::vector<std::vector<std::string>>;

// Reads the first `columns` texts of each row in display order. They are converted through c_str
// so rows compare with plain string literals.
NetRows RowsOf(CListCtrl& list, int columns) {
  NetRows rows;
  for (int r = 0; r < list.GetItemCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) row.push_back(list.GetItemText(r, c).c_str());
    rows.push_back(row);
  }
  return rows;
}

// Adds helpers that start the wizard on the network road, drive it through Person, and read page,
// port and printer state. m_app holds the application that Start builds.
class NetPagesTest : public PageRunFixture {
 protected:
  // The base teardown runs first. ClearHosts then drops names added by AddHost so they do not
  // carry into the next test.
  void TearDown() override {
    PageRunFixture::TearDown();
    platform::testing::ClearHosts();
  }
  // The network road: the selection page is the first page.
  bool Start(const char* arguments = "") {
    // The option is set before the application is built and InitInstance runs, so the selection
    // page comes first. Each call replaces m_app.
    SetOption("NETWORK", "1");
    m_app = std::make_unique<CSetupWinApp>(*m_setup, arguments);
    return m_app->InitInstance() != FALSE;
  }
  template <class T>
  T* Page() {
    // Null when the current page is of another class; callers assert on it.
    return dynamic_cast<T*>(Wizard()->GetCurrentDlg());
  }
  // Opens a page by its text and lets the wizard and any search finish.
  void Open(const char* text) {
    // The text may carry page parameters after " - ", as in "SELECT_NET_PRINTER1.NET - no_local".
    RunWizardCommand("CT_OPEN_DLG", text);
    Settle();
  }
  // Runs the loop until the current page is enabled again (a search has ended).
  void Settle() {
    // A page stays disabled while its search runs, so the first wait ends only once a current page
    // exists and is enabled. The second RunUntil has a condition that is already met; it gives the
    // loop one more pass, as every helper here does, before the test reads the page.
    Person().RunUntil([&]() {
      CBaseDlg* page = Wizard()->GetCurrentDlg();
      return page && IsWindowEnabled(page->m_hWnd);
    });
    Person().RunUntil([]() { return true; });
  }
  void Click(CBaseDlg* page, int id) {
    Person().PressControl(GetDlgItem(page->m_hWnd, id));
    Person().RunUntil([]() { return true; });
  }
  // Selects a row of a list as a click on it does (the page hears LVN_ITEMCHANGING).
  void SelectRow(CListCtrl& list, int row) {
    // Setting selected and focused together raises the same list-change notifications the page
    // gets from a click, and the test expects those to enable Next.
    list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Person().RunUntil([]() { return true; });
  }
  // Types into an edit as a person does: each key changes the text and the page hears EN_CHANGE.
  void Type(CBaseDlg* page, int id, const std::u16string& text) {
    // Focus comes first so the key messages from TypeText reach this edit.
    HWND edit = GetDlgItem(page->m_hWnd, id);
    SetFocus(edit);
    platform::testing::TypeText(text, edit);
    Person().RunUntil([]() { return true; });
  }
  std::string TextOf(CBaseDlg* page, int id) {
    char16_t text[512] = {};
    GetDlgItemTextW(page->m_hWnd, id, text, 512);
    return platform::Utf16ToAnsi(text);
  }
  // Counts overlapping matches too, because the search resumes one character after each hit: "aaa"
  // holds "aa" twice.
  int Count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
  }
  // Keeps the recorded order of the calls, so back() is the latest call of that kind.
  std::vector<platform::testing::UiCall> Calls(const std::string& kind) {
    std::vector<platform::testing::UiCall> found;
    for (const auto& call : platform::testing::UiCalls()) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  std::vector<std::string> Ports() {
    DWORD needed = 0, count = 0;
    // The first call only learns the buffer size in `needed`; the second fills the level-1
    // PORT_INFO_1W array. If the second call fails, the list comes back empty.
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    std::vector<std::string> names;
    if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return names;
    for (DWORD i = 0; i < count; ++i) {
      names.push_back(platform::Utf16ToAnsi(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName));
    }
    return names;
  }
  // A port of the computer's spooler, made the way the network helper's peer makes them.
  void AddPort(const std::string& name) {
    // A port is made the way the comment above says: by creating its key under the Standard TCP/IP
    // Port monitor's Ports key, with the port name as the key name and no values.
    std::string path = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + name;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Copies each setting of m_pMyPrinter by index into owned structs, so a test reads what the
  // pages have stored.
  std::vector<std::unique_ptr<PRINTER_SETTING>> Settings() {
    std::vector<std::unique_ptr<PRINTER_SETTING>> all;
    for (int n = 0; n < m_setup->m_pMyPrinter->GetCount(); ++n) {
      auto s = std::make_unique<PRINTER_SETTING>();
      m_setup->m_pMyPrinter->GetPrinterSetting(n, s.get());
      all.push_back(std::move(s));
    }
    return all;
  }
};

}  // namespace

namespace {

// Three network answers of one device (the second shares its MAC and is merged into the first),
// a device that answered only with an IPv6 address, one without a host name, and one locally
// connected device.
void AnswerDiscovery(bool localDevice) {
  std::string id = kZxDeviceId;
  setuptest::SetHelperAnswer("Discovery", ("ZX-410N|" + id + "|AA:BB:CC:00:11:22|192.0.2.5|\n" +
                                           "ZX-410N|" + id + "|aa:bb:cc:00:11:22||fe80::5\n" +
                                           "ZX-410N B|" + id + "|AA:BB:CC:00:33:44||fe80::7\n" +
                                           "ZX-410N C|" + id + "|AA:BB:CC:00:55:66|192.0.2.6|")
                                              .c_str());
  platform::testing::AddHost("192.0.2.5", "zx410.office.example");
  setuptest::SetHelperAnswer("Port", "USB002");
  setuptest::SetHelperAnswer("Count", localDevice ? 1u : 0u);
}

struct SelectRowsCase {
  const char* name;
  bool vista;
  bool localDevice;
  const char* parameter;
  NetRows rows;
};

class SelectNetPrinterRowsTest : public NetPagesTest, public ::testing::WithParamInterface<SelectRowsCase> {};

// The profile is changed before Start so the search runs as version 6.0. Under that profile the
// cases expect the IPv6-only device "ZX-410N B" to be listed.
TEST_P(SelectNetPrinterRowsTest, ListsTheDiscoveredDevices) {
  const SelectRowsCase& c = GetParam();
  if (c.vista) {
    platform::MachineProfile profile = m_machine->Profile();
    profile.dwMajorVersion = 6;
    profile.dwMinorVersion = 0;
    profile.dwBuildNumber = 6002;
    m_machine->SetProfile(profile);
  }
  AnswerDiscovery(c.localDevice);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Open((std::string("SELECT_NET_PRINTER1.NET - ") + c.parameter).c_str());
  auto* page = Page<CSelectNetPrinterDlg>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(RowsOf(page->m_List, 2), c.rows);
  // One search at the start; showing the page again reuses its results.
  EXPECT_EQ(Count(setuptest::HelperCalls(), "SnmpDiscoveryAdv(mivesk)"), 1);
  // Next stays disabled until a row is selected.
  EXPECT_FALSE(IsWindowEnabled(page->m_NextButton.m_hWnd));
}

// The merged first device appears under its host name, "ZX-410N B" (IPv6 only) is left out, and
// the local device comes last.
const NetRows kXpRows = {{"zx410.office.example", "192.0.2.5"}, {"ZX-410N C", "192.0.2.6"}, {"Velmora ZX-410", "USB002"}};

INSTANTIATE_TEST_SUITE_P(
    Profiles, SelectNetPrinterRowsTest,
    ::testing::Values(
        SelectRowsCase{"XpShowsNoIpv6OnlyDevice", false, true, "", kXpRows},
        SelectRowsCase{"VistaShowsTheIpv6OnlyDevice", true, true, "",
                       {{"zx410.office.example", "192.0.2.5"},
                        {"ZX-410N B", "fe80::7"},
                        {"ZX-410N C", "192.0.2.6"},
                        {"Velmora ZX-410", "USB002"}}},
        SelectRowsCase{"NoLocalDeviceGivesTheLocalPrinterRow", false, false, "",
                       {{"zx410.office.example", "192.0.2.5"},
                        {"ZX-410N C", "192.0.2.6"},
                        {"Velmora ZX-410 Installer", "USB001"}}},
        SelectRowsCase{"NoLocalLeavesLocalRowsOut", false, true, "no_local",
                       {{"zx410.office.example", "192.0.2.5"}, {"ZX-410N C", "192.0.2.6"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetPagesTest, NetworkRowMakesItsPortForEveryPrinter) {
  // With IPX in use the device's MAC goes along with the port.
  auto data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
  std::string text = setuptest::ReadFile(data);
  // The USE_IPX line is written into the media's setup.dat before Start, in front of
  // MAINTENANCE_ON, so the run reads it.
  text.insert(text.find("MAINTENANCE_ON"), "USE_IPX = 1\r\n");
  setuptest::WriteFile(data, text);
  AnswerDiscovery(true);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  auto* page = Page<CSelectNetPrinterDlg>();
  ASSERT_NE(page, nullptr);
  Snapshot(Wizard()->GetWindow(), "SELECT_NET_PRINTER1.NET");
  // Row 0 is the host-named device. Next passes its host name as both port and address, followed
  // by its MAC because IPX is on.
  SelectRow(page->m_List, 0);
  EXPECT_TRUE(IsWindowEnabled(page->m_NextButton.m_hWnd));
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  EXPECT_NE(setuptest::HelperCalls().find("MySetNetworkPortAdv(zx410.office.example,zx410.office.example,"
                                          "AA:BB:CC:00:11:22,"),
            std::string::npos)
      << setuptest::HelperCalls();
  // The port and IP both hold the host name, and every printer setting takes that port with
  // bSetPort 1.
  EXPECT_EQ(std::string(GetInstallInfo().GetPort().c_str()), "zx410.office.example");
  EXPECT_EQ(std::string(GetInstallInfo().GetIP().c_str()), "zx410.office.example");
  EXPECT_TRUE(GetInstallInfo().m_bNetworkPort);
  auto settings = Settings();
  ASSERT_FALSE(settings.empty());
  for (const auto& s : settings) {
    EXPECT_STREQ(s->szPortName, "zx410.office.example");
    EXPECT_EQ(s->bSetPort, 1);
  }
}

TEST_F(NetPagesTest, LocalRowsGoOnWithoutAPort) {
  AnswerDiscovery(true);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  auto* page = Page<CSelectNetPrinterDlg>();
  ASSERT_NE(page, nullptr);
  // A locally connected device: its port, the network ports dropped, on the second way.
  SelectRow(page->m_List, 2);
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  EXPECT_EQ(std::string(GetInstallInfo().GetPort().c_str()), "USB002");
  EXPECT_EQ(setuptest::HelperCalls().find("MySetNetworkPort"), std::string::npos);
  for (const auto& s : Settings()) EXPECT_STREQ(s->szPortName, "USB002");
  // The local-printer row touches no port; Update searches again (after the firewall notice).
  setuptest::SetHelperAnswer("Count", 0u);
  Open("SELECT_NET_PRINTER1.NET");
  page = Page<CSelectNetPrinterDlg>();
  size_t notices = Calls("MessageBox").size();
  Click(page, IDC_BUTTON_UPDATE);
  Settle();
  EXPECT_EQ(Calls("MessageBox").size(), notices + 1);
  ASSERT_EQ(page->m_List.GetItemCount(), 3);
  EXPECT_EQ(std::string(page->m_List.GetItemText(2, 1).c_str()), "USB001");
  SelectRow(page->m_List, 2);
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  // That row leaves m_bNetworkPort false and the port at its default. No MySetNetworkPort call has
  // been made since the start.
  EXPECT_FALSE(GetInstallInfo().m_bNetworkPort);
  EXPECT_EQ(GetInstallInfo().GetPort(), GetInstallInfo().GetDefaultPort());
  EXPECT_EQ(setuptest::HelperCalls().find("MySetNetworkPort"), std::string::npos);
}

class SelectNetPrinterModesTest : public NetPagesTest {};

TEST_F(SelectNetPrinterModesTest, SharedPrinterConnectsAndAsksAboutAnotherDriver) {
  AnswerDiscovery(true);
  ASSERT_TRUE(platform::testing::AddRemoteSharedPrinter(u"\\\\office\\zx410", u"Velmora ZX-410 PCL 6"));
  ASSERT_TRUE(platform::testing::AddRemoteSharedPrinter(u"\\\\office\\laser", u"Other Laser PS"));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  auto* page = Page<CSelectNetPrinterDlg>();
  ASSERT_NE(page, nullptr);
  // Shared mode swaps the device list for the name edit and disables Advanced, and Next stays
  // disabled until a name is given.
  Click(page, IDC_RADIO_UNC);
  EXPECT_EQ(page->m_nMode, CSelectNetPrinterDlg::MODE_SHARED);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page->m_hWnd, IDC_EDIT_UNCNAME)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page->m_hWnd, IDC_DEVICE_LIST)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page->m_hWnd, IDC_BUTTON_ADVANCED)));
  EXPECT_FALSE(IsWindowEnabled(page->m_NextButton.m_hWnd));
  // The printer browser, rooted at the network, answers the printer a person picks.
  platform::testing::ScriptAnswer("Folder", IDOK, u"\\\\office\\laser");
  Click(page, IDC_BTN_UNCBROWSE);
  auto folder = Calls("Folder");
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_NE(folder[0].flags & BIF_BROWSEFORPRINTER, 0u);
  EXPECT_EQ(TextOf(page, IDC_EDIT_UNCNAME), "\\\\office\\laser");
  EXPECT_TRUE(IsWindowEnabled(page->m_NextButton.m_hWnd));
  Snapshot(Wizard()->GetWindow(), "SELECT_NET_PRINTER1.NET-SHARED");
  // Another driver: the question; No stays on the page.
  platform::testing::ScriptAnswer("MessageBox", IDNO);
  Click(page, IDC_BUTTON_NEXT);
  EXPECT_EQ(Person().CurrentSection(), "SELECT_NET_PRINTER1.NET");
  EXPECT_FALSE(GetInstallInfo().m_bNetworkPort);
  // The same driver connects without a question.
  size_t boxes = Calls("MessageBox").size();
  SetDlgItemTextW(page->m_hWnd, IDC_EDIT_UNCNAME, u"\\\\office\\zx410");
  Person().RunUntil([]() { return true; });
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  EXPECT_EQ(Calls("MessageBox").size(), boxes);
  EXPECT_EQ(std::string(GetInstallInfo().GetPort().c_str()), "\\\\office\\zx410");
  for (const auto& s : Settings()) EXPECT_STREQ(s->szPortName, "\\\\office\\zx410");
}

TEST_F(SelectNetPrinterModesTest, NewPortFiltersTheNameAndFindsAFreePortName) {
  AnswerDiscovery(true);
  setuptest::SetHelperAnswer("Address", "192.0.2.40");
  setuptest::SetHelperAnswer("Description", "MFG:Velmora;MDL:ZX-410N ZX410;");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  // The ports are added after Settle but before any typing, so the free-name search sees PRN40 and
  // PRN40(0) as taken.
  AddPort("PRN40");
  AddPort("PRN40(0)");
  auto* page = Page<CSelectNetPrinterDlg>();
  ASSERT_NE(page, nullptr);
  Click(page, IDC_RADIO_ADDPORT);
  for (int id : {IDC_IPADDRESS, IDC_EDIT_PORTNAME, IDC_EDIT_IP_NAME}) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page->m_hWnd, id))) << id;
  }
  // Blanks and exclamation marks go at once; the port name follows with the first free suffix.
  Type(page, IDC_EDIT_IP_NAME, u"PRN 4!0");
  EXPECT_EQ(TextOf(page, IDC_EDIT_IP_NAME), "PRN40");
  EXPECT_EQ(TextOf(page, IDC_EDIT_PORTNAME), "PRN40(1)");
  EXPECT_TRUE(IsWindowEnabled(page->m_NextButton.m_hWnd));
  // An address typed into the address field names the port "IP_" only while the user has not.
  SendDlgItemMessageW(page->m_hWnd, IDC_IPADDRESS, IPM_SETADDRESS, 0, LPARAM(MAKEIPADDRESS(192, 0, 2, 40)));
  SendMessageW(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_IPADDRESS, EN_CHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(page->m_hWnd, IDC_IPADDRESS)));
  EXPECT_EQ(TextOf(page, IDC_EDIT_PORTNAME), "PRN40(1)");
  // Commas and backslashes never stay in a typed port name.
  SetDlgItemTextW(page->m_hWnd, IDC_EDIT_PORTNAME, u"");
  Type(page, IDC_EDIT_PORTNAME, u"my,po\\rt");
  EXPECT_EQ(TextOf(page, IDC_EDIT_PORTNAME), "myport");
  Type(page, IDC_EDIT_IP_NAME, u"x");
  EXPECT_EQ(TextOf(page, IDC_EDIT_PORTNAME), "myport") << "a typed port name stays";
  SetDlgItemTextW(page->m_hWnd, IDC_EDIT_IP_NAME, u"192.0.2.40");
  Person().RunUntil([]() { return true; });
  Snapshot(Wizard()->GetWindow(), "SELECT_NET_PRINTER1.NET-NEWPORT");
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  EXPECT_NE(setuptest::HelperCalls().find("MySetNetworkPortAdv(myport,192.0.2.40,"), std::string::npos);
  EXPECT_EQ(std::string(GetInstallInfo().GetPort().c_str()), "myport");
  EXPECT_EQ(std::string(GetInstallInfo().GetIP().c_str()), "192.0.2.40");
}

// The letters cycle a to z, so a shorter LongPrefix is always a prefix of a longer one, which the
// cases below rely on.
std::string LongPrefix(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += char('a' + i % 26);
  return text;
}

struct PortNameCase {
  const char* name;
  std::vector<std::string> existing;  // ports of the computer
  std::string expected;
};

class FreePortNameTest : public ::testing::TestWithParam<PortNameCase> {};

// The printer name or address may be 126 characters; the port name holds 63 with its suffix.
TEST_P(FreePortNameTest, StaysWithinTheLongestPortName) {
  // A 126-character name stands for the longest printer name or address.
  std::string name = CSelectNetPrinterDlg::FreePortName(LongPrefix(126), GetParam().existing);
  EXPECT_EQ(name, GetParam().expected);
  EXPECT_LE(name.size(), 63u);
}

// The 63-letter cut name plus `count` names made of 60 letters and "(n)", n from 0, each 63
// characters long.
std::vector<std::string> TakenSuffixes(int count) {
  std::vector<std::string> ports{LongPrefix(63)};
  for (int n = 0; n < count; ++n) ports.push_back(LongPrefix(60) + "(" + std::to_string(n) + ")");
  return ports;
}

// FirstSixtyTaken: only a 60-letter name exists, so the plain 63-letter cut is free.
// CutNameTakenInOtherLetters: the cut differs from an existing port only in case and counts as
// taken, giving the (0) suffix. FirstSuffixTaken: (0) is taken, giving (1). TwoDigitSuffix: (0) to
// (9) are taken, and "(10)" takes four characters, so the prefix shrinks to 59.
INSTANTIATE_TEST_SUITE_P(
    Names, FreePortNameTest,
    ::testing::Values(PortNameCase{"FirstSixtyTaken", {LongPrefix(60)}, LongPrefix(63)},
                      PortNameCase{"CutNameTakenInOtherLetters", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ" + LongPrefix(63).substr(26)},
                                   LongPrefix(60) + "(0)"},
                      PortNameCase{"FirstSuffixTaken", TakenSuffixes(1), LongPrefix(60) + "(1)"},
                      PortNameCase{"TwoDigitSuffix", TakenSuffixes(10), LongPrefix(59) + "(10)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectNetPrinterModesTest, CommunityDialogKeepsTheDefaultAndLogsNoName) {
  AnswerDiscovery(true);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  auto* page = Page<CSelectNetPrinterDlg>();
  ASSERT_NE(page, nullptr);
  // First the person empties the name and presses OK; then types a name of their own.
  std::vector<std::u16string> typed = {u"", u"office-ro"};
  size_t run = 0;
  // The hook runs for each modal dialog: it pictures the first one, writes typed[run] into the
  // edit and posts OK. An empty first entry keeps "mivesk", and the second sets "office-ro".
  platform::testing::SetModalHook([&](HWND dialog) {
    if (run == 0) Snapshot(dialog, "COMMUNITY_DLG");
    HWND edit = GetDlgItem(dialog, IDC_EDIT_COMMUNITY);
    SetWindowTextW(edit, typed[run].c_str());
    ++run;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  });
  Click(page, IDC_BUTTON_ADVANCED);
  EXPECT_STREQ(m_setup->m_pNetPrinterMgr->GetCommunityName(), "mivesk");
  Settle();
  Click(page, IDC_BUTTON_ADVANCED);
  Settle();
  // The hook is cleared before the checks so no later modal dialog runs a lambda that refers to
  // this test's locals.
  platform::testing::SetModalHook(nullptr);
  EXPECT_EQ(run, 2u);
  EXPECT_STREQ(m_setup->m_pNetPrinterMgr->GetCommunityName(), "office-ro");
  // Each OK in list mode searched again with the community given.
  EXPECT_EQ(Count(setuptest::HelperCalls(), "SnmpDiscoveryAdv(mivesk)"), 2);
  EXPECT_EQ(Count(setuptest::HelperCalls(), "SnmpDiscoveryAdv(office-ro)"), 1);
  EXPECT_EQ(Log().find("office-ro"), std::string::npos);
}

TEST_F(SelectNetPrinterModesTest, NoNetworkDeviceRunsTheWirelessDialog) {
  SetOption("WIRELESS", "1");
  // WIRELESS is on and the search finds only another maker's device. The hook records each modal
  // title and closes the dialog with IDC_MODAL_OK.
  setuptest::SetHelperAnswer("Discovery", "Other|MFG:Other;MDL:X;|DD:DD:DD:DD:DD:DD|192.0.2.9|");
  std::vector<std::string> shown;
  platform::testing::SetModalHook([&](HWND dialog) {
    char16_t title[128] = {};
    GetWindowTextW(dialog, title, 128);
    shown.push_back(platform::Utf16ToAnsi(title));
    Snapshot(dialog, "NORMAL.WIRELESS");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_MODAL_OK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_MODAL_OK)));
  });
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  // The search found a device, but none of ours: the wireless dialog ran once.
  EXPECT_EQ(shown, std::vector<std::string>{"Wireless setup"});
  // The wizard window is enabled again, so the modal dialog has ended.
  EXPECT_TRUE(IsWindowEnabled(Wizard()->GetWindow()));
  // OFF_WIRELESS never runs it.
  Open("SELECT_NET_PRINTER1.NET - OFF_WIRELESS");
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace

namespace {

// The IP-setting helper's device list: one entry of 65 bytes per device (name from byte 7, MAC
// from 47, then address, mask and gateway).
void AnswerWaitingDevices(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& devices) {
  // Builds a zero-filled buffer of 65 bytes per device, with the name from byte 7 and the second
  // vector from byte 47. A name must fit the 40 bytes before 47. The buffer is stored as
  // REG_BINARY and Count is set to the number of devices.
  std::string entries(devices.size() * 65, '\0');
  for (size_t i = 0; i < devices.size(); ++i) {
    std::memcpy(&entries[i * 65 + 7], devices[i].first.data(), devices[i].first.size());
    std::memcpy(&entries[i * 65 + 47], devices[i].second.data(), devices[i].second.size());
  }
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QxTest\\Helpers", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  RegSetValueExA(key, "Entries", 0, REG_BINARY, reinterpret_cast<const BYTE*>(entries.data()), DWORD(entries.size()));
  RegCloseKey(key);
  setuptest::SetHelperAnswer("Count", DWORD(devices.size()));
}

void AnswerTwoWaitingDevices() {
  AnswerWaitingDevices({{"ZX-410N", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 192, 0, 2, 20, 255, 255, 255, 0, 192, 0, 2, 1}},
                        {"ZX-410N B", {0x00, 0x11, 0x22, 0x33, 0x44, 0x66, 169, 254, 0, 9, 255, 255, 0, 0, 0, 0, 0, 0}}});
}

std::string AddressOf(CBaseDlg* page, int id) {
  CString text;
  GetAddressText(GetDlgItem(page->m_hWnd, id), text);
  return text.c_str();
}

// Sets the address, then sends the page IPN_FIELDCHANGED for field 3 with the last byte, laid out
// as NMIPADDRESS, as the control does when typing in its last field ends.
void ChangeAddress(CBaseDlg* page, int id, BYTE a, BYTE b, BYTE c, BYTE d) {
  HWND control = GetDlgItem(page->m_hWnd, id);
  SendMessageW(control, IPM_SETADDRESS, 0, LPARAM(MAKEIPADDRESS(a, b, c, d)));
  struct {
    NMHDR hdr;
    int iField;
    int iValue;
  } change{NMHDR{control, UINT_PTR(id), IPN_FIELDCHANGED}, 3, d};
  SendMessageW(page->m_hWnd, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&change));
}

class SetIpPageTest : public NetPagesTest {};

TEST_F(SetIpPageTest, SetIpSendsTheAddressAndMakesItsPort) {
  AnswerDiscovery(false);
  AnswerTwoWaitingDevices();
  setuptest::SetHelperAnswer("Address", "192.0.2.30");
  setuptest::SetHelperAnswer("Description", kZxDeviceId);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  // The Set IP button opens the page with CALL_EWS.
  Click(Wizard()->GetCurrentDlg(), IDC_BTN_SETIP);
  ASSERT_TRUE(Person().WaitForPage("SET_IP.NET"));
  Settle();
  auto* page = Page<CSetIPDlg>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->m_bCallEws);
  EXPECT_EQ(RowsOf(page->m_List, 3), (NetRows{{"ZX-410N", "192.0.2.20", "001122334455"},
                                              {"ZX-410N B", "169.254.0.9", "001122334466"}}));
  EXPECT_FALSE(IsWindowEnabled(page->m_NextButton.m_hWnd));
  // Selecting row 0 fills the MAC and subnet fields and enables Next and the EWS button.
  SelectRow(page->m_List, 0);
  EXPECT_EQ(TextOf(page, IDC_EDIT_MACADDR), "001122334455");
  EXPECT_EQ(AddressOf(page, IDC_SUBNET), "255.255.255.0");
  EXPECT_TRUE(IsWindowEnabled(page->m_NextButton.m_hWnd));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page->m_hWnd, IDC_BTN_EWS)));
  Snapshot(Wizard()->GetWindow(), "SET_IP.NET");
  // The address fields are framed with a sunken edge, as an edit field with a client edge is, with
  // their dots; the labels beside them show the page's white past their text.
  RECT address = ChildRect(page->m_hWnd, GetDlgItem(page->m_hWnd, IDC_IPADDRESS));
  EXPECT_EQ(PixelAt(page->m_hWnd, address.left, address.top), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(PixelAt(page->m_hWnd, address.right - 1, address.bottom - 1), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(PixelAt(page->m_hWnd, (3 * address.left + address.right) / 4, address.top + 4), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PixelAt(page->m_hWnd, address.left - 12, address.top + 2), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(page->m_hWnd, address.left - 12, address.top + 2), PixelAt(page->m_hWnd, 8, address.top + 2));
  // A letter outside a-f beeps and goes, every occurrence of it.
  size_t beeps = Calls("Beep").size();
  Type(page, IDC_EDIT_MACADDR, u"x");
  SetDlgItemTextW(page->m_hWnd, IDC_EDIT_MACADDR, u"00x1122x3344");
  Person().RunUntil([]() { return true; });
  EXPECT_EQ(TextOf(page, IDC_EDIT_MACADDR), "0011223344");
  EXPECT_GT(Calls("Beep").size(), beeps);
  SetDlgItemTextW(page->m_hWnd, IDC_EDIT_MACADDR, u"001122334455");
  Type(page, IDC_EDIT_MACADDR, u"66");
  EXPECT_EQ(TextOf(page, IDC_EDIT_MACADDR), "001122334455") << "the field holds 12 typed characters";
  // A failed send warns and puts back what the list gave.
  ChangeAddress(page, IDC_IPADDRESS, 192, 0, 2, 30);
  setuptest::SetHelperAnswer("SetIP", 5u);
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  Click(page, IDC_RADIO_TCPIP);
  EXPECT_EQ(AddressOf(page, IDC_IPADDRESS), "192.0.2.20");
  EXPECT_FALSE(page->m_bAddressSet);
  // Cancelling the confirmation sends nothing and stays.
  ChangeAddress(page, IDC_IPADDRESS, 192, 0, 2, 30);
  setuptest::SetHelperAnswer("SetIP", 0u);
  size_t sent = Count(setuptest::HelperCalls(), "SetIP(");
  platform::testing::ScriptAnswer("MessageBox", IDCANCEL);
  Click(page, IDC_BUTTON_NEXT);
  EXPECT_EQ(Count(setuptest::HelperCalls(), "SetIP("), int(sent));
  EXPECT_EQ(Person().CurrentSection(), "SET_IP.NET");
  // Confirmed: the address goes to the device, the port IP_<address> is made and its web page opens.
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  auto boxes = Calls("MessageBox");
  ASSERT_GE(boxes.size(), 2u);
  // The second-to-last box is the confirmation listing address, mask and gateway. SetIP receives
  // address, gateway, mask and MAC in that order.
  EXPECT_NE(boxes[boxes.size() - 2].text.find(u"192.0.2.30, the subnet mask 255.255.255.0 and the gateway 192.0.2.1"),
            std::u16string::npos);
  EXPECT_NE(setuptest::HelperCalls().find("SetIP(192.0.2.30,192.0.2.1,255.255.255.0,001122334455)"), std::string::npos);
  EXPECT_NE(setuptest::HelperCalls().find("MySetNetworkPortAdv(IP_192.0.2.30,192.0.2.30,"), std::string::npos);
  auto shell = Calls("ShellExecute");
  ASSERT_FALSE(shell.empty());
  EXPECT_NE(shell.back().text.find(u"http://192.0.2.30"), std::u16string::npos);
  // The selection page, shown next, searched again instead of reusing its results.
  Settle();
  // One search at the start and one after returning: the selection page did not reuse its earlier
  // results.
  EXPECT_EQ(Count(setuptest::HelperCalls(), "SnmpDiscoveryAdv("), 2);
}

TEST_F(SetIpPageTest, SetIpListsOnlyNetworkDevicesWithAMac) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  CNetPrinterMgr& manager = *m_setup->m_pNetPrinterMgr;
  // The list is filled by hand after the first page settles. Only the item with bNetwork set and a
  // MAC is expected as a row, and no GetNetPrinter call may be made.
  manager.m_IPSetList.assign(3, NET_PRINTER_ITEM{});
  for (auto& item : manager.m_IPSetList) ClearNetPrinterItem(&item);
  std::strcpy(manager.m_IPSetList[0].szName, "no MAC");
  manager.m_IPSetList[0].bNetwork = 1;
  std::strcpy(manager.m_IPSetList[1].szName, "not on the network");
  std::strcpy(manager.m_IPSetList[1].szMacAddress, "001122334477");
  std::strcpy(manager.m_IPSetList[2].szName, "listed");
  std::strcpy(manager.m_IPSetList[2].szMacAddress, "001122334488");
  std::strcpy(manager.m_IPSetList[2].szIPAddress, "192.0.2.21");
  manager.m_IPSetList[2].bNetwork = 1;
  Open("SET_IP.NET");
  auto* page = Page<CSetIPDlg>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(setuptest::HelperCalls().find("GetNetPrinter"), std::string::npos) << "the earlier devices are shown";
  EXPECT_EQ(RowsOf(page->m_List, 3), (NetRows{{"listed", "192.0.2.21", "001122334488"}}));
}

TEST_F(SetIpPageTest, MirroredSetIpPageKeepsAddressesLeftToRight) {
  SetOption("RIGHT_ALIGN", "1");
  AnswerTwoWaitingDevices();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Open("SET_IP.NET");
  auto* page = Page<CSetIPDlg>();
  ASSERT_NE(page, nullptr);
  SelectRow(page->m_List, 0);
  // RIGHT_ALIGN mirrors the page and the MAC edit, but the three address controls keep
  // left-to-right layout.
  EXPECT_NE(GetWindowLongW(page->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  EXPECT_NE(GetWindowLongW(GetDlgItem(page->m_hWnd, IDC_EDIT_MACADDR), GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  for (int id : {IDC_IPADDRESS, IDC_SUBNET, IDC_GATEWAY}) {
    EXPECT_EQ(GetWindowLongW(GetDlgItem(page->m_hWnd, id), GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0) << id;
  }
  Snapshot(Wizard()->GetWindow(), "SET_IP.NET-RTL");
}

TEST_F(SetIpPageTest, TcpIpPortFieldsHoldFifteenAndThirtyTwoCharacters) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Open("ADD_TCPIP_PORT.NET");
  auto* page = Page<CAddTcpIpPortDlg>();
  ASSERT_NE(page, nullptr);
  // "192.168.100.200.7" is cut to its first 15 characters and 40 p's to 32.
  Type(page, IDC_EDIT_PORTIP, u"192.168.100.200.7");
  Type(page, IDC_EDIT_PORTNAME, std::u16string(40, u'p'));
  EXPECT_EQ(TextOf(page, IDC_EDIT_PORTIP), "192.168.100.200");
  EXPECT_EQ(TextOf(page, IDC_EDIT_PORTNAME), std::string(32, 'p'));
  Snapshot(Wizard()->GetWindow(), "ADD_TCPIP_PORT.NET");
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("CUSTOM.COMPONENTS"));
  EXPECT_EQ(setuptest::HelperCalls().find("MySetNetworkPort"), std::string::npos) << "this page makes no port";
}

}  // namespace

namespace {

struct GridPrinter {
  const char* name;
  const char* port;
  const char* share;
  bool isDefault;
};

// Replaces the printers this run finishes.
void SetPrinters(CMyPrinter& printers, const std::vector<GridPrinter>& list) {
  printers.ResetPrinterSettings();
  for (size_t i = 0; i < list.size(); ++i) {
    auto s = std::make_unique<PRINTER_SETTING>();
    ClearPrinterSetting(s.get());
    std::snprintf(s->szDriverName, kPrinterText, "Velmora driver %zu", i);
    std::snprintf(s->szPrinterName, kPrinterText, "%s", list[i].name);
    std::snprintf(s->szPortName, kPrinterText, "%s", list[i].port);
    std::snprintf(s->szShareName, kPrinterText, "%s", list[i].share);
    s->bDefault = list[i].isDefault;
    s->bInstalled = 1;
    s->nItemIndex = int(i);
    ASSERT_TRUE(printers.AddPrinterSetting(s.get()));
  }
}

bool Inside(const RECT& inner, const RECT& outer) {
  // Compares left, right and top only; the bottom edge is not checked.
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top;
}

class SetPrinterGridTest : public NetPagesTest {
 protected:
  CSetPrinterDlg* OpenGrid(const std::vector<GridPrinter>& list) {
    // The settings are replaced after the first page appears and before the grid page opens, so
    // the grid builds its rows from them. The function returns null if the start fails.
    if (!Start() || !Person().WaitForPage("SELECT_NET_PRINTER1.NET")) return nullptr;
    SetPrinters(*m_setup->m_pMyPrinter, list);
    Open("SET_PRINTER.NET");
    return Page<CSetPrinterDlg>();
  }
  void Redraw(CMySetPrinterCtl& grid) {
    // RDW_UPDATENOW paints at once, and the tests check control positions and visibility after
    // this paint.
    RedrawWindow(grid.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Person().RunUntil([]() { return true; });
  }
  void TypeInto(HWND edit, const std::u16string& text) {
    SetFocus(edit);
    platform::testing::TypeText(text, edit);
    Person().RunUntil([]() { return true; });
  }
  static std::string Text(HWND window) {
    char16_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return platform::Utf16ToAnsi(text);
  }
};

TEST_F(SetPrinterGridTest, RowsAndControlsFollowTheSettingsAndTheCells) {
  // Setting 1 has no name and gets no row, so grid row 1 is setting 2 while Settings() keeps all
  // three. Port "usb001" matches USB001 apart from case.
  CSetPrinterDlg* page = OpenGrid({{"Velmora ZX-410 PCL 6", "usb001", "ZX410", false},
                                   {"", "USB001", "", false},
                                   {"Velmora ZX-410 PS", "VPORT7:", "", true}});
  ASSERT_NE(page, nullptr);
  CMySetPrinterCtl& grid = page->m_PrinterList;
  // The setting without a name gets no row.
  ASSERT_EQ(grid.GetRowCount(), 2);
  EXPECT_EQ(Text(grid.m_NameEdits[1]->m_hWnd), "Velmora ZX-410 PS");
  // A later row marked default takes the radio from row 0.
  EXPECT_EQ(grid.m_DefaultRadios[0]->GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(grid.m_DefaultRadios[1]->GetCheck(), BST_CHECKED);
  // A port the computer lacks joins the later rows' lists only.
  auto hasPort = [](CComboBox& list, const char* port) {
    for (int i = 0; i < list.GetCount(); ++i) {
      if (list.GetLBText(i) == CString(port)) return true;
    }
    return false;
  };
  EXPECT_FALSE(hasPort(*grid.m_PortLists[0], "VPORT7:"));
  EXPECT_TRUE(hasPort(*grid.m_PortLists[1], "VPORT7:"));
  EXPECT_EQ(grid.m_PortLists[1]->GetLBText(grid.m_PortLists[1]->GetCurSel()), CString("VPORT7:"));
  // Only a row with a share name may be shared; the server box follows.
  EXPECT_TRUE(IsWindowEnabled(grid.m_ShareChecks[0]->m_hWnd));
  EXPECT_FALSE(IsWindowEnabled(grid.m_ShareChecks[1]->m_hWnd));
  EXPECT_TRUE(IsWindowEnabled(page->m_ServerCheck.m_hWnd));
  // Every control sits in its cell.
  Redraw(grid);
  for (int row = 0; row < 2; ++row) {
    RECT item{};
    grid.GetItemRect(row, &item, LVIR_BOUNDS);
    int x = 0;
    RECT cells[4];
    // Cells are laid side by side from the column widths, each 8 pixels taller than its row. The
    // port column, c = 1, is not checked.
    for (int c = 0; c < 4; ++c) {
      int w = int(grid.SendMessage(LVM_GETCOLUMNWIDTH, WPARAM(c)));
      cells[c] = RECT{x, item.top, x + w, item.bottom + 8};
      x += w;
    }
    EXPECT_TRUE(Inside(ChildRect(grid.m_hWnd, grid.m_NameEdits[row]->m_hWnd), cells[0])) << row;
    EXPECT_TRUE(Inside(ChildRect(grid.m_hWnd, grid.m_DefaultRadios[row]->m_hWnd), cells[2])) << row;
    EXPECT_TRUE(Inside(ChildRect(grid.m_hWnd, grid.m_ShareEdits[row]->m_hWnd), cells[3])) << row;
    EXPECT_TRUE(IsWindowVisible(grid.m_DefaultRadios[row]->m_hWnd));
  }
  Snapshot(Wizard()->GetWindow(), "SET_PRINTER.NET");
  // A default cell narrower than high hides its radios until it is wide again.
  int wide = int(grid.SendMessage(LVM_GETCOLUMNWIDTH, 2));
  // A width of 6 is narrower than the row is high, so the radios hide; restoring the saved width
  // shows them again.
  grid.SendMessage(LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(6, 0));
  Redraw(grid);
  EXPECT_FALSE(IsWindowVisible(grid.m_DefaultRadios[0]->m_hWnd));
  grid.SendMessage(LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(wide, 0));
  Redraw(grid);
  EXPECT_TRUE(IsWindowVisible(grid.m_DefaultRadios[0]->m_hWnd));
  // The same port in other letters is no port change.
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  auto settings = Settings();
  EXPECT_EQ(settings[0]->bSetPort, 0);
  EXPECT_EQ(settings[0]->bDefault, 0);
  EXPECT_EQ(settings[2]->bDefault, 1);
  EXPECT_STREQ(settings[1]->szPrinterName, "") << "the setting without a row is left alone";
}

TEST_F(SetPrinterGridTest, ServerInstallSharesEveryRowUnderItsOwnName) {
  CSetPrinterDlg* page = OpenGrid({{"P1", "USB001", "PRINTER", false},
                                   {"P2", "USB001", "PRINTER", false},
                                   {"P3", "USB001", "ABCDEFGH", false},
                                   {"P4", "USB001", "ABCDEFGH", false}});
  ASSERT_NE(page, nullptr);
  CMySetPrinterCtl& grid = page->m_PrinterList;
  // Server mode checks and disables every share check and enables every share edit. Unchecking
  // clears row 0; it is checked again before Next.
  Click(page, IDC_CHECK_SERVER);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(grid.m_ShareChecks[size_t(row)]->GetCheck(), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(grid.m_ShareChecks[size_t(row)]->m_hWnd));
    EXPECT_TRUE(IsWindowEnabled(grid.m_ShareEdits[size_t(row)]->m_hWnd));
  }
  Click(page, IDC_CHECK_SERVER);
  EXPECT_EQ(grid.m_ShareChecks[0]->GetCheck(), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowEnabled(grid.m_ShareEdits[0]->m_hWnd));
  Click(page, IDC_CHECK_SERVER);
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  auto settings = Settings();
  // Repeated share names are numbered: the second PRINTER becomes PRINTER1, and the second
  // ABCDEFGH becomes ABCDEFG1, keeping 8 characters by replacing the last one.
  const char* expected[4] = {"PRINTER", "PRINTER1", "ABCDEFGH", "ABCDEFG1"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(settings[size_t(i)]->szShareName, expected[i]) << i;
    EXPECT_EQ(settings[size_t(i)]->bShare, 1);
  }
  std::string key = std::string(GetInstallingKeyPath().c_str()) + "\\Items\\" +
                    m_setup->m_ItemList.GetItem(0).m_cstrName.c_str();
  DWORD share = 0;
  EXPECT_EQ(CRegistry::GetValue(key.c_str(), "Share", &share), 0u);
  EXPECT_EQ(share, 1u);
}

TEST_F(SetPrinterGridTest, ForbiddenCharactersGoWithOneWarningAndTakenNamesAreRefused) {
  ASSERT_TRUE(setuptest::AddPrinterWithDriver(*m_machine, u"Someone Elses Printer", u"Other Driver"));
  CSetPrinterDlg* page = OpenGrid({{"P1", "USB001", "SHARE1", false}, {"P2", "USB001", "SHARE2", false}});
  ASSERT_NE(page, nullptr);
  CMySetPrinterCtl& grid = page->m_PrinterList;
  size_t boxes = Calls("MessageBox").size();
  // SetCheck alone does not send BN_CLICKED, so the notification is sent by hand for the grid to
  // enable the share edit.
  grid.m_ShareChecks[0]->SetCheck(BST_CHECKED);
  grid.SendMessage(WM_COMMAND, MAKEWPARAM(CMySetPrinterCtl::kShareCheckId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(grid.m_ShareChecks[0]->m_hWnd));
  SetWindowTextW(grid.m_ShareEdits[0]->m_hWnd, u"");
  // Typing brings one warning for each forbidden key. A single SetWindowText carrying two
  // forbidden characters is one change, so it brings one warning.
  TypeInto(grid.m_ShareEdits[0]->m_hWnd, u"A,B\\C");
  EXPECT_EQ(Text(grid.m_ShareEdits[0]->m_hWnd), "ABC");
  auto calls = Calls("MessageBox");
  ASSERT_EQ(calls.size(), boxes + 2) << "one warning for each forbidden character typed";
  EXPECT_EQ(platform::Utf16ToAnsi(calls.back().text), "A share name cannot hold commas, slashes or backslashes.");
  // One paste with two forbidden characters: one warning.
  SetWindowTextW(grid.m_NameEdits[1]->m_hWnd, u"Office!,Laser");
  Person().RunUntil([]() { return true; });
  EXPECT_EQ(Text(grid.m_NameEdits[1]->m_hWnd), "OfficeLaser");
  EXPECT_EQ(Calls("MessageBox").size(), boxes + 3);
  // The same name twice, in any case, stays on the page with the warning.
  SetWindowTextW(grid.m_NameEdits[1]->m_hWnd, u"p1");
  Click(page, IDC_BUTTON_NEXT);
  EXPECT_EQ(Person().CurrentSection(), "SET_PRINTER.NET");
  EXPECT_EQ(platform::Utf16ToAnsi(Calls("MessageBox").back().text),
            "Two printers cannot have the same name, and a printer of this computer already has this name.");
  // A name another printer of this computer has is refused as well.
  SetWindowTextW(grid.m_NameEdits[1]->m_hWnd, u"someone elses printer");
  size_t before = Calls("MessageBox").size();
  Click(page, IDC_BUTTON_NEXT);
  EXPECT_EQ(Person().CurrentSection(), "SET_PRINTER.NET");
  EXPECT_EQ(Calls("MessageBox").size(), before + 1);
  SetWindowTextW(grid.m_NameEdits[1]->m_hWnd, u" Office Laser ");
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  EXPECT_STREQ(Settings()[1]->szPrinterName, "Office Laser");
  EXPECT_STREQ(Settings()[0]->szShareName, "ABC");
}

class SetPrinter1Test : public NetPagesTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The run installed "Velmora ZX-410 PCL 6"; `other` is another printer, the system's default.
  CSetPrinter1Dlg* OpenNamePage(bool other) {
    // With `other`, Front Desk is added and made the system default first. The run's settings are
    // then replaced by one default setting for the installed printer, so the page names that
    // printer.
    if (other) {
      if (!setuptest::AddPrinterWithDriver(*m_machine, u"Front Desk", u"Other Driver")) return nullptr;
      SetDefaultPrinterW(u"Front Desk");
    }
    if (!setuptest::AddPrinterWithDriver(*m_machine, u"Velmora ZX-410 PCL 6", u"Velmora ZX-410 PCL 6")) return nullptr;
    if (!Start() || !Person().WaitForPage("SELECT_NET_PRINTER1.NET")) return nullptr;
    CMyPrinter& printers = *m_setup->m_pMyPrinter;
    printers.ResetPrinterSettings();
    auto s = std::make_unique<PRINTER_SETTING>();
    ClearPrinterSetting(s.get());
    std::snprintf(s->szDriverName, kPrinterText, "Velmora ZX-410 PCL 6");
    std::snprintf(s->szPrinterName, kPrinterText, "Velmora ZX-410 PCL 6");
    s->bDefault = 1;
    s->bInstalled = 1;
    printers.AddPrinterSetting(s.get());
    Open("SET_PRINTER1.NET");
    return Page<CSetPrinter1Dlg>();
  }
  std::string DefaultPrinter() {
    char16_t name[260] = {};
    DWORD size = 260;
    // Gives an empty string when no default printer is set.
    return GetDefaultPrinterW(name, &size) ? platform::Utf16ToAnsi(name) : "";
  }
  bool PrinterExists(const char16_t* name) {
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &handle, nullptr)) return false;
    ClosePrinter(handle);
    return true;
  }
};

TEST_P(SetPrinter1Test, RenamesThePrinterAndAnswersTheDefaultQuestion) {
  // The parameter picks Yes or No for the default question. A typed comma warns once, and "front
  // desk" is refused whatever its case.
  bool yes = GetParam();
  CSetPrinter1Dlg* page = OpenNamePage(true);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(TextOf(page, IDC_EDIT_PRINTER_NAME), "Velmora ZX-410 PCL 6");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page->m_hWnd, IDC_BUTTON_NO)));
  if (yes) Snapshot(Wizard()->GetWindow(), "SET_PRINTER1.NET");
  // A comma warns once and goes.
  size_t boxes = Calls("MessageBox").size();
  SetDlgItemTextW(page->m_hWnd, IDC_EDIT_PRINTER_NAME, u"");
  Type(page, IDC_EDIT_PRINTER_NAME, u"Office, ZX");
  EXPECT_EQ(TextOf(page, IDC_EDIT_PRINTER_NAME), "Office ZX");
  EXPECT_EQ(Calls("MessageBox").size(), boxes + 1);
  // Another printer's name is refused.
  SetDlgItemTextW(page->m_hWnd, IDC_EDIT_PRINTER_NAME, u"front desk");
  Click(page, IDC_BUTTON_NEXT);
  EXPECT_EQ(Person().CurrentSection(), "SET_PRINTER1.NET");
  EXPECT_EQ(Calls("MessageBox").size(), boxes + 2);
  SetDlgItemTextW(page->m_hWnd, IDC_EDIT_PRINTER_NAME, u"Office ZX");
  Click(page, yes ? IDC_BUTTON_YES : IDC_BUTTON_NO);
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  EXPECT_TRUE(PrinterExists(u"Office ZX"));
  EXPECT_FALSE(PrinterExists(u"Velmora ZX-410 PCL 6"));
  EXPECT_STREQ(Settings()[0]->szPrinterName, "Office ZX");
  // After the rename the old name is gone. The default follows the choice: Yes gives Office ZX, No
  // keeps Front Desk.
  EXPECT_EQ(DefaultPrinter(), yes ? "Office ZX" : "Front Desk");
}

INSTANTIATE_TEST_SUITE_P(Default, SetPrinter1Test, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Yes") : std::string("No"); });

// With no other printer the question is hidden. An unchanged name logs no rename, and the hidden
// Yes keeps the printer as default.
TEST_F(SetPrinter1Test, OnlyThisRunsPrinterHidesTheQuestionAndKeepsItsName) {
  CSetPrinter1Dlg* page = OpenNamePage(false);
  ASSERT_NE(page, nullptr);
  for (int id : {IDC_DESCRIPTION, IDC_BUTTON_YES, IDC_BUTTON_NO}) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page->m_hWnd, id))) << id;
  }
  // Keeping the name renames nothing; the hidden choice (Yes) still applies.
  Click(page, IDC_BUTTON_NEXT);
  ASSERT_TRUE(Person().WaitForPage("FINISH.END"));
  EXPECT_EQ(Log().find("Printer name as"), std::string::npos);
  EXPECT_TRUE(PrinterExists(u"Velmora ZX-410 PCL 6"));
  EXPECT_EQ(DefaultPrinter(), "Velmora ZX-410 PCL 6");
}

}  // namespace

namespace {

class NetPagePicturesTest : public NetPagesTest {};

// Every page and dialog of the network road and the printer names, in English and in German.
TEST_F(NetPagePicturesTest, EveryPageAndDialogInEnglishAndGerman) {
  AnswerDiscovery(true);
  AnswerTwoWaitingDevices();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Person().WaitForPage("SELECT_NET_PRINTER1.NET"));
  Settle();
  SetPrinters(*m_setup->m_pMyPrinter, {{"Velmora ZX-410 PCL 6", "USB001", "ZX410PCL", true},
                                       {"Velmora ZX-410 PS", "USB001", "ZX410PS", false}});
  // The English pass runs first. The German pass switches language and waits until the
  // abbreviation is GR before opening the pages again.
  for (const char* suffix : {"", "-GR"}) {
    if (*suffix) {
      PostUserCommand("CT_CHANGE_LANG", "0x0007");
      ASSERT_TRUE(Person().RunUntil([&]() { return GetLangInfo().m_cstrLangAbbr == CString("GR"); }));
      Settle();
    }
    for (const char* section : {"SELECT_NET_PRINTER1.NET", "SET_IP.NET", "ADD_TCPIP_PORT.NET", "SET_PRINTER.NET",
                                "SET_PRINTER1.NET"}) {
      Open(section);
      ASSERT_EQ(Person().CurrentSection(), section);
      Snapshot(Wizard()->GetWindow(), std::string(section) + suffix);
    }
    Open("SELECT_NET_PRINTER1.NET");
    auto* page = Page<CSelectNetPrinterDlg>();
    ASSERT_NE(page, nullptr);
    if (*suffix) {
      EXPECT_NE(WizardPerson::FindByText(page->m_hWnd, u"Aktualisieren"), nullptr);
    }
    // The search window as it stands over the page while a search runs.
    page->m_Search.Start(page, "NET_SEARCH_WIN", CNetSearch::SNMP_SEARCH);
    ASSERT_NE(page->m_Search.GetWindow(), nullptr);
    Snapshot(page->m_Search.GetWindow()->m_hWnd, std::string("NET_SEARCH_WIN") + suffix);
    Settle();
    // The two modal dialogs.
    platform::testing::SetModalHook([&](HWND dialog) {
      char16_t title[128] = {};
      GetWindowTextW(dialog, title, 128);
      // The community dialog is told apart by its edit and cancelled; the wireless dialog closes
      // with IDC_MODAL_OK. CT_DO_MODAL opens the wireless dialog directly.
      bool community = GetDlgItem(dialog, IDC_EDIT_COMMUNITY) != nullptr;
      Snapshot(dialog, std::string(community ? "COMMUNITY_DLG" : "NORMAL.WIRELESS") + suffix);
      UINT id = community ? UINT(IDCANCEL) : UINT(IDC_MODAL_OK);
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    });
    Click(page, IDC_BUTTON_ADVANCED);
    RunWizardCommand("CT_DO_MODAL", "NORMAL.WIRELESS");
    platform::testing::SetModalHook(nullptr);
  }
}

}  // namespace
