// setup's fixed dialog resources read back through the windows made of them (with a procedure
// that does nothing): the start-up window's size, font and progress bar, and each page
// resource's controls with their classes and default texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetupResource.h"
#include "platform/CommonControls.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/Windowing.h"

namespace {

// Returning FALSE for every message leaves all handling to the dialog manager's defaults, so each
// window shows its template's controls, styles and texts exactly as the resource holds them, with
// no page code changing them.
INT_PTR CALLBACK TemplateSilentProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A fixed resource made into its window; a child template gets a hidden pop-up as its parent.
struct FixedTemplate {
  // The host is a 1000 by 800 pop-up made without WS_VISIBLE, so nothing appears on screen. The
  // dialog is built from this module's resource `id` with the host as its parent or owner. If the
  // resource is missing, `dialog` stays null, and each test asserts on that before using it.
  explicit FixedTemplate(int id) {
    host = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 1000, 800, nullptr, nullptr, nullptr, nullptr);
    dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), host, TemplateSilentProc, 0);
  }
  // The dialog is destroyed only if it was made. The host is always destroyed, after the dialog.
  ~FixedTemplate() {
    if (dialog) DestroyWindow(dialog);
    DestroyWindow(host);
  }
  // Always created by the constructor; it outlives `dialog`.
  HWND host = nullptr;
  // Null when CreateDialogParamW fails.
  HWND dialog = nullptr;
};

// Only A to Z are lowered, so the system's class names compare without regard to case. For
// example, "SysListView32" becomes "syslistview32", while other characters pass unchanged.
std::u16string LowerAscii(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

// The zeroed 64-character buffer gives an empty name if the call fails; longer names are cut by
// GetClassNameW.
std::u16string ClassNameOf(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  return LowerAscii(name);
}

// Texts longer than 127 characters come back truncated, which is enough for every default text in
// the tables below.
std::u16string TextOfWindow(HWND window) {
  WCHAR text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

TEST(SetupTemplates, StartUpWindowHoldsOneSmoothProgressBar) {
  FixedTemplate w(IDD_INIT_WINDOW);
  ASSERT_NE(w.dialog, nullptr);
  // All three style bits must be present; other bits are ignored.
  DWORD style = DWORD(GetWindowLongW(w.dialog, GWL_STYLE));
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME), DWORD(WS_POPUP | WS_CAPTION | DS_MODALFRAME));
  // The template's size in dialog units is mapped to pixels through the dialog's font. For base
  // units of 6 by 13, 268 becomes 268 × 6 / 4 = 402 and 55 becomes 55 × 13 / 8 ≈ 89. The client
  // area must match the result exactly.
  RECT size{0, 0, 268, 55}, client{};
  MapDialogRect(w.dialog, &size);
  GetClientRect(w.dialog, &client);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);
  LOGFONTW font{};
  // WM_GETFONT gives the font the template named. If no font is returned, `font` stays zeroed and
  // the face-name check fails.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w.dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"MS Sans Serif");

  HWND bar = GetDlgItem(w.dialog, IDC_PROGRESS);
  ASSERT_NE(bar, nullptr);
  // Only shows that no sibling follows the bar in the child order; together with GetDlgItem
  // finding it, this stands for a single control.
  EXPECT_EQ(GetWindow(bar, GW_HWNDNEXT), nullptr) << "one control only";
  EXPECT_EQ(ClassNameOf(bar), u"msctls_progress32");
  // Both the border and the smooth style must be set.
  EXPECT_EQ(DWORD(GetWindowLongW(bar, GWL_STYLE)) & (WS_BORDER | PBS_SMOOTH), DWORD(WS_BORDER | PBS_SMOOTH));
  // Place and size are mapped each on its own, as a template's control is made.
  RECT want{19, 31, 229, 10}, have{};
  MapDialogRect(w.dialog, &want);
  GetWindowRect(bar, &have);
  // Screen coordinates are turned into the dialog's client coordinates, the same frame as the
  // mapped template values.
  MapWindowPoints(nullptr, w.dialog, reinterpret_cast<POINT*>(&have), 2);
  EXPECT_EQ(have.left, want.left);
  EXPECT_EQ(have.top, want.top);
  // `want` holds a width and height in its right and bottom fields, so the bar's extents are
  // compared with them, not its edges.
  EXPECT_EQ(have.right - have.left, want.right);
  EXPECT_EQ(have.bottom - have.top, want.bottom);
}

// One expected child: its id, its class in lower case, and its default text.
struct FixedControl {
  int id;
  const char16_t* className;
  const char16_t* text;  // null: not compared
};

TEST(SetupTemplates, FixedResourcesHoldTheirControls) {
  constexpr const char16_t* kButton = u"button";
  constexpr const char16_t* kStatic = u"static";
  constexpr const char16_t* kEdit = u"edit";
  constexpr const char16_t* kList = u"syslistview32";
  constexpr const char16_t* kIp = u"sysipaddress32";
  constexpr const char16_t* kProgress = u"msctls_progress32";
  struct Row {
    int resource;
    std::vector<FixedControl> controls;
  };
  // An empty control list means the resource must have no child windows at all. Resource 133 is
  // the message box, referred to by number.
  const Row rows[] = {
      {IDD_BACKGROUND, {}},
      {IDD_NORMAL, {}},
      {IDD_DEVICE_CONNECT, {{1004, kButton, u"Next>"}}},
      {133, {{1079, kButton, u"OK"}, {1080, kButton, u"Cancel"}, {1006, kStatic, nullptr}, {1008, kStatic, nullptr}}},
      {IDD_CUSTOM,
       {{1009, kList, nullptr}, {1004, kButton, u"Next"}, {1077, kButton, u"Check All"}, {1081, kButton, u"Change Param"}}},
      {IDD_COPYFILE, {{1000, kProgress, nullptr}, {1028, kButton, u"Cancel"}}},
      {IDD_INSTALL, {{1013, kButton, u"cancel"}}},
      {IDD_TEST_PAGE, {{1017, kButton, nullptr}, {1004, kButton, u"Next>"}, {1071, kButton, u"Yes"}, {1072, kButton, u"No"}}},
      {IDD_FINISH,
       {{1021, kButton, u"Online"},
        {1019, kButton, u"End"},
        {1052, kButton, u"Test Print"},
        {1069, kButton, u"Reboot"},
        {1070, kButton, u"Yes, I want to restart my computer now."},
        {1071, kButton, u"No, I will restart my computer later."}}},
      {IDD_SEARCH_AVI, {}},
      {IDD_SELECT_NET_PRINTER1,
       {{1034, kButton, u"TCP/IP or Local Port"},
        {1035, kButton, u"Shared Printer Port"},
        {1038, kButton, u"Add New TCP/IP Printer Port"},
        {1004, kButton, nullptr},
        {1078, kButton, u"Set IP"},
        {1093, kButton, u"Advenced"},
        {1050, kStatic, u"Select Printer Port"},
        {1052, kStatic, nullptr},
        {1031, kList, nullptr},
        {1032, kButton, u"Update"},
        {1049, kStatic, u"Shared Printer Name"},
        {1053, kStatic, nullptr},
        {1036, kEdit, nullptr},
        {1037, kButton, u"..."},
        {1051, kStatic, u"Insert Network Printer IP Address"},
        {1054, kStatic, nullptr},
        {1043, kIp, nullptr},
        {1047, kStatic, u"IP Address:"},
        {1039, kEdit, nullptr},
        {1048, kStatic, u"Port Name:"},
        {1090, kEdit, nullptr},
        {1089, kStatic, u"Printer Name or IP Address:"}}},
      {IDD_ADD_TCPIP_PORT, {{1040, kEdit, nullptr}, {1039, kEdit, nullptr}, {1004, kButton, u"Next"}}},
      {IDD_SET_IP,
       {{1004, kButton, nullptr},
        {1031, kList, nullptr},
        {1032, kButton, u"Update"},
        {1042, kEdit, nullptr},
        {1043, kIp, nullptr},
        {1044, kIp, nullptr},
        {1045, kIp, nullptr},
        {1034, kButton, u"Set Configure"},
        {1088, kButton, u"Launch EWS"}}},
      {IDD_SET_PRINTER,
       {{1044, kList, nullptr}, {1045, kButton, u"Install a printer as server"}, {1004, kButton, u"NEXT"}}},
      {IDD_SELECT_TYPE,
       {{1054, kButton, nullptr},
        {1055, kButton, nullptr},
        {1056, kButton, nullptr},
        {1057, kButton, nullptr},
        {1058, kButton, nullptr},
        {1004, kButton, u"Next"}}},
      {IDD_INSTALL1, {{1060, kProgress, nullptr}, {1061, kStatic, u"State:"}, {1064, kList, nullptr}}},
      {IDD_DEST_DIR, {{1066, kStatic, u"Path"}, {1067, kButton, u"..."}, {1068, kStatic, nullptr}, {1002, kStatic, u"Description"}}},
      {IDD_SET_PRINTER1,
       {{1073, kEdit, nullptr}, {1002, kStatic, nullptr}, {1071, kButton, u"Yes"}, {1072, kButton, u"No"}, {1004, kButton, u"Next"}}},
      {IDD_LICENSE,
       {{1087, u"richedit", nullptr},
        {1084, kButton, u"Yes, I agree"},
        {1085, kButton, u"No, I don't agree"},
        {1004, kButton, u"Next"}}},
      {IDD_COMMUNITY_NAME, {{1, kButton, u"OK"}, {2, kButton, u"Cancel"}, {1092, kEdit, nullptr}, {1094, kStatic, nullptr}}},
  };
  // SCOPED_TRACE labels each failure with the resource being checked, since the loop covers all
  // resources in one test.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.resource);
    FixedTemplate w(row.resource);
    ASSERT_NE(w.dialog, nullptr);
    size_t children = 0;
    // Direct children are counted by walking the siblings. An extra or missing control fails even
    // when every listed id is found.
    for (HWND c = GetWindow(w.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++children;
    EXPECT_EQ(children, row.controls.size());
    for (const FixedControl& f : row.controls) {
      HWND control = GetDlgItem(w.dialog, f.id);
      // A missing id ends the whole test, because ASSERT returns from the test body.
      ASSERT_NE(control, nullptr) << f.id;
      EXPECT_EQ(ClassNameOf(control), f.className) << f.id;
      // A null text means only the id and class are checked.
      if (f.text) {
        EXPECT_EQ(TextOfWindow(control), f.text) << f.id;
      }
    }
  }
  // The message box's text and the install page's cancel button start hidden; the
  // selection page's choices are multi-line and centred vertically.
  FixedTemplate box(133), install(IDD_INSTALL), select(IDD_SELECT_TYPE);
  // The WS_VISIBLE style bit is read instead of calling IsWindowVisible. Every window here lies
  // under the hidden host, so IsWindowVisible would be false for all of them.
  EXPECT_FALSE(GetWindowLongW(GetDlgItem(box.dialog, 1008), GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(GetWindowLongW(GetDlgItem(install.dialog, 1013), GWL_STYLE) & WS_VISIBLE);
  // Ids 1054 to 1058 are the five choices listed for IDD_SELECT_TYPE above.
  for (int id = 1054; id <= 1058; ++id) {
    DWORD style = DWORD(GetWindowLongW(GetDlgItem(select.dialog, id), GWL_STYLE));
    // A button's type sits in its low four style bits, so masking them checks for an auto radio
    // button exactly, alongside the two layout bits.
    EXPECT_EQ(style & (0xF | BS_MULTILINE | BS_VCENTER), DWORD(BS_AUTORADIOBUTTON | BS_MULTILINE | BS_VCENTER)) << id;
  }
}

}  // namespace
