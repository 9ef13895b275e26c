// The plug-in's tree items and tree callbacks through the core driver's own pages, as a person uses
// printing preferences and printer properties: the Layout Options group and the Change buttons of
// the Advanced page with their slider, the roll items and "Update Now" of Device Settings, the
// unattended update and the sheet that opens on the standard page only to close.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CTreeViewSlider.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/CommonControls.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/PropertySheets.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using platform::testing::CoreDriverTree;
using qxtest::PrinterModel;

class PluginTreePages : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    platform::testing::ResetUiScript();
    if (printer_) ClosePrinter(printer_);
  }
  void Install(PrinterModel model) {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", model, &why)) << why;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &printer_, &all));
    SetPrinterDword(u"InstallationComplete", 0);
  }
  void SetPrinterDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              DWORD(ERROR_SUCCESS));
  }
  // Printing preferences; `sheet` runs on the sheet, `dialog` on any modal dialog opened from it.
  // Over `in` when given, else the printer's devmode; what the sheet gives back lands in devmode_.
  LONG Preferences(std::function<void(HWND)> sheet, std::function<void(HWND)> dialog = nullptr,
                   std::vector<BYTE> in = {}) {
    Hook(std::move(sheet), std::move(dialog));
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    devmode_.assign(static_cast<size_t>(std::max<LONG>(size, 0)), 0);
    if (!in.empty()) {
      return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(devmode_.data()),
                                 reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    }
    return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(devmode_.data()), nullptr,
                               DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  BOOL Properties(std::function<void(HWND)> sheet, std::function<void(HWND)> dialog = nullptr) {
    Hook(std::move(sheet), std::move(dialog));
    return PrinterPropertiesW(nullptr, printer_);
  }
  void Hook(std::function<void(HWND)> sheet, std::function<void(HWND)> dialog) {
    platform::testing::SetModalHook([sheet, dialog](HWND window) {
      if (PropSheet_GetTabControl(window)) {
        if (sheet) sheet(window);
      } else if (dialog) {
        dialog(window);
      }
    });
  }
  static std::string Picture(const char* name) { return platform::testing::PictureFolder() + "/" + name; }
  static ::testing::AssertionResult Shows(const std::vector<std::u16string>& texts, const std::u16string& text) {
    if (std::find(texts.begin(), texts.end(), text) != texts.end()) return ::testing::AssertionSuccess();
    std::string all;
    for (const auto& t : texts) all += "\n" + platform::Utf16ToUtf8(t);
    return ::testing::AssertionFailure() << "the tree shows:" << all;
  }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  std::vector<BYTE> devmode_;
};

TEST_F(PluginTreePages, AdvancedPageWithLayoutOptionsAndTheChangeButton) {
  Install(PrinterModel::LargeFormat);
  // A print processor that can reverse the page order: the Layout Options group shows.
  DWORD caps[4] = {16, 1, 1, 0};
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(caps), sizeof(caps)),
            DWORD(ERROR_SUCCESS));
  std::vector<std::u16string> texts;
  bool buttonHidden = false, buttonShown = false, applyEnabled = false, orientationHidden = false;
  std::u16string title;
  int sliderMaximum = 0;
  LONG answer = Preferences(
      [&](HWND sheet) {
        HWND page = qxtest::ShowPage(sheet, u"Advanced");
        ASSERT_NE(page, nullptr);
        texts = qxtest::TreeTexts(page);
        POPTITEM orientation = CoreDriverTree::PageOemItem(page, 103);
        ASSERT_NE(orientation, nullptr);
        orientationHidden = (orientation->Flags & OPTIF_HIDE) && (CoreDriverTree::PageItem(page, "Orientation")->Flags & OPTIF_HIDE);
        ASSERT_TRUE(qxtest::ChooseOption(page, u"Dry Time", 0));
        buttonHidden = !IsWindowVisible(GetDlgItem(page, 1510));
        ASSERT_TRUE(qxtest::ChooseOption(page, u"Dry Time", 1));  // Manual: the Change button shows
        buttonShown = IsWindowVisible(GetDlgItem(page, 1510));
        WCHAR text[32] = {};
        GetDlgItemTextW(page, 1510, text, 32);
        title = text;
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, Picture("plugin_tree_advanced.png")));
        PropSheet_UnChanged(sheet, page);
        EXPECT_TRUE(qxtest::PushItemButton(page, u"Dry Time"));
        applyEnabled = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW));
        qxtest::Press(sheet, IDOK);
      },
      [&](HWND slider) {
        HWND bar = GetDlgItem(slider, IDC_SLIDER_TREEVIEWSLIDER);
        sliderMaximum = int(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0));
        EXPECT_TRUE(platform::testing::SnapshotWindow(slider, Picture("plugin_tree_slider.png")));
        SendMessageW(bar, TBM_SETPOS, TRUE, 3);
        SendMessageW(slider, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(bar));
        SendMessageW(slider, WM_COMMAND, MAKEWPARAM(IDOK, 0), reinterpret_cast<LPARAM>(GetDlgItem(slider, IDOK)));
      });
  EXPECT_EQ(answer, IDOK);
  // The orientation item takes the core item's flags: the Paper/Quality page owns the orientation,
  // so both stay hidden.
  EXPECT_TRUE(Shows(texts, u"Layout Options"));
  EXPECT_TRUE(Shows(texts, u"  Page Order: Front to Back"));
  EXPECT_TRUE(orientationHidden);
  EXPECT_TRUE(buttonHidden) << "no Change button at Automatic";
  EXPECT_TRUE(buttonShown);
  EXPECT_EQ(title, u"Change...");
  EXPECT_EQ(sliderMaximum, 3) << "the three dry times";
  EXPECT_TRUE(applyEnabled) << "the slider told the sheet of its change";
}

// The dry time a person chose with the slider outlives OK: the next opening shows Manual and the
// slider starts at the choice; Cancel on the slider keeps both; only the driver's default value
// (what Automatic prints with) turns the item back to Automatic.
TEST_F(PluginTreePages, SliderChoiceIsKeptAcrossOkAndReopening) {
  Install(PrinterModel::LargeFormat);
  // Each opening: the item's text, the Change button pressed, the slider's start and what it does.
  struct Opening {
    explicit Opening(int to) : slideTo(to) {}
    int slideTo;  // 0: Cancel on the slider
    std::u16string shown, after;
    int start = 0;
  };
  auto open = [&](Opening& o, const std::vector<BYTE>& in) {
    return Preferences(
        [&](HWND sheet) {
          HWND page = qxtest::ShowPage(sheet, u"Advanced");
          ASSERT_NE(page, nullptr);
          o.shown = qxtest::OptionText(page, u"Dry Time");
          if (o.shown != u"Manual") {
            ASSERT_TRUE(qxtest::ChooseOption(page, u"Dry Time", 1));
          }
          EXPECT_TRUE(qxtest::PushItemButton(page, u"Dry Time"));
          o.after = qxtest::OptionText(page, u"Dry Time");
          qxtest::Press(sheet, IDOK);
        },
        [&](HWND slider) {
          HWND bar = GetDlgItem(slider, IDC_SLIDER_TREEVIEWSLIDER);
          o.start = int(SendMessageW(bar, TBM_GETPOS, 0, 0));
          int id = IDCANCEL;
          if (o.slideTo) {
            SendMessageW(bar, TBM_SETPOS, TRUE, o.slideTo);
            SendMessageW(slider, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(bar));
            id = IDOK;
          }
          SendMessageW(slider, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetDlgItem(slider, id)));
        },
        in);
  };
  Opening first{2}, second{0}, third{1};
  ASSERT_EQ(open(first, {}), IDOK);
  EXPECT_EQ(first.shown, u"Automatic");
  EXPECT_EQ(first.start, 1) << "the default dry time";
  EXPECT_EQ(first.after, u"Manual") << "60 s is a manual choice";
  ASSERT_EQ(open(second, devmode_), IDOK);
  EXPECT_EQ(second.shown, u"Manual");
  EXPECT_EQ(second.start, 2) << "the 60 s chosen before";
  EXPECT_EQ(second.after, u"Manual") << "Cancel on the slider changes nothing";
  // Back at the default value: Manual means nothing any more.
  ASSERT_EQ(open(third, devmode_), IDOK);
  EXPECT_EQ(third.shown, u"Manual");
  EXPECT_EQ(third.start, 2);
  EXPECT_EQ(third.after, u"Automatic");
}

TEST_F(PluginTreePages, DeviceSettingsRollItemsAsAPersonTypesThem) {
  Install(PrinterModel::LargeFormat);
  std::vector<std::u16string> texts, custom;
  bool disabledAgain = false;
  BOOL answer = Properties([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Device Settings");
    ASSERT_NE(page, nullptr);
    texts = qxtest::TreeTexts(page);
    // Roll 1: the custom width, then a width the device lists.
    ASSERT_TRUE(qxtest::ChooseOption(page, u"Width", 3));
    ASSERT_TRUE(qxtest::TypeItemText(page, u"Custom Width", u"20,5"));
    custom.push_back(qxtest::OptionText(page, u"Custom Width"));
    // The wheel scrolls the tree to its end: both rolls' items in the picture.
    SendMessageW(page, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-1200)), 0);
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, Picture("plugin_tree_device_settings.png")));
    ASSERT_TRUE(qxtest::ChooseOption(page, u"Width", 0));
    custom.push_back(qxtest::OptionText(page, u"Custom Width"));
    qxtest::SelectItem(page, u"Custom Width");
    disabledAgain = !IsWindowEnabled(GetDlgItem(page, 1508));
    qxtest::Press(sheet, IDOK);
  });
  EXPECT_TRUE(answer);
  for (const char16_t* roll : {u"Paper Loaded on Roll 1", u"Paper Loaded on Roll 2"}) {
    bool found = false;
    for (const auto& t : texts) found = found || t.find(roll) != std::u16string::npos;
    EXPECT_TRUE(found) << platform::Utf16ToUtf8(roll);
  }
  ASSERT_EQ(custom.size(), 2u);
  EXPECT_EQ(custom[0], u"20.00 inches");
  EXPECT_EQ(custom[1], u"Unknown");
  EXPECT_TRUE(disabledAgain);
}

// The device's tray names, as an earlier device query stored them, show as soon as printer
// properties open; the tray the device lacks is not offered.
TEST_F(PluginTreePages, DeviceTrayNamesShowWhenPropertiesOpen) {
  using namespace std::string_literals;
  Install(PrinterModel::InkJet);
  auto setText = [&](const char16_t* name, const std::u16string& value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_MULTI_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(value.data())),
                              static_cast<DWORD>(value.size() * 2)),
              DWORD(ERROR_SUCCESS));
  };
  setText(u"TrayFormFirstAndLastTrays", u"Tray 1\0Manual Feed\0\0\0"s);
  setText(u"InputSlotDisplayNames", u"Tray 1\0Tray 2\0\0\0"s);
  setText(u"QXMInputSlotHCIMap", u"Upper\0\0\0"s);
  std::vector<std::u16string> texts;
  Properties([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Device Settings");
    ASSERT_NE(page, nullptr);
    texts = qxtest::TreeTexts(page);
    qxtest::Press(sheet, IDCANCEL);
  });
  auto shown = [&](const std::u16string& name) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) {
      size_t at = t.find_first_not_of(u' ');
      return at != std::u16string::npos && t.compare(at, name.size() + 1, name + u":") == 0;
    });
  };
  EXPECT_TRUE(shown(u"Upper")) << Shows(texts, u"Upper").message();
  EXPECT_TRUE(shown(u"Tray 2"));
  EXPECT_FALSE(shown(u"Tray 1")) << "renamed";
  EXPECT_FALSE(shown(u"Manual Feed")) << "the device has no such tray";
  EXPECT_TRUE(shown(u"Roll 1")) << "after the last tray";
}

TEST_F(PluginTreePages, UpdateNowRunsOnceWithTheCommunicationError) {
  platform::testing::UseTestClock();
  Install(PrinterModel::InkJet);
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  std::u16string after;
  size_t calls = 0;
  Properties([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Device Settings");
    ASSERT_NE(page, nullptr);
    size_t before = CoreDriverTree::PageCallbacks(page)->size();
    ASSERT_TRUE(qxtest::ChooseOption(page, u"Auto Configure", 1));
    const auto& record = *CoreDriverTree::PageCallbacks(page);
    calls = size_t(std::count_if(record.begin() + long(before), record.end(),
                                 [](const auto& c) { return c.first == CPSUICB_REASON_SEL_CHANGED; }));
    after = qxtest::OptionText(page, u"Auto Configure");
    qxtest::Press(sheet, IDCANCEL);
  });
  platform::testing::UseRealClock();
  int boxes = 0;
  for (const auto& call : platform::testing::UiCalls()) boxes += call.kind == "MessageBox" ? 1 : 0;
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(calls, 1u) << "one SEL_CHANGED; the reports inside it call it no more";
  EXPECT_EQ(after, u"Off") << "back at the previous choice";
}

TEST_F(PluginTreePages, UnattendedUpdateRunsOnceHidesTheSheetAndApplies) {
  platform::testing::UseTestClock();
  Install(PrinterModel::InkJet);
  SetPrinterDword(u"TalvUpdateNow", 1);
  RECT placed{};
  std::u16string start;
  std::vector<std::pair<WORD, LONG>> calls;
  BOOL answer = Properties([&](HWND sheet) {
    // Device Settings is the page the sheet starts on: its activation ran the update already.
    start = qxtest::CurrentTitle(sheet);
    GetWindowRect(sheet, &placed);
    calls = *CoreDriverTree::PageCallbacks(PropSheet_GetCurrentPageHwnd(sheet));
    // Nothing more: the posted Enter applies and closes the sheet.
  });
  platform::testing::UseRealClock();
  EXPECT_TRUE(answer);
  EXPECT_EQ(start, u"Device Settings");
  // Moved out of sight behind everything (the sheet shows itself once its first page is active).
  EXPECT_EQ(placed.left, -500);
  EXPECT_EQ(placed.top, -500);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.first == CPSUICB_REASON_SETACTIVE; }),
            1);
  for (const auto& call : platform::testing::UiCalls()) EXPECT_NE(call.kind, "MessageBox") << "the update is silent";
}

TEST_F(PluginTreePages, TalvUpdateNowOpensPreferencesOnTheStandardPageAndClosesOnce) {
  Install(PrinterModel::InkJet);
  SetPrinterDword(u"TalvUpdateNow", 1);
  int loops = 0;
  LONG answer = Preferences([&](HWND) { ++loops; });
  EXPECT_EQ(answer, IDCANCEL) << "closed without applying";
  EXPECT_LE(loops, 1);
}

TEST_F(PluginTreePages, ReportsFromCommonUIPropReachNoCallback) {
  Install(PrinterModel::InkJet);
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree.Ok());
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  EXPECT_NE(tree.Param()->OEMCUIPCallback, nullptr);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  EXPECT_FALSE(tree.Updates().empty()) << "the plug-in reported its changes";
  EXPECT_TRUE(tree.Callbacks().empty());
}

}  // namespace
