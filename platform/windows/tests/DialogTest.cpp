// Dialogs from templates driven entirely by messages: control states, notifications in order,
// keyboard navigation, the modal loop, the right-to-left copy, and scripted message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WindowsTestIds.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using platform::testing::PressKey;

// Where AllProc and PostingProc record events; null outside a test, so a dialog run then records
// nothing.
std::vector<std::string>* g_dialogEvents = nullptr;

// Names a WM_COMMAND notification for the log as "id name": the four edit codes by name, EN_UPDATE
// as an empty string the callers drop, codes 0 to 8 from the table, anything larger as its number;
// id 1000 with EN_CHANGE gives "1000 EN_CHANGE", IDOK's click gives "1 clicked/selchange".
std::string Code(UINT id, UINT code) {
  const char* names[] = {"clicked/selchange", "1", "2", "3", "4", "5", "6", "7", "8"};
  std::string c;
  switch (code) {
    case EN_CHANGE: c = "EN_CHANGE"; break;
    case EN_UPDATE: return "";
    case EN_SETFOCUS: c = "EN_SETFOCUS"; break;
    case EN_KILLFOCUS: c = "EN_KILLFOCUS"; break;
    case EN_MAXTEXT: c = "EN_MAXTEXT"; break;
    default: c = code < 9 ? names[code] : std::to_string(code);
  }
  return std::to_string(id) + " " + c;
}

// Dialog procedure for both templates: fills and selects the controls at WM_INITDIALOG, logs
// commands, ends the dialog with 77 on IDOK and 88 on IDCANCEL, and paints owner-drawn items.
INT_PTR CALLBACK AllProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      if (g_dialogEvents) g_dialogEvents->push_back("init " + std::to_string(lp));
      // The name field takes 8 typed characters, so typing "Printer 12345" leaves "Printer " and
      // raises EN_MAXTEXT.
      SendDlgItemMessageW(dlg, IDC_NAME, EM_LIMITTEXT, 8, 0);
      SetDlgItemTextW(dlg, IDC_READONLY, u"Read only text");
      for (const char16_t* s : {u"Letter", u"A4", u"Legal", u"A5"}) {
        SendDlgItemMessageW(dlg, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageW(dlg, IDC_DROPLIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      }
      for (const char16_t* s : {u"Tray 1", u"Tray 2"}) {
        // Item data is 100 plus the index CB_ADDSTRING answered, e.g. 101 for a tray that lands at
        // index 1.
        LRESULT i = SendDlgItemMessageW(dlg, IDC_DROPDOWN, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageW(dlg, IDC_DROPDOWN, CB_SETITEMDATA, WPARAM(i), 100 + i);
        SendDlgItemMessageW(dlg, IDC_SIMPLE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      }
      for (const char16_t* s : {u"Red", u"Green", u"Blue"})
        SendDlgItemMessageW(dlg, IDC_OWNERCOMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessageW(dlg, IDC_OWNERCOMBO, CB_SETCURSEL, 1, 0);
      // List selection starts at index 1, so one Down arrow in the test moves it to 2.
      SendDlgItemMessageW(dlg, IDC_LIST, LB_SETCURSEL, 1, 0);
      SendDlgItemMessageW(dlg, IDC_DROPLIST, CB_SETCURSEL, 0, 0);
      SendDlgItemMessageW(dlg, IDC_DROPDOWN, CB_SETCURSEL, 1, 0);
      SendDlgItemMessageW(dlg, IDC_ICON, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)), 0);
      // Radio 1 starts checked; the test's Down arrow then moves the check to radio 2.
      CheckRadioButton(dlg, IDC_RADIO1, IDC_RADIO3, IDC_RADIO1);
      // A marker the modal hook reads back to show WM_INITDIALOG ran before the loop began.
      SetWindowLongPtrW(dlg, DWLP_USER, 0x5151);
      return TRUE;
    }
    case WM_COMMAND: {
      std::string e = Code(LOWORD(wp), HIWORD(wp));
      if (g_dialogEvents && !e.empty()) g_dialogEvents->push_back(e);
      // Either button ends the dialog, 77 for OK and 88 for Cancel, after the command has been
      // logged.
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp) == IDOK ? 77 : 88);
      return TRUE;
    }
    // Every owner-drawn item is 14 pixels high.
    case WM_MEASUREITEM: reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 14; return TRUE;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      COLORREF c = RGB(200, 60, 60);
      // Combo items are filled red, green or blue for index 0, 1 or beyond; other owner-drawn
      // controls get one dark red.
      if (di->CtlType == ODT_COMBOBOX) c = di->itemID == 0 ? RGB(220, 0, 0) : di->itemID == 1 ? RGB(0, 160, 0) : RGB(0, 0, 220);
      HBRUSH b = CreateSolidBrush(c);
      RECT r = di->rcItem;
      InflateRect(&r, -2, -2);
      FillRect(di->hDC, &r, b);
      DeleteObject(b);
      if (g_dialogEvents && di->CtlType == ODT_BUTTON) g_dialogEvents->push_back("drawitem button");
      // A dialog procedure hands a message's answer through DWLP_MSGRESULT; here WM_DRAWITEM
      // answers TRUE.
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
  }
  // Unhandled messages return FALSE so the dialog manager's default handling applies.
  return FALSE;
}

// Ends the dialog with 55 on IDOK, posted to itself at WM_INITDIALOG when the parameter says so;
// records and otherwise ignores every other command.
INT_PTR CALLBACK PostingProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    if (g_dialogEvents) g_dialogEvents->push_back("init " + std::to_string(lp));
    // The posted command is queued ahead of the Cancel a headless run adds, so with lp set the
    // dialog ends with 55.
    if (lp) PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  if (LOWORD(wp) == IDOK) EndDialog(dlg, 55);
  else if (g_dialogEvents) g_dialogEvents->push_back(Code(LOWORD(wp), HIWORD(wp)));
  return TRUE;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_dialogEvents = &events;
    platform::testing::ResetUiScript();
  }
  void TearDown() override {
    g_dialogEvents = nullptr;
    platform::testing::SetModalHook(nullptr);
  }
  platform::testing::TempMachine machine;
  std::vector<std::string> events;
};

TEST_F(Dialogs, ModalDialogDrivenByMessagesAndKeys) {
  // Static because the hook and subclass procedures are captureless callbacks that cannot reach
  // the fixture; they point at this test's state.
  static HWND seen = nullptr;
  static std::vector<std::string>* events_ = nullptr;
  events_ = &events;
  // Keys as a person presses them, queued before the loop starts; a checkpoint message records
  // what the controls hold just before Enter.
  // The checkpoint records what the controls hold after the keys.
  struct Checkpoint {
    // On WM_APP, posted by the hook just before Enter, logs the name, the number, the five check
    // states in order, the list selection and the focused control's id, then takes a snapshot.
    static LRESULT CALLBACK Sub(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
      if (m == WM_APP) {
        WCHAR t[32];
        GetDlgItemTextW(h, IDC_NAME, t, 32);
        events_->push_back("name " + std::string(t, t + std::char_traits<char16_t>::length(t)));
        BOOL ok;
        // FALSE reads the number unsigned; typing "4x2" leaves "42" because the letter was
        // refused, so this logs "number 42".
        events_->push_back("number " + std::to_string(GetDlgItemInt(h, IDC_NUMBER, &ok, FALSE)));
        events_->push_back("checks " + std::to_string(IsDlgButtonChecked(h, IDC_CHECK)) +
                           std::to_string(IsDlgButtonChecked(h, IDC_THREE)) + std::to_string(IsDlgButtonChecked(h, IDC_RADIO1)) +
                           std::to_string(IsDlgButtonChecked(h, IDC_RADIO2)) + std::to_string(IsDlgButtonChecked(h, IDC_RADIO3)));
        events_->push_back("list " + std::to_string(SendDlgItemMessageW(h, IDC_LIST, LB_GETCURSEL, 0, 0)));
        events_->push_back("focus " + std::to_string(GetDlgCtrlID(GetFocus())));
        platform::testing::SnapshotWindow(h, platform::testing::PictureFolder() + "/dialog_every_control.png");
        return 0;
      }
      return DefSubclassProc(h, m, wp, lp);
    }
  };
  static bool subclassed = false;
  subclassed = false;
  // Runs with the dialog created, before its loop: installs the checkpoint subclass and queues the
  // keys, which the loop then plays in order.
  platform::testing::SetModalHook([](HWND dlg) {
    SetWindowSubclass(dlg, &Checkpoint::Sub, 1, 0);
    subclassed = true;
    seen = dlg;
    events_->push_back("loop");
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
    EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), 0x5151);
    platform::testing::TypeText(u"Printer 12345");
    PressKey(VK_TAB);                        // to the number field
    platform::testing::TypeText(u"4x2");     // the letter is refused
    PressKey(VK_TAB);                        // password
    platform::testing::TypeText(u"pw");
    PressKey(VK_TAB);                        // notes (multi-line)
    PressKey(VK_TAB);                        // read-only edit
    PressKey(VK_TAB);                        // check box
    PressKey(VK_SPACE);                      // checks it
    PressKey(VK_TAB);                        // three-state
    PressKey(VK_SPACE);
    PressKey(VK_SPACE);                      // indeterminate
    PressKey(VK_TAB);                        // the checked radio button
    PressKey(VK_DOWN);                       // arrows move within the group and check
    PostMessageW(dlg, WM_SYSCHAR, u'r', 0);  // Alt+R: the mnemonic of "Rotated"
    PressKey(VK_TAB);                        // the list box
    PressKey(VK_DOWN);
    PressKey(VK_TAB, nullptr, true);         // Shift+Tab goes back to the radio group
    PostMessageW(dlg, WM_APP, 0, 0);         // checkpoint
    PressKey(VK_RETURN);                     // the default button
  });
  // The parameter 1234 reaches WM_INITDIALOG as lp and is logged as "init 1234"; 77 means the
  // Enter pressed OK.
  INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, &AllProc, 1234);
  EXPECT_TRUE(subclassed);
  EXPECT_EQ(r, 77);
  // EndDialog destroyed the window before DialogBoxParamW returned.
  EXPECT_FALSE(IsWindow(seen));
  auto has = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) != events.end(); };
  EXPECT_EQ(events.front(), "init 1234");
  EXPECT_TRUE(has("1000 EN_MAXTEXT"));
  EXPECT_TRUE(has("name Printer "));
  EXPECT_TRUE(has("number 42"));
  // Check 1, three-state 2 after two spaces, radio 1 and 2 clear and radio 3 checked after Down
  // then Alt+R: "12001".
  EXPECT_TRUE(has("checks 12001"));
  EXPECT_TRUE(has("list 2"));
  // Shift+Tab from the list lands on the group's checked button, radio 3.
  EXPECT_TRUE(has("focus " + std::to_string(IDC_RADIO3)));
  EXPECT_TRUE(has("drawitem button"));
  // Notifications in the order the person caused them.
  auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  EXPECT_LT(at("1000 EN_CHANGE"), at("1000 EN_KILLFOCUS"));
  EXPECT_LT(at("1000 EN_KILLFOCUS"), at("1001 EN_SETFOCUS"));
  EXPECT_LT(at("1001 EN_CHANGE"), at(std::to_string(IDC_CHECK) + " clicked/selchange"));
  EXPECT_LT(at(std::to_string(IDC_RADIO2) + " clicked/selchange"), at(std::to_string(IDC_RADIO3) + " clicked/selchange"));
  // LBN_SELCHANGE is code 1, logged as "id 1"; OK's click is id 1 with code 0.
  EXPECT_LT(at(std::to_string(IDC_LIST) + " 1"), at("1 clicked/selchange"));  // LBN_SELCHANGE, then OK
  EXPECT_EQ(events.back(), "1 clicked/selchange");
}

TEST_F(Dialogs, EscapeCancelsAndDialogUnitsFollowTheFont) {
  platform::testing::SetModalHook([](HWND dlg) {
    RECT r{0, 0, 4, 8};
    // A 4-by-8 rectangle in dialog units maps to one average character wide and one line high in
    // pixels.
    MapDialogRect(dlg, &r);
    // 8-point text at 96 dpi: the average character and the line of the real font.
    HDC dc = GetDC(dlg);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SIZE s;
    GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
    SelectObject(dc, old);
    ReleaseDC(dlg, dc);
    // The average width is the 52 letters' extent over 26, halved with rounding: an extent of 312
    // gives (12 + 1) / 2 = 6.
    EXPECT_EQ(r.right, (s.cx / 26 + 1) / 2);
    EXPECT_EQ(r.bottom, tm.tmHeight);
    RECT button;
    GetWindowRect(GetDlgItem(dlg, IDOK), &button);
    // OK is 50 dialog units wide at 4 units per average character: 6 pixels per character gives
    // MulDiv(50, 6, 4) = 75.
    EXPECT_EQ(button.right - button.left, MulDiv(50, r.right, 4));
    PressKey(VK_ESCAPE);
  });
  // Escape sends IDCANCEL, which AllProc ends with 88.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SMALL), nullptr, &AllProc, 0), 88);
  // A missing template.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, &AllProc, 0), -1);
}

// Without a modal hook (a headless run) what is queued is handled first; then the dialog gets
// Cancel as from Escape, and ends with IDCANCEL if its procedure ignores that.
TEST_F(Dialogs, HeadlessModalDialogEndsAsCancelled) {
  // AllProc ends on the headless Cancel with 88, and the logged "2 clicked/selchange" is that
  // IDCANCEL command.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SMALL), nullptr, &AllProc, 5), 88);
  EXPECT_NE(std::find(events.begin(), events.end(), "2 clicked/selchange"), events.end());

  events.clear();
  // PostingProc with lp 1 ends on its own posted IDOK with 55, so no Cancel is ever logged.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SMALL), nullptr, &PostingProc, 1), 55);
  EXPECT_EQ(std::find(events.begin(), events.end(), "2 clicked/selchange"), events.end());

  events.clear();
  // With lp 0 PostingProc only logs the Cancel, so the dialog ends itself with IDCANCEL.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SMALL), nullptr, &PostingProc, 0), IDCANCEL);
  EXPECT_NE(std::find(events.begin(), events.end(), "2 clicked/selchange"), events.end());
}

TEST_F(Dialogs, RightToLeftCopyIsMirrored) {
  HWND ltr = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, &AllProc, 0);
  HWND rtl = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL_RTL), nullptr, &AllProc, 0);
  ASSERT_TRUE(ltr && rtl);
  // Distance of a control from the client origin, measured rightward in the left-to-right copy and
  // leftward in the mirrored one, whose origin maps to the client's right edge.
  auto offset = [](HWND dlg, int id, bool fromRight) {
    RECT c;
    GetWindowRect(GetDlgItem(dlg, id), &c);
    POINT o{0, 0};
    ClientToScreen(dlg, &o);
    RECT client;
    GetClientRect(dlg, &client);
    return fromRight ? o.x - c.right : c.left - o.x;
  };
  // Mirroring keeps each control at the same distance from its leading edge.
  EXPECT_EQ(offset(ltr, IDC_NAME, false), offset(rtl, IDC_NAME, true));
  EXPECT_EQ(offset(ltr, IDOK, false), offset(rtl, IDOK, true));
  ShowWindow(rtl, SW_SHOW);
  EXPECT_TRUE(platform::testing::SnapshotWindow(rtl, platform::testing::PictureFolder() + "/dialog_every_control_rtl.png"));
  // A modeless dialog takes its keys through IsDialogMessageW.
  SetFocus(GetDlgItem(ltr, IDC_NAME));
  PressKey(VK_TAB);
  // Given the dialog, the pump lets it handle the queued Tab, and focus moves from the name field
  // to the number field.
  platform::testing::PumpMessages(ltr);
  EXPECT_EQ(GetFocus(), GetDlgItem(ltr, IDC_NUMBER));
  DestroyWindow(ltr);
  DestroyWindow(rtl);
}

TEST_F(Dialogs, MessageBoxesAnswerFromTheScriptAndAreRecorded) {
  // The scripted answer serves the first box; the other two fall back to their default buttons, No
  // for MB_DEFBUTTON2 and OK for a lone OK.
  platform::testing::ScriptAnswer("MessageBox", IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Replace the driver?", u"Setup", MB_YESNO | MB_ICONQUESTION), IDNO);
  // Without a script: the default button.
  EXPECT_EQ(MessageBoxW(nullptr, u"Continue?", u"Setup", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Done", u"Setup", MB_OK), IDOK);
  auto calls = platform::testing::UiCalls();
  // Each call is recorded with its text, title and flags, scripted or not.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, "MessageBox");
  EXPECT_EQ(calls[0].text, u"Replace the driver?");
  EXPECT_EQ(calls[0].title, u"Setup");
  EXPECT_EQ(calls[0].flags, UINT(MB_YESNO | MB_ICONQUESTION));
}

}  // namespace
