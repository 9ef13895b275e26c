// The Advanced Color Settings dialog on real printing preferences, opened as the Color tab's button
// opens it (template 120 or 376 of drvpanel with the Color tab's page block): the edits and sliders,
// the rows and ranges from QXAdvancedColorSetting, the large-format arrangement and the brightness
// options, what reaches the working copy and the devmode, help, the adjusted pictures and PNGs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CAdvColorSettingDlg.h"
#include "CColorPage.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::Press;
using qxtest::ShowPage;

// Copies at most 511 characters into a zero-filled buffer, so a longer caption comes back cut; the
// checks here only compare short labels and edit contents.
std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}
// Tests the WS_VISIBLE style bit itself rather than asking IsWindowVisible, so a control counts as
// shown by its own style whatever its parents do; a null handle counts as hidden.
bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }

// The trackbar made over a placeholder (the child of that number that is not the placeholder).
HWND Trackbar(HWND dialog, int id) {
  // Walks only the direct children of the dialog in z-order and returns the first one that has
  // both the number and the trackbar class, so the placeholder that shares the number is skipped;
  // a row without a slider gives null, which one test relies on.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR cls[64] = {};
    GetClassNameW(child, cls, 64);
    if (GetDlgCtrlID(child) == id && std::u16string(cls) == u"msctls_trackbar32") return child;
  }
  return nullptr;
}
// TBM_GETPOS answers with an LRESULT; narrowing it to int keeps negative positions such as -50 as
// they are.
int Pos(HWND trackbar) { return static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)); }

// Types into an edit as a person does: everything selected, the characters, then the queue.
void TypeInto(HWND dialog, int id, const std::u16string& text) {
  HWND edit = GetDlgItem(dialog, id);
  SetFocus(edit);
  // Selecting everything first makes the typed characters replace the old text instead of being
  // inserted into it.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  platform::testing::TypeText(text, edit);
  // Pumping lets the dialog handle the edit's change notifications before the caller checks the
  // text, the slider or the engine.
  platform::testing::PumpMessages(dialog);
}
void Leave(HWND dialog) {
  // Moving the focus to OK makes the edit lose it, which is the point where the tests expect an
  // out-of-range or incomplete entry to be corrected, e.g. "99" shown while typing becomes "50"
  // here.
  SetFocus(GetDlgItem(dialog, IDOK));
  platform::testing::PumpMessages(dialog);
}

// Builds a feature block whose default is the first option's keyword, so `options` must not be
// empty; e.g. {"CyanRange", "-25_25"} becomes an option keyword CyanRange named "-25_25", and the
// tests expect the dialog to take the cyan range from that name.
std::string RangeFeature(const std::vector<std::pair<std::string, std::string>>& options) {
  std::string s = "\n*Feature: QXAdvancedColorSetting\n{\n    *Name: \"Advanced Color\"\n    *DefaultOption: " +
                  options.front().first + "\n";
  for (const auto& [keyword, name] : options) {
    s += "    *Option: " + keyword + "\n    {\n        *Name: \"" + name + "\"\n    }\n";
  }
  return s + "}\n";
}

// Listed in devmode row order 0 to 6 (brightness, saturation, colour tone, cyan, magenta, yellow,
// black), matching the indexes that Value, WithValues and Working use; only the four colour rows
// carry a range in their names.
const std::vector<std::pair<std::string, std::string>> kSevenRows = {
    {"Brightness", "Brightness"}, {"Saturation", "Saturation"}, {"ColorTone", "Color Tone"},
    {"CyanRange", "-25_25"},      {"MagentaRange", "-50_50"},   {"YellowRange", "-50_50"},
    {"BlackRange", "-50_50"}};

// Each test installs a printer on a temporary machine, drives printing preferences through the
// modal hook and reads the seven row values back from the devmode or the working copy.
class AdvColorSettings : public ::testing::Test {
 protected:
  // Gives the printer's feature file this QXAdvancedColorSetting (one the model has is renamed).
  bool UseRows(const std::vector<std::pair<std::string, std::string>>& options) {
    // Renaming the model's own block leaves the appended block as the only one under this keyword;
    // the result of the rename is not checked, only the append's.
    qxtest::EditFeatureFile(printer_, "*Feature: QXAdvancedColorSetting", "*Feature: QXAdvancedColorSettingOfTheModel");
    return qxtest::AppendToFeatureFile(printer_, RangeFeature(options));
  }
  void Install(qxtest::PrinterModel model, const std::u16string& name, LANGID language = 0x0409) {
    // The language goes into the machine profile before the printer is installed, so the Arabic
    // test can run the driver under 0x0401.
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(name, model, &why)) << why;
    // A second Install in one test replaces the handle, closing the first so only one stays open.
    if (printer_) ClosePrinter(printer_);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer_, &defaults));
  }
  void TearDown() override {
    // The hook's lambdas hold references to the finished test's locals, so it is cleared before
    // the next test can open any window.
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  std::vector<BYTE> DefaultDevmode() {
    // The first call, with no output buffer, only reports the size; a negative answer leaves an
    // empty buffer and the second call then has nothing to fill.
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  static size_t Oem(const std::vector<BYTE>& dm) {
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    // The block sits at the very end of the devmode: e.g. dmSize 220, dmDriverExtra 1000 and kSize
    // 600 put it at 220 + 1000 - 600 = 620.
    return pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
  }
  static int Value(const std::vector<BYTE>& dm, int row) {
    int32_t v = 0;
    // Row r lives at 208 + 4 * r within that block, so row 3 is at 220; memcpy reads the int32
    // without assuming it is aligned.
    std::memcpy(&v, dm.data() + Oem(dm) + 208 + 4 * row, 4);
    return v;
  }
  std::vector<BYTE> WithValues(const int (&values)[7]) {
    std::vector<BYTE> dm = DefaultDevmode();
    // Starts from the driver's default devmode so every other field stays valid and only the seven
    // row values differ.
    for (int row = 0; row < 7; ++row) std::memcpy(dm.data() + Oem(dm) + 208 + 4 * row, &values[row], 4);
    return dm;
  }
  // Opens printing preferences over `in` (the printer's own devmode when empty); on the sheet
  // `onSheet` runs, and `onDialog` in each Advanced Color Settings dialog opened through Open741.
  LONG Sheet(std::function<void(HWND)> onSheet, std::function<void(HWND, TabPageContext*)> onDialog,
             std::vector<BYTE>* out, std::vector<BYTE> in = {}) {
    // The hook runs for each modal window; one that has an After picture is taken as the Advanced
    // Color Settings dialog and any other as the property sheet.
    platform::testing::SetModalHook([=, this](HWND window) {
      if (GetDlgItem(window, IDC_PREVIEW)) {
        // DialogBoxParamW's LPARAM is the page block, and the test expects the dialog to keep it
        // in DWLP_USER.
        onDialog(window, reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(window, DWLP_USER)));
        // A failed check must not leave the dialog waiting for a person.
        if (HasFatalFailure()) EndDialog(window, 99);
        return;
      }
      // Stored before onSheet runs, because Open741 and Press inside it need the sheet window.
      sheet_ = window;
      onSheet(window);
      // Cancelling the sheet lets DocumentPropertiesW return, so the test ends instead of waiting.
      if (HasFatalFailure()) Press(window, IDCANCEL);
    });
    if (in.empty()) in = DefaultDevmode();
    // The output buffer gets the input's size and starts zeroed, so a devmode that was not written
    // back shows up as zeros.
    out->assign(in.size(), 0);
    // DM_IN_PROMPT shows the sheet modally inside this call, and the hook drives it; the result is
    // that call's answer.
    return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                               reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  // Opens the dialog from the Color tab as its button 741 does: the tab hands its string module and
  // sheet parameters to the dialog object and opens template 120 (376 right to left) with its page
  // block. The dialog's end code.
  INT_PTR Open741() {
    // ShowPage brings the Color tab up; its page keeps a TabPageContext in DWLP_USER whose tab
    // member is the CColorPage.
    HWND page = ShowPage(sheet_, u"Color");
    EXPECT_TRUE(page);
    if (!page) return -1;
    auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
    auto* color = static_cast<CColorPage*>(context->tab);
    // Copies into the dialog object what the tab's button hands it before opening, so the dialog
    // starts as it would in real use.
    color->m_advancedDlg.SetStringModule(color->StringModule());
    color->m_advancedDlg.m_heapCell = color->m_heapCell;
    color->m_advancedDlg.m_sheetParams = color->m_sheetParams;
    // Kept after the dialog ends, because Working and the roll test read the feature model through
    // them.
    color_ = color;
    context_ = context;
    // The feature model's right-to-left flag picks template 376 over 120, which the Arabic test
    // checks through the dialog's WS_EX_LAYOUTRTL style.
    WORD id = context->featureModel->m_rightToLeft ? IDD_DLG_ADV_COLOR_SETTING_RTL : IDD_DLG_ADV_COLOR_SETTING;
    // Blocks until the dialog ends and returns its end code, or -1 when the Color page could not
    // be shown.
    return DialogBoxParamW(GetModuleHandleW(u"drvpanel.dll"), MAKEINTRESOURCEW(id), page, &AdvColorSettingDlgProc,
                           reinterpret_cast<LPARAM>(context));
  }
  // The seven values of the feature model's working copy.
  std::vector<int> Working() {
    std::vector<int> v(7);
    // Uses the same 208 + 4 * row offsets as Value, but counted from the working devmode pointer;
    // it needs an earlier Open741 to have set context_.
    for (int row = 0; row < 7; ++row) std::memcpy(&v[row], context_->featureModel->m_workingDevmode + 208 + 4 * row, 4);
    return v;
  }

  // Everything installed lives on this temporary machine, so tests do not share printers or
  // settings.
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  HWND sheet_ = nullptr;
  CColorPage* color_ = nullptr;
  TabPageContext* context_ = nullptr;
};

TEST_F(AdvColorSettings, EditsFollowTheRulesAndSlidersFollowTheEdits) {
  // Typing cases, slider ranges and ticks, tab order, engine values, help ids, a PNG, and what OK
  // leaves in the working copy and the devmode.
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  ASSERT_TRUE(UseRows(kSevenRows));
  struct Typed {
    const char16_t* typed;
    const char16_t* shown;   // right after typing
    int slider;              // the brightness slider then
    const char16_t* left;    // after the edit lost the focus
  };
  // Traced cases: "12a" drops the letter; "abc" gives "0"; "-" stays while typing with the slider
  // at 0 and turns into "0" on leaving; "99" is kept while typing but the slider stops at 50 and
  // the edit shows "50" on leaving; "1234" keeps three characters and the slider stops at 50; "-7"
  // is inside the range and is kept.
  const Typed rows[] = {{u"12a", u"12", 12, u"12"}, {u"abc", u"0", 0, u"0"},    {u"1.9", u"1", 1, u"1"},
                        {u"-", u"-", 0, u"0"},      {u"99", u"99", 50, u"50"},  {u"-77", u"-77", -50, u"-50"},
                        {u"", u"", 0, u"0"},        {u"1234", u"123", 50, u"50"}, {u"-7", u"-7", -7, u"-7"}};
  std::vector<BYTE> out;
  INT_PTR end = 0;
  // OK on the sheet after the dialog ends writes the devmode into `out`, so the values can be
  // checked after Sheet returns.
  Sheet([&](HWND) { end = Open741(); Press(sheet_, IDOK); },
        [&](HWND dialog, TabPageContext* context) {
          // An ASSERT here only leaves this lambda; the hook then sees the fatal failure and ends
          // the dialog.
          ASSERT_TRUE(context) << "the page block is the dialog's user data";
          EXPECT_EQ(Text(dialog), u"Advanced Color Settings");
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_BRIGHTNESS)), u"&Brightness:");
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_WARMER)), u"Warmer");
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_ZERO4)), u"0");
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_BEFOREIMAGE)), u"Before:");
          // The ranges: -50..50 with a tick every 10; cyan from "-25_25" without a tick frequency.
          HWND brightness = Trackbar(dialog, IDC_SLIDER_BRIGHTNESS);
          HWND cyan = Trackbar(dialog, IDC_SLIDER_CYAN);
          ASSERT_TRUE(brightness && cyan);
          EXPECT_EQ(SendMessageW(brightness, TBM_GETRANGEMIN, 0, 0), -50);
          EXPECT_EQ(SendMessageW(brightness, TBM_GETRANGEMAX, 0, 0), 50);
          // Ticks every 10 from -50 to 50 give 11 marks, -50, -40, ... 50; cyan's -25..25 with one
          // mark per position gives 25 - (-25) + 1 = 51.
          EXPECT_EQ(SendMessageW(brightness, TBM_GETNUMTICS, 0, 0), 11);
          EXPECT_EQ(SendMessageW(cyan, TBM_GETRANGEMIN, 0, 0), -25);
          EXPECT_EQ(SendMessageW(cyan, TBM_GETRANGEMAX, 0, 0), 25);
          EXPECT_EQ(SendMessageW(cyan, TBM_GETNUMTICS, 0, 0), 51) << "no tick frequency below a span of 100";
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_CYAN_MIN)), u"-25");
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_CYAN_MAX)), u"25");
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_MAGENTA_MIN)), u"-50");
          // The trackbar follows its edit in the tab order.
          EXPECT_EQ(GetWindow(GetDlgItem(dialog, IDC_EDIT_BRIGHTNESS), GW_HWNDNEXT), brightness);
          for (const Typed& t : rows) {
            // Each char16_t is narrowed to char, which is enough for the ASCII cases above.
            SCOPED_TRACE(std::string(t.typed, t.typed + std::char_traits<char16_t>::length(t.typed)));
            // "1.9" comes pasted (typed, its "." would go before the 9 comes); the others typed.
            if (std::u16string(t.typed) == u"1.9" || !t.typed[0]) {
              // The text is set without typing, and the focus goes to the edit first so that Leave
              // really moves the focus away from it.
              SetFocus(GetDlgItem(dialog, IDC_EDIT_BRIGHTNESS));
              SetWindowTextW(GetDlgItem(dialog, IDC_EDIT_BRIGHTNESS), t.typed);
            } else {
              TypeInto(dialog, IDC_EDIT_BRIGHTNESS, t.typed);
            }
            EXPECT_EQ(Text(GetDlgItem(dialog, IDC_EDIT_BRIGHTNESS)), t.shown);
            // The slider follows the edit while the user is still typing, before the focus leaves
            // it; out-of-range text moves it only as far as its end.
            EXPECT_EQ(Pos(brightness), t.slider);
            Leave(dialog);
            EXPECT_EQ(Text(GetDlgItem(dialog, IDC_EDIT_BRIGHTNESS)), t.left);
          }
          // A replaced text leaves the caret after the third character (as far as the text goes).
          TypeInto(dialog, IDC_EDIT_SATURATION, u"12a");
          DWORD start = 0, stop = 0;
          SendMessageW(GetDlgItem(dialog, IDC_EDIT_SATURATION), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                       reinterpret_cast<LPARAM>(&stop));
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_EDIT_SATURATION)), u"12");
          // Start and end both at 2 mean no selection and the caret right after "12".
          EXPECT_EQ(start, 2u);
          EXPECT_EQ(stop, 2u);
          // Cyan's narrower range bounds its edit.
          TypeInto(dialog, IDC_EDIT_CYAN, u"40");
          EXPECT_EQ(Pos(cyan), 25);
          Leave(dialog);
          // Cyan's own range applies: "40" puts the slider at 25 and the edit reads "25" on
          // leaving.
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_EDIT_CYAN)), u"25");
          // A keyboard step on a slider shows in its edit and the engine.
          HWND tone = Trackbar(dialog, IDC_SLIDER_COLORTONE);
          SetFocus(tone);
          // One step right from 0 moves colour tone to 1.
          platform::testing::PressKey(VK_RIGHT, tone);
          platform::testing::PumpMessages(dialog);
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_EDIT_COLORTONE)), u"1");
          TypeInto(dialog, IDC_EDIT_BLACK, u"-9");
          auto* self = &static_cast<CColorPage*>(context->tab)->m_advancedDlg;
          // The engine holds the latest values however they came: tone 1 from the keyboard step,
          // black -9 from typing, saturation 12 kept from typing "12a".
          EXPECT_EQ(self->engine.cColorTone, 1);
          EXPECT_EQ(self->engine.cBlack, -9);
          EXPECT_EQ(self->engine.cSaturation, 12);
          // Help: the row's help id for its controls, the preview's for the After picture.
          platform::testing::ResetUiScript();
          HELPINFO info{};
          info.cbSize = sizeof(info);
          info.hItemHandle = GetDlgItem(dialog, IDC_EDIT_CYAN);
          SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
          SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_PREVIEW)), 0);
          int calls = 0;
          for (const auto& c : platform::testing::UiCalls()) {
            if (c.kind != "HtmlHelp") continue;
            ++calls;
            // The first call comes from WM_HELP and the second from the context menu, and the two
            // are expected to use different commands.
            EXPECT_EQ(c.flags, calls == 1 ? 17u : 16u);
          }
          EXPECT_EQ(calls, 2);
          // The lookup walks pairs until a zero control id; a control not in the table gives 0,
          // which is why -1 can be checked as an actual entry.
          DWORD table[CAdvColorSettingDlg::kHelpPairs * 2] = {};
          self->FillHelpIds(table);
          auto help = [&](int control) {
            for (int i = 0; table[i * 2]; ++i) {
              if (table[i * 2] == DWORD(control)) return static_cast<int>(table[i * 2 + 1]);
            }
            return 0;
          };
          EXPECT_EQ(help(IDD_DLG_ADV_COLOR_SETTING), -1);
          EXPECT_EQ(help(IDC_EDIT_CYAN), 15447);
          EXPECT_EQ(help(IDC_SLIDER_BLACK), 15446);
          EXPECT_EQ(help(IDC_STA_ZERO), 15272);
          EXPECT_EQ(help(IDC_PREVIEW), 15450);
          EXPECT_EQ(help(IDC_STA_BEFOREIMAGE), -1);
          EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() +
                                                                    "/adv_color_settings.png"));
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          // Brightness -7 was the last typed case, saturation 12 came from "12a", tone 1 from the
          // key step, cyan 25 from the clamped "40", black -9 from typing; magenta and yellow were
          // not touched.
          EXPECT_EQ(Working(), (std::vector<int>{-7, 12, 1, 25, 0, 0, -9})) << "the working copy after OK";
        },
        &out);
  // The dialog's OK was sent as a command above, so its end code must be IDOK; the loop then finds
  // the same seven values written through the sheet's OK.
  EXPECT_EQ(end, IDOK);
  for (int row = 0; row < 7; ++row) {
    EXPECT_EQ(Value(out, row), (std::vector<int>{-7, 12, 1, 25, 0, 0, -9})[row]) << "the devmode after OK, row " << row;
  }
}

TEST_F(AdvColorSettings, CancelAndTheTitleBarWriteNothing) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  ASSERT_TRUE(UseRows(kSevenRows));
  // Seven different nonzero values, so a row written to the wrong place or zeroed cannot go
  // unnoticed.
  const int stored[7] = {3, -4, 5, -6, 7, -8, 9};
  // Both ways of leaving run against a fresh sheet, and both are expected to leave the values as
  // they were.
  for (UINT close : {UINT(IDCANCEL), UINT(WM_CLOSE)}) {
    std::vector<BYTE> out;
    INT_PTR end = 0;
    std::vector<int> working;
    Sheet([&](HWND) {
            end = Open741();
            // Read after the dialog has ended and before the sheet's OK, so it shows what the
            // dialog left in the working copy.
            working = Working();
            Press(sheet_, IDOK);
          },
          [&](HWND dialog, TabPageContext*) {
            // Magenta is row 4 and saturation row 1 of `stored`, showing that the dialog starts
            // from the devmode it was given.
            EXPECT_EQ(Text(GetDlgItem(dialog, IDC_EDIT_MAGENTA)), u"7") << "the values come from the devmode";
            EXPECT_EQ(Pos(Trackbar(dialog, IDC_SLIDER_SATURATION)), -4);
            TypeInto(dialog, IDC_EDIT_MAGENTA, u"33");
            if (close == IDCANCEL) {
              SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            } else {
              SendMessageW(dialog, WM_CLOSE, 0, 0);
            }
          },
          &out, WithValues(stored));
    EXPECT_EQ(end, close == IDCANCEL ? IDCANCEL : IDOK) << "the title bar answers OK";
    // The magenta edit to 33 must have reached neither the working copy nor the devmode.
    EXPECT_EQ(working, (std::vector<int>(stored, stored + 7)));
    for (int row = 0; row < 7; ++row) EXPECT_EQ(Value(out, row), stored[row]);
  }
}

TEST_F(AdvColorSettings, RowsMissingFromTheListAreHiddenAndKeepTheirValues) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // No Brightness row, and a magenta range name without a second part: -50..50 for it.
  ASSERT_TRUE(UseRows({{"Saturation", "Saturation"},
                                                                   {"ColorTone", "Color Tone"},
                                                                   {"CyanRange", "-25_25"},
                                                                   {"MagentaRange", "-30"},
                                                                   {"YellowRange", "-1e12_3.7"},
                                                                   {"BlackRange", "__-10__10"}}));
  const int stored[7] = {20, 0, 0, 0, 0, 0, 0};
  std::vector<BYTE> out;
  Sheet([&](HWND) { Open741(); Press(sheet_, IDOK); },
        [&](HWND dialog, TabPageContext* context) {
          // All five controls of the missing brightness row are both hidden and disabled.
          for (int id : {IDC_STA_BRIGHTNESS, IDC_EDIT_BRIGHTNESS, IDC_STA_ZERO, IDC_STA_DARKER, IDC_STA_LIGHTER}) {
            EXPECT_FALSE(Visible(GetDlgItem(dialog, id))) << id;
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
          }
          EXPECT_EQ(Trackbar(dialog, IDC_SLIDER_BRIGHTNESS), nullptr) << "a hidden row has no slider";
          EXPECT_TRUE(Visible(GetDlgItem(dialog, IDC_EDIT_SATURATION)));
          auto* self = &static_cast<CColorPage*>(context->tab)->m_advancedDlg;
          EXPECT_EQ(self->engine.cBrightness, 20) << "the hidden row's value still reaches the engine";
          // Yellow's "-1e12_3.7" gives the slider 0..3 while its label keeps the text "-1e12";
          // black's extra underscores still give -10..10, and magenta's single part falls back to
          // -50..50.
          const struct {
            int slider, min, max;
          } ranges[] = {{IDC_SLIDER_CYAN, -25, 25},
                        {IDC_SLIDER_MAGENTA, -50, 50},
                        {IDC_SLIDER_YELLOW, 0, 3},
                        {IDC_SLIDER_BLACK, -10, 10}};
          for (const auto& r : ranges) {
            HWND t = Trackbar(dialog, r.slider);
            ASSERT_TRUE(t) << r.slider;
            EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMIN, 0, 0), r.min) << r.slider;
            EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMAX, 0, 0), r.max) << r.slider;
          }
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_MAGENTA_MIN)), u"-50");
          EXPECT_EQ(Text(GetDlgItem(dialog, IDC_STA_YELLOW_MIN)), u"-1e12") << "the label shows the name's part";
          TypeInto(dialog, IDC_EDIT_CYAN, u"-3");
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        &out, WithValues(stored));
  // Row 0 kept the 20 from `stored` although no control for it was shown; row 3 got the cyan value
  // typed in.
  EXPECT_EQ(Value(out, 0), 20) << "written back unchanged";
  EXPECT_EQ(Value(out, 3), -3);
}

TEST_F(AdvColorSettings, RollPrinterMovesTheColourRowsAndSelectsTheAmounts) {
  // No UseRows: the large-format model's own feature file supplies the rows.
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  std::vector<BYTE> out;
  std::vector<std::string> selected;
  Sheet([&](HWND) {
          Open741();
          // After the dialog ends, each colour's brightness feature is read from the feature
          // model; a missing option becomes "?" and each one found is released with LocalFree.
          for (const char* f : {"QXCyanBrightness", "QXMagentaBrightness", "QXYellowBrightness", "QXBlackBrightness"}) {
            POPTITEM item = nullptr;
            context_->featureModel->FindOptItemByKeyword(context_->featureModel->m_param,
                                                         std::u16string(f, f + std::strlen(f)).c_str(), &item);
            WCHAR* option = nullptr;
            context_->featureModel->GetFeatureOption(context_->featureModel->m_param,
                                                     std::u16string(f, f + std::strlen(f)).c_str(), &option);
            selected.push_back(option ? std::string(option, option + std::char_traits<char16_t>::length(option)) : "?");
            if (option) LocalFree(option);
          }
          Press(sheet_, IDOK);
        },
        [&](HWND dialog, TabPageContext* context) {
          auto* self = &static_cast<CColorPage*>(context->tab)->m_advancedDlg;
          // Only the colour rows are offered; they move into the upper part of the group box.
          EXPECT_FALSE(Visible(GetDlgItem(dialog, IDC_EDIT_BRIGHTNESS)));
          auto top = [&](int id) {
            RECT r{};
            CTabData::GetControlRect(dialog, GetDlgItem(dialog, id), &r, nullptr, nullptr);
            return static_cast<int>(r.top);
          };
          auto left = [&](HWND w) {
            RECT r{};
            CTabData::GetControlRect(dialog, w, &r, nullptr, nullptr);
            return static_cast<int>(r.left);
          };
          // Saved gives a control's rectangle as it was before the dialog moved the rows, so each
          // check compares a new place with an old one.
          const auto& saved = [&](int id) { return self->Saved(id); };
          HWND cyan = Trackbar(dialog, IDC_SLIDER_CYAN);
          ASSERT_TRUE(cyan);
          RECT r{};
          CTabData::GetControlRect(dialog, cyan, &r, nullptr, nullptr);
          // Each colour row takes the place a row above it had: cyan's slider sits 20 above where
          // saturation's was, at the same left edge.
          EXPECT_EQ(r.top, saved(IDC_SLIDER_SATURATION).top - 20);
          EXPECT_EQ(left(cyan), saved(IDC_SLIDER_SATURATION).left);
          EXPECT_EQ(top(IDC_EDIT_MAGENTA), saved(IDC_EDIT_COLORTONE).top - 10);
          EXPECT_EQ(top(IDC_STA_BLACK), saved(IDC_STA_CYAN).top + 40);
          EXPECT_EQ(top(IDC_BLACK_BMP), saved(IDC_STA_CYAN).top + 60);
          EXPECT_EQ(top(IDC_STA_YELLOW_MIN), saved(IDC_STA_CYAN_MIN).top - 20);
          EXPECT_EQ(top(IDC_PREVIEW), saved(IDC_SLIDER_CYAN).top);
          EXPECT_EQ(top(IDC_STA_AFTERIMAGE), saved(IDC_SLIDER_CYAN).top - 20);
          // The OK button moves up to the old bottom of the black slider and 50 to the left.
          EXPECT_EQ(top(IDOK), saved(IDC_SLIDER_BLACK).bottom);
          EXPECT_EQ(left(GetDlgItem(dialog, IDOK)), saved(IDOK).left - 50);
          RECT group{};
          CTabData::GetControlRect(dialog, GetDlgItem(dialog, IDC_GB_ADV_COLORSETTING), &group, nullptr, nullptr);
          EXPECT_EQ(group.bottom - group.top, saved(IDC_GB_ADV_COLORSETTING).top + saved(IDC_SLIDER_YELLOW).bottom);
          EXPECT_EQ(SendMessageW(cyan, TBM_GETRANGEMIN, 0, 0), -25);
          TypeInto(dialog, IDC_EDIT_CYAN, u"-5");
          TypeInto(dialog, IDC_EDIT_BLACK, u"12");
          TypeInto(dialog, IDC_EDIT_MAGENTA, u"-2");
          EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() +
                                                                    "/adv_color_settings_roll.png"));
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        &out);
  // Cyan, magenta and black carry the typed amounts; yellow was not typed into and keeps "0".
  EXPECT_EQ(selected, (std::vector<std::string>{"-5", "-2", "0", "12"}));
  // The same amounts also reach the devmode rows, cyan at row 3 and black at row 6.
  EXPECT_EQ(Value(out, 3), -5);
  EXPECT_EQ(Value(out, 6), 12);
}

// The bytes of bitmap 192 of the printer's UI text module in a language (a copy).
std::vector<BYTE> Picture192(HANDLE printer, WORD language) {
  WCHAR* path = nullptr;
  CDriverHelper helper;
  // An empty result means no text module path or no bitmap 192 in that language; the tests stop on
  // their size checks then.
  if (!helper.GetDriverFilePath(printer, &path, u"uitexts.dll")) return {};
  // Loaded as a data file, so only its resources are mapped and none of its code runs.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  LocalFree(path);
  HRSRC info = module ? FindResourceExW(module, RT_BITMAP, MAKEINTRESOURCEW(192), language) : nullptr;
  std::vector<BYTE> bytes;
  if (info) {
    auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, info)));
    // The bytes are copied out before FreeLibrary, since the locked resource goes away with the
    // module.
    bytes.assign(data, data + SizeofResource(module, info));
  }
  if (module) FreeLibrary(module);
  return bytes;
}

// The pixels of the After picture (its header `h`) that differ from the Before picture adjusted by
// `engine`, or from the Before picture itself without one; both pictures are painted first.
int WrongAfterPixels(HWND dialog, const BITMAPINFOHEADER& h, CColorAdjustEngine* engine) {
  HWND before = GetDlgItem(dialog, IDC_PREVIEW_BEFORE), after = GetDlgItem(dialog, IDC_PREVIEW);
  RECT client{};
  GetClientRect(after, &client);
  // Centres the picture in the After control: a 200 by 150 client and a 141 by 100 picture give x0
  // = 100 - 70 = 30 and y0 = 75 - 50 = 25, while the Before picture is read from 0, 0.
  const int x0 = client.right / 2 - h.biWidth / 2, y0 = client.bottom / 2 - h.biHeight / 2;
  // RDW_UPDATENOW paints both pictures before returning, so GetPixel reads what was just drawn.
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  HDC b = GetDC(before), a = GetDC(after);
  int wrong = 0;
  for (LONG y = 0; y < h.biHeight; ++y) {
    for (LONG x = 0; x < h.biWidth; ++x) {
      COLORREF c = GetPixel(b, x, y);
      uint8_t r = GetRValue(c), g = GetGValue(c), bl = GetBValue(c);
      // With no engine the Before pixel is compared as it is, which checks an unadjusted After
      // picture.
      if (engine) engine->TransformPixel(&r, &g, &bl);
      wrong += GetPixel(a, x0 + x, y0 + y) != RGB(r, g, bl);
    }
  }
  ReleaseDC(before, b);
  ReleaseDC(after, a);
  return wrong;
}

TEST_F(AdvColorSettings, BothPictureKindsAreAdjustedToTheLastRowAndColumn) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  CColorAdjustEngine engine;
  // The argument order is not the row order: in these tests saturation goes first, colour tone
  // third, black fourth and cyan fifth.
  ASSERT_TRUE(engine.SetAdjustments(20, -10, 30, 50, 0, 0, 0));
  // 24 bits, 141 pixels a row (423 bytes, padded to 424): every pixel, the padding untouched.
  std::vector<BYTE> in = Picture192(printer_, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_GT(in.size(), 40u);
  BITMAPINFOHEADER h;
  std::memcpy(&h, in.data(), sizeof(h));
  ASSERT_EQ(h.biBitCount, 24);
  ASSERT_NE(h.biWidth * 3 % 4, 0) << "the rows are padded";
  // Rounds a row up to a multiple of four bytes; the pixels follow the 40-byte header directly, as
  // the offsets below assume.
  const size_t stride = (size_t(h.biWidth) * 3 + 3) & ~size_t(3);
  std::vector<BYTE> out = in;
  ASSERT_TRUE(CAdvColorSettingDlg::AdjustPackedDib(&engine, out.data(), static_cast<DWORD>(out.size())));
  int changed = 0;
  for (LONG y = 0; y < h.biHeight; ++y) {
    for (LONG x = 0; x < h.biWidth; ++x) {
      const BYTE* p = in.data() + 40 + y * stride + x * 3;
      // DIB pixels are stored blue, green, red, hence the reversed indexes.
      uint8_t r = p[2], g = p[1], b = p[0];
      engine.TransformPixel(&r, &g, &b);
      const BYTE* q = out.data() + 40 + y * stride + x * 3;
      ASSERT_EQ((std::array<int, 3>{q[2], q[1], q[0]}), (std::array<int, 3>{r, g, b})) << x << "," << y;
      changed += (q[0] != p[0] || q[1] != p[1] || q[2] != p[2]);
    }
    // The last byte of each row is padding, since a width times 3 that is not a multiple of four
    // was asserted above.
    EXPECT_EQ(out[40 + y * stride + stride - 1], in[40 + y * stride + stride - 1]) << "padding of row " << y;
  }
  // More than half the pixels must change, so the comparison cannot pass on a picture the engine
  // leaves alone.
  EXPECT_GT(changed, h.biWidth * h.biHeight / 2);
  const BYTE* last = out.data() + 40 + (h.biHeight - 1) * stride + (h.biWidth - 1) * 3;
  const BYTE* lastIn = in.data() + 40 + (h.biHeight - 1) * stride + (h.biWidth - 1) * 3;
  EXPECT_NE(std::memcmp(last, lastIn, 3), 0) << "the last pixel of the last row is adjusted too";

  // 8 bits with a colour table of 256 entries (biClrUsed 0): the table changes, the pixels do not.
  std::vector<BYTE> palette = Picture192(printer_, MAKELANGID(0x01, 0x01));
  // 40 header bytes plus 256 table entries of 4 bytes each are needed before any pixel indexes.
  ASSERT_GT(palette.size(), 40u + 1024u);
  std::memcpy(&h, palette.data(), sizeof(h));
  ASSERT_EQ(h.biBitCount, 8);
  ASSERT_EQ(h.biClrUsed, 0u);
  std::vector<BYTE> adjusted = palette;
  ASSERT_TRUE(CAdvColorSettingDlg::AdjustPackedDib(&engine, adjusted.data(), static_cast<DWORD>(adjusted.size())));
  for (int i = 0; i < 256; ++i) {
    const BYTE* e = palette.data() + 40 + i * 4;
    uint8_t r = e[2], g = e[1], b = e[0];
    engine.TransformPixel(&r, &g, &b);
    const BYTE* a = adjusted.data() + 40 + i * 4;
    ASSERT_EQ((std::array<int, 3>{a[2], a[1], a[0]}), (std::array<int, 3>{r, g, b})) << "entry " << i;
  }
  // Everything after the table holds pixel indexes, which must come back unchanged.
  EXPECT_EQ(std::memcmp(adjusted.data() + 40 + 1024, palette.data() + 40 + 1024, palette.size() - 40 - 1024), 0);

  // Headers that reach beyond the bytes, and other kinds, are refused untouched.
  auto refused = [&](std::vector<BYTE> dib, const char* why) {
    std::vector<BYTE> before = dib;
    EXPECT_FALSE(CAdvColorSettingDlg::AdjustPackedDib(&engine, dib.data(), static_cast<DWORD>(dib.size()))) << why;
    EXPECT_EQ(dib, before) << why;
  };
  // Writes `value` in its first `bytes` bytes at a header offset: 0 is biSize, 8 biHeight, 14 the
  // two-byte biBitCount, 16 biCompression and 32 biClrUsed.
  auto with = [](std::vector<BYTE> dib, size_t offset, uint32_t value, size_t bytes = 4) {
    std::memcpy(dib.data() + offset, &value, bytes);
    return dib;
  };
  refused(with(palette, 32, 300), "more colours than 8 bits have");
  // 1000 bytes after the header is less than the 1024 the table of 256 entries needs.
  refused(std::vector<BYTE>(palette.begin(), palette.begin() + 40 + 1000), "a table beyond the bytes");
  // Only the last row's padding byte is missing, and that too must count as running beyond the
  // bytes.
  refused(std::vector<BYTE>(in.begin(), in.end() - 1), "a last row beyond the bytes");
  refused(with(in, 8, 0x7FFFFFFF), "a height beyond the bytes");
  refused(with(in, 14, 16, 2), "16 bits per pixel");
  refused(with(in, 16, BI_RLE8), "compressed");
  refused(with(in, 0, 108), "another header size");
  refused(std::vector<BYTE>(in.begin(), in.begin() + 39), "a short header");
}

TEST_F(AdvColorSettings, AfterPictureShowsTheAdjustedBeforePicture) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  ASSERT_TRUE(UseRows(kSevenRows));
  std::vector<BYTE> dib = Picture192(printer_, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_GT(dib.size(), 40u);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof(h));
  std::vector<BYTE> out;
  Sheet([&](HWND) { Open741(); Press(sheet_, IDOK); },
        [&](HWND dialog, TabPageContext*) {
          // Every pixel of the After picture against the Before picture (through `engine`).
          auto compare = [&](CColorAdjustEngine* engine) { return WrongAfterPixels(dialog, h, engine); };
          EXPECT_EQ(compare(nullptr), 0) << "all values 0: After equals Before pixel for pixel";
          TypeInto(dialog, IDC_EDIT_SATURATION, u"-20");
          TypeInto(dialog, IDC_EDIT_BLACK, u"45");
          CColorAdjustEngine engine;
          // Matches what was typed: saturation -20 first and black 45 fourth, all else 0.
          ASSERT_TRUE(engine.SetAdjustments(-20, 0, 0, 45, 0, 0, 0));
          EXPECT_EQ(compare(&engine), 0) << "the After picture is the adjusted picture, last row and column too";
          // Later moves repaint from the steps kept: the saturation alone, then black while the
          // saturation is off, then the saturation again over the new black; the same for the
          // colour tone, whose move also redoes the saturation after it.
          struct Move {
            int edit;
            const char16_t* text;
            int8_t saturation, tone, black;
          };
          for (const Move& move :
               {Move{IDC_EDIT_SATURATION, u"35", 35, 0, 45}, Move{IDC_EDIT_SATURATION, u"0", 0, 0, 45},
                Move{IDC_EDIT_BLACK, u"10", 0, 0, 10}, Move{IDC_EDIT_SATURATION, u"30", 30, 0, 10},
                Move{IDC_EDIT_COLORTONE, u"25", 30, 25, 10}, Move{IDC_EDIT_COLORTONE, u"-40", 30, -40, 10},
                Move{IDC_EDIT_COLORTONE, u"0", 30, 0, 10}, Move{IDC_EDIT_BLACK, u"-15", 30, 0, -15},
                Move{IDC_EDIT_COLORTONE, u"-40", 30, -40, -15}}) {
            TypeInto(dialog, move.edit, move.text);
            // SetAdjustments sets all seven values each time, so the one engine can be reused for
            // every move.
            ASSERT_TRUE(engine.SetAdjustments(move.saturation, 0, move.tone, move.black, 0, 0, 0));
            EXPECT_EQ(compare(&engine), 0) << "saturation " << int(move.saturation) << ", tone " << int(move.tone)
                                           << ", black " << int(move.black);
          }
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        },
        &out);
}

TEST_F(AdvColorSettings, RightToLeftUnderArabicWithThePalettePicture) {
  // 0x0401 is handed to Install as the UI language, and the test expects the feature model to turn
  // right to left under it.
  Install(qxtest::PrinterModel::InkJet, u"Inkjet", 0x0401);
  ASSERT_TRUE(UseRows(kSevenRows));
  std::vector<BYTE> out;
  Sheet([&](HWND) { Open741(); Press(sheet_, IDOK); },
        [&](HWND dialog, TabPageContext* context) {
          EXPECT_TRUE(context->featureModel->m_rightToLeft);
          EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) << "template 376";
          TypeInto(dialog, IDC_EDIT_SATURATION, u"40");
          TypeInto(dialog, IDC_EDIT_COLORTONE, u"-30");
          EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() +
                                                                    "/adv_color_settings_arabic.png"));
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        &out);
  // Saturation is row 1 and colour tone row 2 of the devmode.
  EXPECT_EQ(Value(out, 1), 40);
  EXPECT_EQ(Value(out, 2), -30);
}

// A slider position beyond the engine's -50..50, which a driver range such as "-300_300" allows,
// leaves the After picture unadjusted whatever its low byte (206, 230 and 300 would read as -50,
// -26 and 44); the ends of -50..50 adjust it.
TEST_F(AdvColorSettings, PositionsBeyondTheEnginesRangeLeaveTheAfterPictureUnadjusted) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<std::pair<std::string, std::string>> rows = kSevenRows;
  // rows[3] is CyanRange, so only the cyan slider gets the wider range.
  rows[3].second = "-300_300";
  ASSERT_TRUE(UseRows(rows));
  std::vector<BYTE> dib = Picture192(printer_, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_GT(dib.size(), 40u);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof(h));
  std::vector<BYTE> out;
  Sheet([&](HWND) { Open741(); Press(sheet_, IDCANCEL); },
        [&](HWND dialog, TabPageContext*) {
          HWND cyan = Trackbar(dialog, IDC_SLIDER_CYAN);
          ASSERT_TRUE(cyan);
          const struct {
            int position;
            bool adjusted;
          } moves[] = {{206, false}, {230, false}, {300, false}, {51, false}, {50, true}, {-50, true}};
          for (const auto& m : moves) {
            SCOPED_TRACE(m.position);
            // TBM_SETPOS sends no notification of its own, so WM_HSCROLL follows to tell the
            // dialog of the move as if the thumb were dragged there.
            SendMessageW(cyan, TBM_SETPOS, TRUE, m.position);
            SendMessageW(dialog, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(cyan));
            ASSERT_EQ(Pos(cyan), m.position);
            CColorAdjustEngine engine;
            // The position is cast to int8_t only when it is expected to adjust, which keeps it
            // within -50..50; every other move is compared with an engine of all zeros.
            ASSERT_TRUE(engine.SetAdjustments(0, 0, 0, 0, static_cast<int8_t>(m.adjusted ? m.position : 0), 0, 0));
            EXPECT_EQ(WrongAfterPixels(dialog, h, &engine), 0);
            if (m.adjusted) {
              // At the ends the After picture also differs from the Before picture, so the
              // comparison above is not passing merely because nothing changed.
              EXPECT_GT(WrongAfterPixels(dialog, h, nullptr), 0) << "the move shows";
            }
          }
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        },
        &out);
}

}  // namespace
