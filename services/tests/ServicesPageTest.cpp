// The Services page of the devtools printer in printing preferences (drvpanel's bridge loading
// devtools): buttons, labels and states for the models' service lists, the Internet services list,
// the stacking of the buttons, context help, and pictures of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CServicesBase.h"
#include "DevToolsTestSupport.h"
#include "ServicesIds.h"
#include "platform/Text.h"
#include "platform/testing/MemoryFaults.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using devtoolstest::Enabled;
using devtoolstest::ItemText;
using devtoolstest::Visible;
using qxtest::DevToolsPrinterSetup;

class ServicesPage : public ::testing::Test {
 protected:
  void Install(const DevToolsPrinterSetup& setup) {
    std::string why;
    ASSERT_TRUE(qxtest::InstallDevToolsPrinter(devtoolstest::kPrinter, setup, &printer_, &why)) << why;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  void SetDword(LPCWSTR name, DWORD value) {
    SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
  }
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

bool HasPicture(HWND page, int id) { return SendDlgItemMessageW(page, id, BM_GETIMAGE, IMAGE_BITMAP, 0) != 0; }

// A control's rectangle in the page's client coordinates.
RECT PlaceOf(HWND page, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(page, id), &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::vector<std::u16string> ListEntries(HWND page) {
  std::vector<std::u16string> entries;
  LRESULT count = SendDlgItemMessageW(page, IDC_INET_LIST, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[300] = {};
    SendDlgItemMessageW(page, IDC_INET_LIST, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

// A placed button or label stands inside the device services' frame and clear of the logo.
void ExpectInsideTheFrame(HWND page, int id) {
  RECT r = PlaceOf(page, id), group = PlaceOf(page, IDC_SERVICES_GROUP), logo = PlaceOf(page, IDC_LOGO), overlap{};
  EXPECT_TRUE(r.left >= group.left && r.right <= group.right && r.top >= group.top &&
              r.bottom <= group.bottom - GetSystemMetrics(SM_CYEDGE))
      << id << " at " << r.left << "," << r.top << ".." << r.right << "," << r.bottom << ", the group at "
      << group.left << "," << group.top << ".." << group.right << "," << group.bottom;
  EXPECT_FALSE(IntersectRect(&overlap, &r, &logo)) << id << " over the logo from " << logo.top;
}

TEST_F(ServicesPage, FullModelPlacesEveryServiceAndLetsGoWhenTheSheetCloses) {
  DevToolsPrinterSetup setup;
  setup.toolboxPath = qxtest::kBrowserPath;
  Install(setup);
  bool loadedMeanwhile = false;
  devtoolstest::WithServicesPage(printer_, [&](HWND sheet, HWND page) {
    loadedMeanwhile = GetModuleHandleW(u"devtools.dll") != nullptr;
    struct Pair {
      int button, label;
      bool shown;
      const char16_t* text;
    };
    const Pair pairs[] = {
        {IDC_LIGHTS, IDC_LIGHTS_TEXT, true, u"Help &with Printer Lights"},
        {IDC_SUPPLIES, IDC_SUPPLIES_TEXT, true, u"Suppl&ies Information"},
        {IDC_EWS, IDC_EWS_TEXT, true, u"&Launch Embedded Web Server"},
        {IDC_SUPPORT_SITE, IDC_SUPPORT_SITE_TEXT, true, u"Launch Product &Support Website"},
        {IDC_CONFIG_PAGE, IDC_CONFIG_PAGE_TEXT, true, u"&Print Configuration Page"},
        {IDC_TOOLBOX, IDC_TOOLBOX_TEXT, true, u"Ser&vice this device"},
        {IDC_COLOR_LOG, IDC_COLOR_LOG_TEXT, true, u"Print c&olor usage job log"},
        {IDC_EWS_STATUS, IDC_EWS_STATUS_TEXT, true, u"&Status of my Printer"},
        {IDC_EWS_MEDIA, IDC_EWS_MEDIA_TEXT, true, u"&Check Media Available"},
        {IDC_EWS_QUEUE, IDC_EWS_QUEUE_TEXT, true, u"&Manage my Printer's Queue"},
        {IDC_EWS_DOCS, IDC_EWS_DOCS_TEXT, true, u"Access &User Documentation"},
        {IDC_EWS_TROUBLE, IDC_EWS_TROUBLE_TEXT, true, u"&Troubleshoot my Printer"},
        {IDC_CALIBRATE, IDC_CALIBRATE_TEXT, true, u"&Calibrate the Device"},
        {IDC_CLEAN, IDC_CLEAN_TEXT, true, u"&Clean the print cartridges"},
        // The web server is usable: colour calibration is left to it.
        {IDC_CAL_COLOR, IDC_CAL_COLOR_TEXT, false, nullptr},
        {IDC_QXVD, IDC_QXVD_TEXT, false, nullptr},
    };
    for (const Pair& p : pairs) {
      SCOPED_TRACE(p.button);
      EXPECT_EQ(Visible(page, p.button), p.shown);
      EXPECT_EQ(Visible(page, p.label), p.shown);
      EXPECT_EQ(Enabled(page, p.button), p.shown);
      EXPECT_EQ(Enabled(page, p.label), p.shown);
      if (p.text) {
        EXPECT_EQ(ItemText(page, p.label), p.text);
      }
      // Each label stands beside its own button: its middle within the button's rows.
      if (p.shown) {
        RECT button = PlaceOf(page, p.button), label = PlaceOf(page, p.label);
        LONG middle = (label.top + label.bottom) / 2;
        EXPECT_TRUE(middle >= button.top && middle < button.bottom)
            << "label " << p.label << " at " << label.top << ".." << label.bottom << ", button at " << button.top
            << ".." << button.bottom;
        for (int id : {p.button, p.label}) ExpectInsideTheFrame(page, id);
        EXPECT_TRUE(HasPicture(page, p.button));
      }
    }
    // Below the Internet services the rows start where the lights' label stands in the template
    // (84 dialog units down), and the device services' group keeps its own place (74).
    RECT template385{63, 84, 63, 84}, template389{8, 74, 8, 74};
    MapDialogRect(page, &template385);
    MapDialogRect(page, &template389);
    EXPECT_EQ(PlaceOf(page, IDC_TOOLBOX).top, template385.top);
    EXPECT_EQ(PlaceOf(page, IDC_SERVICES_GROUP).top, template389.top);
    EXPECT_TRUE(Visible(page, IDC_SERVICES_GROUP));
    EXPECT_EQ(ItemText(page, IDC_SERVICES_GROUP), u"Device services");
    EXPECT_EQ(ItemText(page, IDC_HELP_BUTTON), u"Help");
    // The pointer over a service button is the hand.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    SendDlgItemMessageW(page, IDC_CLEAN, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/services_full.png"));
  });
  EXPECT_TRUE(loadedMeanwhile);
  // ServicesDeInit released the object, and drvpanel then let devtools go.
  EXPECT_EQ(GetModuleHandleW(u"devtools.dll"), nullptr);
}

TEST_F(ServicesPage, CleanAndAlignAloneGetTheirLabelsAndStack) {
  DevToolsPrinterSetup setup;
  // The clean's display text names its label's string.
  setup.services = {{"Clean", "Clean_61"}, {"Align", "172"}};
  setup.internetServices = {};
  setup.ewsAddress = u"";
  Install(setup);
  devtoolstest::WithServicesPage(printer_, [&](HWND sheet, HWND page) {
    EXPECT_TRUE(Visible(page, IDC_CLEAN) && Visible(page, IDC_CALIBRATE));
    EXPECT_EQ(ItemText(page, IDC_CLEAN_TEXT), u"Clean print cartridges");
    EXPECT_EQ(ItemText(page, IDC_CALIBRATE_TEXT), u"&Calibrate the Device");
    EXPECT_FALSE(Visible(page, IDC_INET_LIST));
    EXPECT_FALSE(Enabled(page, IDC_INET_GO));
    EXPECT_FALSE(Visible(page, IDC_EWS));
    // The device services take the Internet services' place; two buttons stand 20 pixels apart.
    RECT calibrate = PlaceOf(page, IDC_CALIBRATE), clean = PlaceOf(page, IDC_CLEAN);
    EXPECT_EQ(clean.top - calibrate.bottom, 20);
    EXPECT_EQ(PlaceOf(page, IDC_CALIBRATE_TEXT).top, calibrate.top);
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/services_minimal.png"));
  });
}

TEST_F(ServicesPage, ThreeButtonsStandThirteenPixelsApart) {
  DevToolsPrinterSetup setup;
  setup.services = {{"Clean", "Clean_275"}, {"ConfigurationPage", "x"}, {"AlignSemi", "172"}};
  setup.internetServices = {};
  Install(setup);
  devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
    RECT config = PlaceOf(page, IDC_CONFIG_PAGE), align = PlaceOf(page, IDC_CALIBRATE), clean = PlaceOf(page, IDC_CLEAN);
    EXPECT_EQ(align.top - config.bottom, 13);
    EXPECT_EQ(clean.top - align.bottom, 13);
    EXPECT_LT(config.top, PlaceOf(page, IDC_LIGHTS).top) << "rows start at the toolbox row";
  });
}

// Eight rows with few pairs beside their buttons (the online-support program beside the toolbox,
// the colour usage log beside cleaning, no web page) fit too, below the Internet services or in
// their place: the gaps shrink to the room left.
TEST_F(ServicesPage, RowsWithoutTheWebPagesStayInsideTheFrame) {
  for (bool internet : {true, false}) {
    SCOPED_TRACE(internet ? "below the Internet services" : "in their place");
    platform::testing::TempMachine machine;
    DevToolsPrinterSetup setup;
    setup.services = {};
    for (const qxtest::ServiceOption& option : qxtest::FullServiceOptions()) {
      if (option.second.front() != '/') setup.services.push_back(option);
    }
    setup.services.push_back({"LaunchQXVD", "Desk"});
    if (!internet) setup.internetServices = {};
    HANDLE printer = nullptr;
    std::string why;
    ASSERT_TRUE(qxtest::InstallDevToolsPrinter(devtoolstest::kPrinter, setup, &printer, &why)) << why;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\QX Printers\\Desk", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    devtoolstest::WithServicesPage(printer, [&](HWND, HWND page) {
      EXPECT_EQ(Visible(page, IDC_INET_LIST), internet);
      for (int id : {IDC_TOOLBOX, IDC_QXVD, IDC_LIGHTS, IDC_EWS, IDC_CONFIG_PAGE, IDC_SUPPORT_SITE, IDC_SUPPLIES,
                     IDC_CALIBRATE, IDC_CLEAN, IDC_COLOR_LOG}) {
        EXPECT_TRUE(Visible(page, id)) << id;
        ExpectInsideTheFrame(page, id);
      }
      EXPECT_FALSE(Visible(page, IDC_EWS_STATUS));
    });
    ClosePrinter(printer);
  }
}

TEST_F(ServicesPage, CalibrateColorOnlyWithoutAUsableWebServer) {
  for (bool web : {true, false}) {
    SCOPED_TRACE(web);
    platform::testing::TempMachine machine;
    DevToolsPrinterSetup setup;
    setup.services = {{"CalibrateColor", "c"}, {"EmbeddedServer", "e"}, {"PrnStat", "/s"}, {"Trouble", "/t"},
                      {"QXColorUsageLogFile", "log"}};
    setup.ewsAddress = web ? u"192.168.0.20,0" : u"";
    HANDLE printer = nullptr;
    std::string why;
    ASSERT_TRUE(qxtest::InstallDevToolsPrinter(devtoolstest::kPrinter, setup, &printer, &why)) << why;
    devtoolstest::WithServicesPage(printer, [&](HWND, HWND page) {
      EXPECT_EQ(Visible(page, IDC_CAL_COLOR), !web);
      EXPECT_EQ(Visible(page, IDC_EWS), web);
      // Without the web server its pages show, disabled, with their texts.
      EXPECT_TRUE(Visible(page, IDC_EWS_STATUS));
      EXPECT_EQ(Enabled(page, IDC_EWS_STATUS), web);
      EXPECT_EQ(ItemText(page, IDC_EWS_STATUS_TEXT), u"&Status of my Printer");
      EXPECT_EQ(ItemText(page, IDC_EWS_TROUBLE_TEXT),
                web ? u"&Troubleshoot my Printer" : u"&Troubleshoot my Printer (web server not available)");
      // The colour usage log is read through the web server.
      EXPECT_EQ(Visible(page, IDC_COLOR_LOG), web);
    });
    ClosePrinter(printer);
  }
}

// The help map the page gave WinHelpW: the "control=context" pairs.
std::u16string LastHelpPairs() {
  auto calls = platform::testing::UiCalls();
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->kind == "WinHelp") return it->detail;
  }
  return u"<none>";
}

TEST_F(ServicesPage, ServiceKeysGiveLabelPictureAndHelp) {
  struct Row {
    const char* key;
    const char16_t* label;
    const char16_t* pair;
  };
  for (Row row : {Row{"PrnStat_SID_301_BID_280_HID_15600", u"Printer status at a glance", u"208=15600"},
                  Row{"PrnStat", u"&Status of my Printer", u"208=4294967295"}}) {
    SCOPED_TRACE(row.key);
    platform::testing::TempMachine machine;
    platform::testing::ResetUiScript();
    DevToolsPrinterSetup setup;
    setup.services = {{row.key, "/status"}, {"Clean", "Clean_275"}};
    HANDLE printer = nullptr;
    std::string why;
    ASSERT_TRUE(qxtest::InstallDevToolsPrinter(devtoolstest::kPrinter, setup, &printer, &why)) << why;
    devtoolstest::WithServicesPage(printer, [&](HWND, HWND page) {
      EXPECT_EQ(ItemText(page, IDC_EWS_STATUS_TEXT), row.label);
      EXPECT_TRUE(HasPicture(page, IDC_EWS_STATUS));
      HELPINFO info{};
      info.cbSize = sizeof(info);
      info.iContextType = HELPINFO_WINDOW;
      info.iCtrlId = IDC_EWS_STATUS;
      info.hItemHandle = GetDlgItem(page, IDC_EWS_STATUS);
      SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    });
    std::u16string pairs = LastHelpPairs();
    EXPECT_NE(pairs.find(row.pair), std::u16string::npos) << platform::Utf16ToUtf8(pairs);
    ClosePrinter(printer);
  }
}

// The whole help map WinHelpW gets: every control of the page with its topic, the web-server pages
// with the topics their keys carry.
TEST_F(ServicesPage, HelpMapGivesEveryControlItsTopic) {
  DevToolsPrinterSetup setup;
  for (auto& [key, text] : setup.services) {
    for (auto [prefix, help] : {std::pair{"PrnStat", "15601"}, std::pair{"CkMedia", "15602"},
                                std::pair{"ManageQ", "15603"}, std::pair{"UserHlp", "15604"},
                                std::pair{"Trouble", "15605"}}) {
      if (key == prefix) key = key + "_SID_236_BID_270_HID_" + help;
    }
  }
  Install(setup);
  platform::testing::ResetUiScript();
  HWND item = nullptr;
  devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
    item = GetDlgItem(page, IDC_LIGHTS);
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = IDC_LIGHTS;
    info.hItemHandle = item;
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  });
  std::vector<platform::testing::UiCall> help;
  for (const auto& call : platform::testing::UiCalls()) {
    if (call.kind == "WinHelp") help.push_back(call);
  }
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].flags, UINT(HELP_WM_HELP));
  EXPECT_EQ(help[0].owner, item);
  const std::u16string none = u"4294967295";
  EXPECT_EQ(help[0].detail,
            u"388=15537;392=15494;101=15496;207=15495;386=15285;391=15492;393=15286;208=15601;209=15602;210=15603;"
            u"213=15604;214=15605;385=" + none + u";212=" + none + u";394=" + none + u";417=" + none + u";396=" +
                none + u";397=" + none + u";398=" + none + u";384=" + none + u";387=" + none + u";390=" + none +
                u";399=" + none + u";395=" + none + u";211=" + none + u";389=" + none + u";102=15054;111=" + none +
                u";400=15538;428=15541;427=15541;426=15541;430=15541;218=15559;421=15560;424=" + none +
                u";423=15561;422=15560");
}

TEST_F(ServicesPage, ContextHelpGoesThroughWinHelpAlsoOverADisabledControl) {
  DevToolsPrinterSetup setup;
  setup.services = {{"Clean", "Clean_275"}, {"PrnStat", "/s"}};
  setup.ewsAddress = u"";  // the status page's button is placed disabled
  Install(setup);
  platform::testing::ResetUiScript();
  HWND pageSeen = nullptr, cleanSeen = nullptr;
  devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
    pageSeen = page;
    cleanSeen = GetDlgItem(page, IDC_CLEAN);
    ASSERT_FALSE(Enabled(page, IDC_EWS_STATUS));
    // Right click on an enabled control: the control is the one asked about.
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(cleanSeen), 0);
    // Over the disabled button the click reaches the page: the page asks, at the point.
    RECT r{};
    GetWindowRect(GetDlgItem(page, IDC_EWS_STATUS), &r);
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page), MAKELPARAM(r.left + 2, r.top + 2));
    // Away from every control of the map nothing is asked.
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(page), MAKELPARAM(1, 1));
    // Help asked for the page itself or for a menu item is not the map's.
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = IDC_CLEAN;
    info.hItemHandle = page;
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    info.iContextType = 2;  // a menu item's help
    info.hItemHandle = cleanSeen;
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    // A control the map does not name has no topic.
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = 9999;
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    // The Help button shows the page's topic.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_HELP_BUTTON, 0), 0);
  });
  std::vector<platform::testing::UiCall> help;
  for (const auto& call : platform::testing::UiCalls()) {
    if (call.kind == "WinHelp" || call.kind == "HtmlHelp") help.push_back(call);
  }
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(help[0].kind, "WinHelp");
  EXPECT_EQ(help[0].flags, UINT(HELP_CONTEXTMENU));
  EXPECT_EQ(help[0].owner, cleanSeen);
  EXPECT_NE(help[0].detail.find(u"393=15286"), std::u16string::npos);
  EXPECT_EQ(help[1].kind, "WinHelp");
  EXPECT_EQ(help[1].owner, pageSeen);
  EXPECT_EQ(help[2].kind, "HtmlHelp");
  EXPECT_NE(help[2].detail.find(u"102=15243"), std::u16string::npos);
}

// What the page reads of the driver (its record, the component names of its INI file) is kept only
// while the page is built: the next page names the help file the changed INI file gives.
TEST_F(ServicesPage, HelpFileFollowsTheDriverIniFromOnePageToTheNext) {
  DevToolsPrinterSetup setup;
  setup.services = {{"Clean", "Clean_275"}};
  Install(setup);
  auto helpFileOfPage = [&] {
    platform::testing::ResetUiScript();
    devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_HELP_BUTTON, 0), 0);
    });
    for (const auto& call : platform::testing::UiCalls()) {
      if (call.kind == "HtmlHelp") return call.title.substr(call.title.rfind(u'\\') + 1);
    }
    return std::u16string();
  };
  EXPECT_EQ(helpFileOfPage().substr(0, 3), u"sta");
  DWORD needed = 0;
  GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, info.data(), needed, &needed));
  std::u16string ini;
  for (const WCHAR* f = reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pDependentFiles; f && *f; f += lstrlenW(f) + 1) {
    std::u16string name = f;
    if (name.size() > 4 && name.substr(name.size() - 4) == u".ini") ini = name;
  }
  ASSERT_FALSE(ini.empty());
  ASSERT_TRUE(WritePrivateProfileStringW(u"ComponentFiles", u"Component_R_D", u"uitexts.dll", ini.c_str()));
  EXPECT_EQ(helpFileOfPage().substr(0, 3), u"uit");
}

const std::vector<std::string> kFour = {"InetChoose", "Inet_SID_264_BID_514_HID_266", "Inet_SID_251_BID_514_HID_267",
                                        "Inet_SID_279_BID_514_HID_280", "QXLumbrookEnd"};
// The switches of the Internet services, set on one printer row after row (read each time the page
// opens).
TEST_F(ServicesPage, InternetServicesListOnlyWhatTheirSwitchesLeaveOn) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char16_t*, DWORD>> switches;
    std::vector<std::u16string> listed;
    std::u16string lastDescription;
  };
  const std::u16string choose = u"Choose an Internet service";
  const std::u16string order = u"Order ink and paper online.";
  const Row rows[] = {
      {"all_listed", {}, {choose, u"Online diagnostics", u"Online support", u"Order supplies"}, order},
      {"switch_one_lists", {{u"TalvOnlineDiag", 1}}, {choose, u"Online diagnostics", u"Online support", u"Order supplies"},
       order},
      {"low_word_zero_leaves_out", {{u"TalvOnlineDiag", 65536}}, {choose, u"Online support", u"Order supplies"}, order},
      {"zero_leaves_out", {{u"TalvOnlineDiag", 1}, {u"TalvOnlineSupport", 0}, {u"TalvOnlineOrderSupplies", 0}},
       {choose, u"Online diagnostics"}, u"Diagnose the printer on the web."}};
  DevToolsPrinterSetup setup;
  setup.services = {{"Clean", "Clean_275"}};
  setup.internetServices = kFour;
  Install(setup);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (auto [name, value] : row.switches) SetDword(name, value);
    devtoolstest::WithServicesPage(printer_, [&](HWND sheet, HWND page) {
      EXPECT_TRUE(Visible(page, IDC_INET_LIST));
      EXPECT_TRUE(Visible(page, IDC_INET_GROUP));
      EXPECT_EQ(ItemText(page, IDC_INET_GROUP), u"&Internet Services");
      EXPECT_EQ(ListEntries(page), row.listed);
      EXPECT_FALSE(Enabled(page, IDC_INET_GO)) << "the first entry is selected";
      // Choosing the last entry shows its own description and enables Go!.
      SendDlgItemMessageW(page, IDC_INET_LIST, CB_SETCURSEL, row.listed.size() - 1, 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_LIST, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_INET_LIST)));
      EXPECT_TRUE(Enabled(page, IDC_INET_GO));
      EXPECT_EQ(ItemText(page, IDC_INET_DESCRIPTION), row.lastDescription);
      // Back on the first entry ("choose"), Go! has nothing to launch.
      SendDlgItemMessageW(page, IDC_INET_LIST, CB_SETCURSEL, 0, 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_LIST, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_INET_LIST)));
      EXPECT_FALSE(Enabled(page, IDC_INET_GO));
      if (std::string(row.name) == "all_listed") {
        EXPECT_TRUE(
            platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/services_internet.png"));
      }
    });
  }
}

// A list whose first keyword is the end shows the Internet controls with nothing to choose.
TEST_F(ServicesPage, InternetServicesEndingFirstListNothing) {
  DevToolsPrinterSetup setup;
  setup.services = {{"Clean", "Clean_275"}};
  setup.internetServices = {"QXLumbrookEnd", "InetChoose"};
  Install(setup);
  devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
    EXPECT_TRUE(Visible(page, IDC_INET_LIST));
    EXPECT_TRUE(ListEntries(page).empty());
    EXPECT_FALSE(Enabled(page, IDC_INET_GO));
  });
}

// The entries after one left out keep list positions equal to table positions: Go! launches the
// entry the list shows.
TEST_F(ServicesPage, GoLaunchesTheEntryTheListShows) {
  ASSERT_TRUE(qxtest::InstallTestBrowser());
  DevToolsPrinterSetup setup;
  setup.services = {{"Clean", "Clean_275"}};
  setup.internetServices = kFour;
  Install(setup);
  SetDword(u"TalvOnlineDiag", 0);
  devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
    SendDlgItemMessageW(page, IDC_INET_LIST, CB_SETCURSEL, 1, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_LIST, CBN_SELCHANGE), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_INET_GO, 0), 0);
  });
  std::vector<std::u16string> lines;
  for (int i = 0; i < 100 && lines.empty(); ++i, Sleep(50)) lines = qxtest::StartedCommandLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], u"\"C:\\Program Files\\QX Browser\\qxshellpeer.exe\" "
                      u"\"http://support.example.com/contact?h_lang=en&h_cc=us\"");
}

// The page of a hand-made sheet of the printer: `onPage` runs on the page (the sheet is cancelled
// after it), `onDialog` on each maintenance dialog opened from the page meanwhile.
void RunHandMadePage(HANDLE printer, const std::function<void(HWND page)>& onPage,
                     const std::function<void(HWND dialog)>& onDialog) {
  devtoolstest::HandMadeHost host(printer);
  ASSERT_TRUE(host.Ok());
  PROPSHEETPAGEW page{};
  LPCWSTR dialog = nullptr;
  ASSERT_TRUE(host.Init(&page, &dialog));
  bool sheetSeen = false;
  devtoolstest::RunSheet(page, [&](HWND window) {
    if (sheetSeen) {
      onDialog(window);
      return;
    }
    sheetSeen = true;
    onPage(PropSheet_GetCurrentPageHwnd(window));
    qxtest::Press(window, IDCANCEL);
  });
  EXPECT_TRUE(host.Calls().deInit(page.lParam));
}

bool RightToLeft(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0; }

// Calibrate on the page runs the alignment of the page's key, in the twins of a right-to-left
// interface; a second click while the wizard runs is ignored.
TEST_F(ServicesPage, CalibrateRunsTheWizardOfTheKeyInTheUsersDirectionOnce) {
  DevToolsPrinterSetup setup;
  setup.services = {{"AutomaticAlign", "172"}, {"Clean", "Clean_275"}};
  setup.internetServices = {};
  Install(setup);
  devtoolstest::SetUiLanguage(0x040D);
  struct Seen {
    bool twin;
    bool automatic;  // the results of the device's own calibration
  };
  std::vector<Seen> seen;
  HWND pageSeen = nullptr;
  RunHandMadePage(
      printer_, [&](HWND page) {
        pageSeen = page;
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CALIBRATE, 0), 0);
      },
      [&](HWND dialog) {
        seen.push_back({RightToLeft(dialog), GetDlgItem(dialog, 397) != nullptr});
        if (seen.size() == 1) {
          EXPECT_EQ(ItemText(dialog, 226), u"C&alibrate") << "the introduction of the automatic calibration";
          SendMessageW(pageSeen, WM_COMMAND, MAKEWPARAM(IDC_CALIBRATE, 0), 0);
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(226, 0), 0);
          // A second wizard would have taken the dialog's place in the chain: end it here then.
          if (IsWindowVisible(dialog)) EndDialog(dialog, IDCANCEL);
        } else {
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(seen.size() == 2 ? 225 : IDCANCEL, 0), 0);
        }
      });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].twin);
  EXPECT_FALSE(seen[0].automatic);
  EXPECT_TRUE(seen[1].automatic);
  EXPECT_FALSE(seen[1].twin) << "the results dialog has no twin";
}

// A wizard that fails closes the page; the busy count does not stay behind.
TEST_F(ServicesPage, FailedWizardClosesThePage) {
  DevToolsPrinterSetup setup;
  setup.services = {{"Align", "172"}, {"Clean", "Clean_275"}};
  setup.internetServices = {};
  Install(setup);
  int dialogs = 0;
  bool visibleAfter = true;
  RunHandMadePage(
      printer_, [&](HWND page) {
        // The printer's cartridges are none the alignment knows: no page, the wizard fails.
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CALIBRATE, 0), 0);
        visibleAfter = IsWindowVisible(page) != FALSE;
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CALIBRATE, 0), 0);
      },
      [&](HWND dialog) {
        ++dialogs;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(226, 0), 0);
      });
  EXPECT_FALSE(visibleAfter);
  EXPECT_EQ(dialogs, 2) << "a later click runs the wizard again";
}

// Each maintenance button starts its own procedure, known by its first dialog's text (the colour
// calibration by its message: this printer has no photo print cartridge); a command with a
// notification code starts none.
TEST_F(ServicesPage, EachMaintenanceButtonStartsItsOwnProcedure) {
  DevToolsPrinterSetup setup;
  setup.services = {{"Align", "172"}, {"Clean", "Clean_275"}, {"ConfigurationPage", "config"}, {"CalibrateColor", "color"}};
  setup.internetServices = {};
  Install(setup);
  const struct {
    const char* name;
    int button;
    WORD code;
    int control;  // a control of the first dialog only; 0: no dialog
    std::u16string message;
  } rows[] = {{"calibrate", IDC_CALIBRATE, 0, 217, u""},
              {"clean", IDC_CLEAN, 0, 342, u""},
              {"configuration_page", IDC_CONFIG_PAGE, 0, 379, u""},
              {"calibrate_color", IDC_CAL_COLOR, 0, 0, u"Color calibration needs the photo print cartridge."},
              {"focus_only", IDC_CLEAN, BN_SETFOCUS, 0, u""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::testing::ResetUiScript();
    std::vector<bool> seen;
    RunHandMadePage(
        printer_, [&](HWND page) { SendMessageW(page, WM_COMMAND, MAKEWPARAM(row.button, row.code), 0); },
        [&](HWND dialog) {
          seen.push_back(GetDlgItem(dialog, row.control) != nullptr);
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        });
    EXPECT_EQ(seen, row.control ? std::vector<bool>{true} : std::vector<bool>{});
    std::u16string message;
    for (const auto& call : platform::testing::UiCalls()) {
      if (call.kind == "MessageBox") message = call.text;
    }
    EXPECT_EQ(message, row.message);
  }
}

TEST_F(ServicesPage, MirroredTemplateInAHandMadeSheet) {
  DevToolsPrinterSetup setup;
  Install(setup);
  devtoolstest::SetUiLanguage(0x040D);
  devtoolstest::HandMadeHost host(printer_);
  ASSERT_TRUE(host.Ok());
  PROPSHEETPAGEW page{};
  LPCWSTR dialog = nullptr;
  ASSERT_TRUE(host.Init(&page, &dialog));
  devtoolstest::RunSheet(page, [&](HWND sheet) {
    HWND p = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_TRUE(GetWindowLongW(p, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    EXPECT_EQ(ItemText(p, IDC_INET_GO), u"&Go!");
    // The buttons keep their size when the mirrored page stacks them.
    RECT clean{};
    GetWindowRect(GetDlgItem(p, IDC_CLEAN), &clean);
    EXPECT_TRUE(Visible(p, IDC_CLEAN));
    EXPECT_GT(clean.right - clean.left, 0);
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/services_409.png"));
    qxtest::Press(sheet, IDCANCEL);
  });
  EXPECT_TRUE(host.Calls().deInit(page.lParam));
}

}  // namespace

// When the Internet services' table cannot be allocated the page hides and disables the Internet
// controls and places its device services as without them.
TEST_F(ServicesPage, InternetTableWithoutMemoryHidesTheInternetControls) {
  DevToolsPrinterSetup setup;
  setup.services = {{"Clean", "Clean_275"}};
  setup.internetServices = kFour;
  Install(setup);
  // The table has an entry per keyword.
  platform::testing::FailMemoryAllocation fail(1, kFour.size() * sizeof(InetServiceEntry));
  devtoolstest::WithServicesPage(printer_, [&](HWND, HWND page) {
    EXPECT_TRUE(fail.Refused());
    for (int id : {IDC_INET_LIST, IDC_INET_GO, IDC_INET_DESCRIPTION, IDC_INET_PICTURE, IDC_INET_GROUP}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(Visible(page, id));
      EXPECT_FALSE(Enabled(page, id));
    }
    EXPECT_TRUE(ListEntries(page).empty());
    EXPECT_TRUE(Visible(page, IDC_CLEAN) && Enabled(page, IDC_CLEAN));
    EXPECT_EQ(ItemText(page, IDC_CLEAN_TEXT), u"&Clean the print cartridges");
  });
}
