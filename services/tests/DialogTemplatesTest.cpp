// devtools' dialog templates read back through the windows made of them: the Services page (206)
// and its mirrored twin (409) with every control's place, class and initial state, and the
// maintenance dialogs with their captions, buttons, controls and twins.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DialogPlaces.h"
#include "ServicesIds.h"
#include "platform/CommonControls.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

using qxtest::TemplateControl;
using qxtest::TemplateWindow;

// The bits a page control's state check looks at: whether it is shown and whether it is disabled.
constexpr DWORD kStateBits = WS_VISIBLE | WS_DISABLED;

class DevToolsTemplates : public ::testing::Test {
 protected:
  // One temporary machine and one loaded devtools.dll serve every test of the suite; the machine
  // must exist before the module is installed on it.
  static void SetUpTestSuite() {
    machine_ = new platform::testing::TempMachine;
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"devtools.dll", u"C:\\svc"));
    module_ = LoadLibraryW(u"C:\\svc\\devtools.dll");
    ASSERT_NE(module_, nullptr);
  }
  // The module is unloaded before the machine it was installed on is deleted.
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    delete machine_;
  }
  // True when the template is an extended one.
  static bool Extended(int id) {
    // Reads the first two WORDs of the raw RT_DIALOG resource.
    auto* words = static_cast<const WORD*>(LockResource(LoadResource(module_, FindResourceW(module_, MAKEINTRESOURCEW(id), RT_DIALOG))));
    // An extended template (DLGTEMPLATEEX) begins with version 1 followed by the signature 0xFFFF;
    // a plain DLGTEMPLATE begins with its style.
    return words && words[0] == 1 && words[1] == 0xFFFF;
  }
  static platform::testing::TempMachine* machine_;
  static HMODULE module_;
};
platform::testing::TempMachine* DevToolsTemplates::machine_ = nullptr;
HMODULE DevToolsTemplates::module_ = nullptr;

// A service button (25 x 22, a bitmap push button, hidden) and its label (130 wide, hidden).
TemplateControl PageButton(int id, int x, int y, DWORD extra = 0) {
  // The mask holds the state bits and BS_BITMAP, but the expected value sets only BS_BITMAP and
  // extra: the button must be hidden and, unless extra carries WS_DISABLED, enabled.
  return {id, x, y, 25, 22, u"Button", kStateBits | BS_BITMAP, DWORD(BS_BITMAP) | extra};
}
TemplateControl PageLabel(int id, int x, int y, int cy = -1, DWORD extra = 0) {
  return {id, x, y, 130, cy, u"Static", kStateBits, extra};
}

// Each entry is an id, a place and size, a class, the style bits compared and their expected
// values; an entry with no bits checks only its place and class.
std::vector<TemplateControl> PageControls() {
  return {
      {IDC_INET_GROUP, 8, 0, 377, 70, u"Button", kStateBits | 0xF, BS_GROUPBOX},
      {IDC_INET_PICTURE, 13, 11, 54, 54, u"Static", 0xFFFF | kStateBits, 0x10B | WS_DISABLED | WS_VISIBLE},
      {IDC_INET_LIST, 75, 20, 240, -1, u"ComboBox", 0xFFFF, 0x103},
      {IDC_INET_GO, 323, 20, 54, 14, u"Button", kStateBits | BS_BITMAP, WS_VISIBLE},
      {IDC_INET_DESCRIPTION, 79, 41, 169, 19, u"Static"},
      {IDC_SERVICES_GROUP, 8, 74, 377, 202, u"Button", kStateBits | 0xF, BS_GROUPBOX},
      PageButton(IDC_TOOLBOX, 21, 20), PageLabel(IDC_TOOLBOX_TEXT, 63, 20),
      PageButton(IDC_LIGHTS, 21, 83), PageLabel(IDC_LIGHTS_TEXT, 63, 84),
      PageButton(IDC_EWS, 21, 111), PageLabel(IDC_EWS_TEXT, 63, 112),
      PageButton(IDC_CONFIG_PAGE, 21, 139), PageLabel(IDC_CONFIG_PAGE_TEXT, 62, 139),
      PageButton(IDC_SUPPLIES, 93, 134, WS_DISABLED), PageLabel(IDC_SUPPLIES_TEXT, 134, 143, -1, WS_DISABLED),
      PageButton(IDC_SUPPORT_SITE, 21, 166), PageLabel(IDC_SUPPORT_SITE_TEXT, 62, 167),
      PageButton(IDC_CALIBRATE, 21, 194), PageLabel(IDC_CALIBRATE_TEXT, 62, 194),
      PageButton(IDC_CAL_COLOR, 21, 219), PageLabel(IDC_CAL_COLOR_TEXT, 62, 221),
      PageButton(IDC_CLEAN, 21, 244), PageLabel(IDC_CLEAN_TEXT, 62, 246),
      PageButton(IDC_COLOR_LOG, 22, 254), PageLabel(IDC_COLOR_LOG_TEXT, 64, 256),
      PageButton(IDC_EWS_STATUS, 205, 105), PageLabel(IDC_EWS_STATUS_TEXT, 247, 105),
      PageButton(IDC_EWS_MEDIA, 205, 127), PageLabel(IDC_EWS_MEDIA_TEXT, 247, 130),
      PageButton(IDC_EWS_QUEUE, 205, 157), PageLabel(IDC_EWS_QUEUE_TEXT, 247, 153),
      PageButton(IDC_EWS_DOCS, 205, 187), PageLabel(IDC_EWS_DOCS_TEXT, 247, 189),
      PageButton(IDC_EWS_TROUBLE, 205, 217), PageLabel(IDC_EWS_TROUBLE_TEXT, 247, 214),
      PageButton(IDC_QXVD, 205, 244), PageLabel(IDC_QXVD_TEXT, 248, 244),
      {IDC_LOGO, 10, 271, 61, 21, u"Static", 0xFFFF | kStateBits, 0x10B | WS_VISIBLE},
      {IDC_HELP_BUTTON, 339, 277, 50, 14, u"Button", kStateBits | BS_BITMAP, WS_VISIBLE},
  };
}

// Where the mirrored page puts the controls that sit elsewhere in it (x, y and, where it differs,
// cx and cy; -1 keeps the plain page's value).
std::vector<TemplateControl> MirroredControls() {
  struct Moved {
    int id, x, y, cx, cy;
  };
  // Only these controls move in the twin; every other control keeps the plain page's entry.
  const Moved moved[] = {
      {IDC_INET_GROUP, 8, 6, 377, 59},  {IDC_INET_PICTURE, 13, 14, 54, 46}, {IDC_INET_LIST, 79, 20, 169, -1},
      {IDC_INET_GO, 259, 20, -1, -1},   {IDC_SERVICES_GROUP, 8, 68, -1, -1}, {IDC_LIGHTS, 21, 81, -1, -1},
      {IDC_EWS_TEXT, 63, 130, -1, -1},  {IDC_EWS, 21, 129, -1, -1},         {IDC_CONFIG_PAGE_TEXT, 62, 151, -1, -1},
      {IDC_CONFIG_PAGE, 21, 151, -1, -1}, {IDC_SUPPORT_SITE_TEXT, 62, 175, -1, -1},
      {IDC_SUPPORT_SITE, 21, 175, -1, -1}, {IDC_CALIBRATE_TEXT, 62, 199, 130, 15},
      {IDC_CALIBRATE, 21, 199, -1, -1}, {IDC_CAL_COLOR_TEXT, 62, 226, 130, 15}, {IDC_CAL_COLOR, 21, 223, -1, -1},
      {IDC_CLEAN_TEXT, 62, 244, -1, -1}, {IDC_EWS_QUEUE_TEXT, 247, 153, 130, 15}, {IDC_EWS_QUEUE, 205, 150, -1, -1},
      {IDC_EWS_DOCS_TEXT, 247, 175, -1, -1}, {IDC_EWS_DOCS, 205, 174, -1, -1},
      {IDC_EWS_TROUBLE_TEXT, 247, 199, -1, -1}, {IDC_EWS_TROUBLE, 205, 199, -1, -1},
      {IDC_QXVD_TEXT, 248, 225, -1, -1}, {IDC_QXVD, 205, 225, -1, -1}, {IDC_LOGO, 10, 277, 30, 15},
  };
  // Start from the plain page and overwrite in place. For example, IDC_INET_GO moves to (259, 20)
  // but keeps its 54 x 14, while IDC_INET_LIST gets width 169 and keeps its unset height of -1.
  std::vector<TemplateControl> controls = PageControls();
  for (const Moved& m : moved) {
    for (TemplateControl& c : controls) {
      if (c.id != m.id) continue;
      c.x = m.x;
      c.y = m.y;
      // Size fields are only changed where the table gives a value of 0 or more.
      if (m.cx >= 0) c.cx = m.cx;
      if (m.cy >= 0) c.cy = m.cy;
    }
  }
  return controls;
}

TEST_F(DevToolsTemplates, ServicesPageAndItsTwinCarryTheirPlaces) {
  struct Row {
    int id;
    bool mirrored;
    std::vector<TemplateControl> controls;
  };
  // The plain page must not be mirrored and the twin must be, each checked against its own control
  // list.
  const Row rows[] = {{IDD_SERVICES_PAGE, false, PageControls()}, {IDD_SERVICES_PAGE_MIRRORED, true, MirroredControls()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    TemplateWindow page(module_, row.id);
    ASSERT_NE(page.Dialog(), nullptr);
    EXPECT_EQ(page.Differences(395, 295, row.controls), "");
    DWORD style = DWORD(GetWindowLongW(page.Dialog(), GWL_STYLE));
    // Only these four bits are compared: the page is a disabled child window with a caption and a
    // set font.
    EXPECT_EQ(style & (WS_CHILD | WS_DISABLED | WS_CAPTION | DS_SETFONT), DWORD(WS_CHILD | WS_DISABLED | WS_CAPTION | DS_SETFONT));
    EXPECT_EQ((GetWindowLongW(page.Dialog(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, row.mirrored);
    // Only the twin is an extended template.
    EXPECT_EQ(Extended(row.id), row.mirrored);
  }
}

// One maintenance dialog: its twin (0 for none), caption, buttons (the default first, unless it
// has none), labels, group boxes and whether it has a picture.
struct MaintDialog {
  int id;
  int twin;
  const char16_t* caption;
  std::vector<int> buttons;
  bool hasDefault;
  std::vector<int> labels;
  std::vector<int> groups;
  bool picture;
};

std::u16string CaptionOf(HWND window) {
  WCHAR text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

// Builds the expected controls from a MaintDialog and gathers every mismatch as text lines; an
// empty string means the dialog matches.
std::string MaintDifferences(const TemplateWindow& w, const MaintDialog& m) {
  std::vector<TemplateControl> controls;
  for (size_t i = 0; i < m.buttons.size(); ++i) {
    // Only the first button can be the default push button, and only when hasDefault is set;
    // dialog 289 has hasDefault false, so its button 200 must be a plain push button.
    DWORD kind = (i == 0 && m.hasDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    controls.push_back({m.buttons[i], -1, -1, -1, -1, u"Button", 0xF, kind});
  }
  // Positions are -1 here, so only class and style of the maintenance controls are compared.
  for (int id : m.labels) controls.push_back({id, -1, -1, -1, -1, u"Static", SS_TYPEMASK, SS_LEFT});
  for (int id : m.groups) controls.push_back({id, -1, -1, -1, -1, u"Button", 0xF, BS_GROUPBOX});
  std::string out = w.Differences(-1, -1, controls);
  // Bitmap statics are counted separately: exactly one when the dialog has a picture, none
  // otherwise.
  size_t pictures = w.ControlsOf(u"Static", SS_TYPEMASK, SS_BITMAP).size();
  if (pictures != (m.picture ? 1u : 0u)) out += "pictures: " + std::to_string(pictures) + "\n";
  if (CaptionOf(w.Dialog()) != m.caption) out += "caption: " + platform::Utf16ToUtf8(CaptionOf(w.Dialog())) + "\n";
  DWORD frame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // All four frame bits must be present: a modal popup with caption and system menu.
  if ((DWORD(GetWindowLongW(w.Dialog(), GWL_STYLE)) & frame) != frame) out += "not a modal frame with a close box\n";
  return out;
}

TEST_F(DevToolsTemplates, MaintenanceDialogsAndTheirTwins) {
  // Only dialog 456 has no twin (0); dialog 236 has no buttons, so its hasDefault changes nothing.
  const MaintDialog dialogs[] = {
      {219, 403, u"", {225, 200}, true, {354, 351, 352}, {}, true},
      {220, 404, u"", {225, 216}, true, {344, 345, 346}, {}, true},
      {221, 405, u"", {225, 241}, true, {348, 349, 350}, {}, true},
      {222, 406, u"", {216, 2}, true, {342, 343}, {}, true},
      {227, 400, u"IDD_ALIGN1", {226, 2}, true, {217, 219, 218}, {}, true},
      {228, 401, u"Align Print Cartridges", {200, 2}, true, {307, 308}, {303, 304, 305, 306}, false},
      {229, 402, u"Align Print Cartridges", {225, 226}, true, {223, 224}, {}, true},
      {230, 410, u"", {216, 2}, true, {214, 215}, {}, true},
      {236, 411, u"", {}, true, {237, 238, 239, 240}, {}, true},
      {289, 408, u"", {200}, false, {362}, {361}, false},
      {440, 442, u"", {381, 2}, true, {379, 380}, {}, true},
      {456, 0, u"IDD_AUTO_ALIGN_CONFIRM", {226, 225}, true, {397}, {}, true},
      {459, 489, u"IDD_CALIBRATE_COLOR", {399, 2}, true, {409, 410}, {}, true},
      {476, 490, u"IDD_CAL_CLR_CNFM", {200, 2}, true, {402, 403}, {408}, true},
  };
  for (const MaintDialog& m : dialogs) {
    // The dialog and its twin are held to the same expectations, apart from the layout direction
    // checked below.
    for (int id : {m.id, m.twin}) {
      // A twin id of 0 means there is no twin to load.
      if (!id) continue;
      SCOPED_TRACE(id);
      TemplateWindow w(module_, id);
      ASSERT_NE(w.Dialog(), nullptr);
      EXPECT_EQ(MaintDifferences(w, m), "");
      // Right-to-left layout is required in the twin and forbidden in the dialog itself.
      EXPECT_EQ((GetWindowLongW(w.Dialog(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, id == m.twin);
    }
  }
  // The labels of the alignment's introduction run top to bottom in the order 217, 219, 218.
  TemplateWindow align(module_, 227);
  // Screen rectangles of the three labels; only their top edges are compared.
  RECT a{}, b{}, c{};
  GetWindowRect(GetDlgItem(align.Dialog(), 217), &a);
  GetWindowRect(GetDlgItem(align.Dialog(), 219), &b);
  GetWindowRect(GetDlgItem(align.Dialog(), 218), &c);
  EXPECT_LT(a.top, b.top);
  EXPECT_LT(b.top, c.top);
}

TEST_F(DevToolsTemplates, MaintenanceSpecialControls) {
  // 289 and its twin 408 must both carry the cartridge combo box 356.
  for (int id : {289, 408}) {
    SCOPED_TRACE(id);
    TemplateWindow w(module_, id);
    // The print-cartridge box is a drop-down combo box that sorts its entries.
    EXPECT_EQ(w.Differences(-1, -1, {{356, -1, -1, -1, -1, u"ComboBox", 0x3 | CBS_SORT, CBS_DROPDOWN | CBS_SORT}}), "");
  }
  for (int id : {476, 490}) {
    SCOPED_TRACE(id);
    TemplateWindow w(module_, id);
    // Read-only value boxes, each with a horizontal up-down at its right that has arrow keys and
    // no buddy.
    DWORD spin = UDS_HORZ | UDS_ARROWKEYS | UDS_AUTOBUDDY | UDS_SETBUDDYINT;
    // UDS_AUTOBUDDY and UDS_SETBUDDYINT are in the mask but not in the expected value, so each
    // spinner must have neither.
    std::string out = w.Differences(-1, -1, {{414, -1, -1, -1, -1, u"Edit", ES_READONLY, ES_READONLY},
                                             {415, -1, -1, -1, -1, u"Edit", ES_READONLY, ES_READONLY},
                                             {404, -1, -1, -1, -1, u"msctls_updown32", spin, UDS_HORZ | UDS_ARROWKEYS},
                                             {405, -1, -1, -1, -1, u"msctls_updown32", spin, UDS_HORZ | UDS_ARROWKEYS}});
    EXPECT_EQ(out, "");
    // Each value box is paired with its spinner: 414 with 404, and 415 with 405.
    for (auto [edit, spinner] : {std::pair{414, 404}, std::pair{415, 405}}) {
      RECT e{}, s{};
      GetWindowRect(GetDlgItem(w.Dialog(), edit), &e);
      GetWindowRect(GetDlgItem(w.Dialog(), spinner), &s);
      // The twin 490 has right-to-left layout, so the spinner sits on the other side on screen;
      // there only the top edges are compared.
      if (id == 476) {
        EXPECT_GE(s.left, e.right) << spinner;
      }
      EXPECT_EQ(s.top, e.top) << spinner;
    }
  }
  // The pattern dialog: four groups of eleven auto radio buttons, "A1" to "D11", each group
  // starting a radio group.
  for (int id : {228, 401}) {
    SCOPED_TRACE(id);
    TemplateWindow w(module_, id);
    // 44 is four groups of eleven; counting those that also have WS_GROUP gives the four group
    // starts.
    EXPECT_EQ(w.ControlsOf(u"Button", 0xF, BS_AUTORADIOBUTTON).size(), 44u);
    EXPECT_EQ(w.ControlsOf(u"Button", 0xF | WS_GROUP, BS_AUTORADIOBUTTON | WS_GROUP).size(), 4u);
  }
}

}  // namespace
