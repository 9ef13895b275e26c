// drvpanel's dialog templates as the platform builds them from the module: the sizes, places and
// styles the pages and dialogs are laid out with, read back from the windows created.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "DialogIds.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

// The dialog procedure handles no message, so each window is left as the platform built it from
// the template.
INT_PTR CALLBACK Plain(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A place in dialog units: x, y, width, height.
struct Place {
  // The control id looked up with GetDlgItem.
  int id;
  int x, y, cx, cy;
};

// One template to check: its resource id, its size in dialog units and some of its controls. name
// also becomes the test's name.
struct TemplateRow {
  const char* name;
  int templateId;
  int cx, cy;                   // the template's size in dialog units
  std::vector<Place> controls;  // a few of its controls
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const TemplateRow& row, std::ostream* os) { *os << row.name; }

// The document tabs share the quick-set bar, the preview, the dimensions caption, the logo and
// Help at one place, so that nothing jumps when the user changes tabs; `own` are the tab's own.
std::vector<Place> TabPlaces(std::initializer_list<Place> own) {
  // The eight shared places, two of which (442 and 441) share one rectangle. The tab's own places
  // are appended after them.
  std::vector<Place> places{{483, 9, 4, 381, 30},  {489, 263, 15, 54, 14}, {490, 325, 15, 54, 14},
                            {442, 250, 37, 93, 86}, {441, 250, 37, 93, 86}, {889, 251, 123, 93, 16},
                            {111, 10, 268, 60, 24}, {409, 339, 277, 50, 14}};
  places.insert(places.end(), own);
  return places;
}

// Setup is suite-wide: one temporary machine, the plug-in module installed and loaded once, and
// one owner window under which every test creates its dialogs.
class DialogTemplates : public ::testing::TestWithParam<TemplateRow> {
 protected:
  static void SetUpTestSuite() {
    // The machine is created before the module is installed onto it.
    machine_ = new platform::testing::TempMachine;
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"drvpanel.dll", u"C:\\plugin"));
    // Loaded as a data file, because CreateDialogParamW only needs its dialog templates.
    module_ = LoadLibraryExW(u"C:\\plugin\\drvpanel.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    owner_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  // Torn down in the reverse order of setup.
  static void TearDownTestSuite() {
    DestroyWindow(owner_);
    FreeLibrary(module_);
    delete machine_;
  }
  // The template as a window: pages are made children of a plain owner, dialogs are owned by it.
  static HWND Create(int templateId) {
    return CreateDialogParamW(module_, MAKEINTRESOURCEW(templateId), owner_, Plain, 0);
  }
  // A place in dialog units as pixels of `dialog`: left, top, width and height each converted on
  // its own, as the platform places a template's controls.
  static RECT Pixels(HWND dialog, int x, int y, int cx, int cy) {
    RECT r{x, y, cx, cy};
    MapDialogRect(dialog, &r);
    return r;
  }
  // The control's place in the dialog's client coordinates: left, top, width and height.
  static RECT Placed(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    if (r.left > r.right) std::swap(r.left, r.right);
    return RECT{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }

  // Shared by every test of the suite and set by SetUpTestSuite.
  static platform::testing::TempMachine* machine_;
  static HMODULE module_;
  static HWND owner_;
};

platform::testing::TempMachine* DialogTemplates::machine_ = nullptr;
HMODULE DialogTemplates::module_ = nullptr;
HWND DialogTemplates::owner_ = nullptr;

// The client area must be exactly the template's size. Every listed control must have the
// template's x, y, width and height, each converted to pixels the way the platform does it.
TEST_P(DialogTemplates, CarryTheirSizeAndPlaces) {
  const TemplateRow& row = GetParam();
  HWND dialog = Create(row.templateId);
  ASSERT_NE(dialog, nullptr);
  RECT client{};
  GetClientRect(dialog, &client);
  // Left and top are 0, so right and bottom hold the size in pixels.
  const RECT size = Pixels(dialog, 0, 0, row.cx, row.cy);
  EXPECT_EQ(client.right, size.right) << "width";
  EXPECT_EQ(client.bottom, size.bottom) << "height";
  for (const Place& p : row.controls) {
    // Adds the control id to any failure raised inside this iteration.
    SCOPED_TRACE(p.id);
    ASSERT_NE(GetDlgItem(dialog, p.id), nullptr);
    const RECT want = Pixels(dialog, p.x, p.y, p.cx, p.cy);
    const RECT got = Placed(dialog, p.id);
    EXPECT_EQ(got.left, want.left) << "x";
    EXPECT_EQ(got.top, want.top) << "y";
    EXPECT_EQ(got.right, want.right) << "width";
    EXPECT_EQ(got.bottom, want.bottom) << "height";
  }
  // Destroyed here so that the shared owner does not collect windows from one test to the next.
  DestroyWindow(dialog);
}

// Rows with an empty control list check only the template's size.
const TemplateRow kTemplates[] = {
    {"PrintingShortcuts", IDD_DLG_DOC_CENTRIC_UI, 395, 295,
     {{632, 15, 4, 80, 50},
      {810, 114, 1, 260, 36},
      {684, 15, 79, 24, 22},
      {700, 45, 241, 140, 22},
      {703, 244, 193, 140, 22},
      {442, 250, 39, 93, 86},
      {651, 243, 228, 62, 12},
      {411, 263, 277, 64, 14},
      {706, 46, 153, 280, 21},
      {889, 251, 125, 93, 16}}},
    {"PrintingShortcutsRtl", IDD_DLG_DOC_CENTRIC_UI_RTL, 395, 295, {{694, 45, 79, 140, 22}, {708, 63, 208, 240, 21}}},
    {"Accounting", IDD_DLG_ACCOUNTINGPAGE, 395, 295,
     {{483, 9, 4, 381, 30},
      {489, 263, 15, 54, 14},
      {905, 9, 43, 194, 222},
      {906, 24, 88, 158, 10},
      {907, 21, 100, 122, 13},
      {441, 250, 37, 93, 86},
      {111, 10, 268, 60, 24},
      {409, 339, 277, 50, 14},
      {889, 251, 123, 93, 16}}},
    {"AccountingRtl", IDD_DLG_ACCOUNTINGPAGE_RTL, 395, 295, {{905, 9, 43, 194, 222}, {907, 21, 100, 122, 13}}},
    {"Color", IDD_DLG_COLORPAGE, 395, 295, {{483, 9, 4, 381, 30}, {442, 250, 37, 93, 86}, {409, 339, 277, 50, 14}}},
    {"ColorRtl", IDD_DLG_COLORPAGE_RTL, 395, 295, {}},
    {"ColorLargeFormat", IDD_DLG_COLORPAGE_ZRN, 395, 295, {{442, 250, 37, 93, 86}}},
    {"ColorLargeFormatRtl", IDD_DLG_COLORPAGE_ZRN_RTL, 395, 295, {}},
    {"PaperQuality", IDD_DLG_PAPER_MEDIA, 395, 295,
     TabPlaces({{429, 9, 37, 186, 228}, {443, 205, 142, 184, 123}, {413, 279, 277, 54, 14}})},
    {"PaperQualityRtl", IDD_DLG_PAPER_MEDIA_RTL, 395, 295,
     TabPlaces({{429, 9, 37, 186, 228}, {443, 205, 142, 184, 123}})},
    {"Effects", IDD_DLG_EFFECTSPAGE, 395, 295,
     TabPlaces({{190, 9, 37, 186, 98}, {183, 9, 137, 186, 60}, {827, 205, 142, 184, 52}})},
    {"EffectsRtl", IDD_DLG_EFFECTSPAGE_RTL, 395, 295,
     TabPlaces({{190, 9, 37, 186, 98}, {827, 205, 142, 184, 52}})},
    {"Finishing", IDD_DLG_FINISHINGPAGE, 395, 295,
     TabPlaces({{255, 9, 37, 186, 228}, {540, 205, 142, 184, 76}, {730, 205, 222, 184, 38}})},
    {"FinishingRtl", IDD_DLG_FINISHINGPAGE_RTL, 395, 295,
     TabPlaces({{255, 9, 37, 186, 228}, {540, 205, 142, 184, 76}})},
    {"Output", IDD_DLG_OUTPUT, 395, 295,
     {{527, 9, 45, 199, 220}, {544, 16, 205, 129, 12}, {352, 212, 144, 178, 121}, {817, 221, 220, 160, 16}}},
    {"JobStorage", IDD_DLG_JOBSTORAGEPAGE, 395, 295,
     {{513, 9, 49, 381, 44}, {330, 23, 196, 158, 9}, {484, 205, 156, 185, 109}, {111, 10, 268, 60, 24}}},
    {"JobStorageRtl", IDD_DLG_JOBSTORAGEPAGE_RTL, 395, 295, {{513, 8, 49, 382, 44}, {330, 23, 196, 158, 10}}},
    {"About", IDD_DLG_ABOUTPAGE, 292, 213, {{168, 30, 10, 229, 10}, {166, 61, 68, 176, 50}, {172, 112, 171, 86, 35}}},
    {"AboutRtl", IDD_DLG_ABOUTPAGE_RTL, 292, 213, {{168, 61, 10, 176, 10}, {172, 127, 171, 45, 36}}},
    {"AdvancedColor", IDD_DLG_ADV_COLOR_SETTING, 385, 260,
     {{IDC_PREVIEW_BEFORE, 265, 27, 108, 75}, {IDC_PREVIEW, 265, 124, 108, 75}, {IDOK, 275, 240, 50, 14}}},
    {"ImageEnhancement", 202, 527, 271,
     {{IDC_RED_EYE, 5, 5, 170, 120}, {IDC_SHARP_NESS, 180, 127, 170, 119}, {IDCANCEL, 473, 252, 50, 14}}},
    {"TilingSelection", IDD_DLG_TILING_SELECTION, 320, 247,
     {{812, 12, 9, 295, 8}, {596, 185, 180, 43, 39}, {524, 26, 223, 183, 8}, {531, 238, 85, 68, 14}}},
    {"CustomPaper", 288, 296, 206, {{713, 5, 6, 284, 41}, {671, 185, 144, 93, 20}, {IDOK, 180, 185, 50, 14}}},
    {"Margins", 324, 290, 158, {{892, 13, 12, 94, 120}, {672, 33, 106, 71, 20}, {894, 131, 23, 138, 79}}},
    {"TreeViewSlider", IDD_DLG_TREEVIEWSLIDER, 181, 79,
     {{IDC_GB_TREEVIEWSLIDER, 2, 3, 175, 49}, {IDC_SLIDER_TREEVIEWSLIDER, 10, 14, 161, 19}, {IDC_STA_MORE, 94, 35, 75, 8}}},
    {"FontInstall", IDD_DLG_FONTINSTALL, 304, 162, {}},
    {"PresetName", IDD_DLG_PRESET_NAME, 260, 100, {}},
    {"MediaTypePopup", 178, 222, 178, {}},
    {"PaperSizePopup", 910, 329, 242, {}},
};

// The name generator turns each row's name into the test's name, so the names must be unique and
// made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(Drvpanel, DialogTemplates, ::testing::ValuesIn(kTemplates),
                         [](const auto& info) { return std::string(info.param.name); });

// Styles the templates state: the bits that must be set and those that must not be.
TEST_F(DialogTemplates, CarryTheirStyles) {
  // An id of 0 checks the dialog window itself. Every bit in set must be on, and every bit in
  // clear must be off.
  const struct {
    int templateId;
    int id;  // 0: the dialog itself
    DWORD set, clear;
  } rows[] = {
      {IDD_DLG_ACCOUNTINGPAGE, 0, WS_CHILD | WS_CAPTION | WS_SYSMENU, 0},
      {IDD_DLG_ACCOUNTINGPAGE_RTL, 0, WS_CHILD | WS_CAPTION | WS_SYSMENU, 0},
      {IDD_DLG_ACCOUNTINGPAGE, 485, CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_SORT | WS_VSCROLL | WS_GROUP | WS_TABSTOP, 0},
      {IDD_DLG_ACCOUNTINGPAGE, 905, BS_GROUPBOX | BS_LEFT, 0},
      {IDD_DLG_ACCOUNTINGPAGE, 889, SS_CENTER | SS_NOTIFY, WS_VISIBLE},
      {IDD_DLG_DOC_CENTRIC_UI, 0, WS_CHILD | WS_CAPTION | WS_SYSMENU, 0},
      {IDD_DLG_DOC_CENTRIC_UI, 572, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, CBS_AUTOHSCROLL},
      {IDD_DLG_DOC_CENTRIC_UI, 442, BS_OWNERDRAW | WS_GROUP | WS_TABSTOP, 0},
      {IDD_DLG_DOC_CENTRIC_UI, 651, ES_NUMBER, 0},
      {IDD_DLG_DOC_CENTRIC_UI, 889, SS_CENTER, WS_VISIBLE},
      {IDD_DLG_JOBSTORAGEPAGE, 111, SS_SIMPLE | SS_NOTIFY | WS_GROUP, 0},
      {IDD_DLG_JOBSTORAGEPAGE_RTL, 111, SS_SIMPLE | SS_NOTIFY | WS_GROUP, 0},
      {IDD_DLG_FONTINSTALL, 0, DS_MODALFRAME | DS_CONTEXTHELP, 0},
      {IDD_DLG_FONTINSTALL, IDC_EDIT1, ES_AUTOHSCROLL | ES_WANTRETURN, 0},
      {IDD_DLG_TREEVIEWSLIDER, IDC_SLIDER_TREEVIEWSLIDER, 0, WS_VISIBLE},
      {178, 0, DS_MODALFRAME | DS_CONTEXTHELP, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.templateId) + "/" + std::to_string(row.id));
    HWND dialog = Create(row.templateId);
    ASSERT_NE(dialog, nullptr);
    HWND window = row.id ? GetDlgItem(dialog, row.id) : dialog;
    ASSERT_NE(window, nullptr);
    // GWL_STYLE returns the style as a LONG; it is cast to DWORD so it can be masked.
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    // On a failure the style is printed in hex.
    EXPECT_EQ(style & row.set, row.set) << std::hex << style;
    EXPECT_EQ(style & row.clear, 0u) << std::hex << style;
    DestroyWindow(dialog);
  }
}

}  // namespace
