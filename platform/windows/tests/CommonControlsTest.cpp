// Common controls keep their state and notify their parent: trackbar, up-down with its buddy,
// progress bar, list view, tree view, IP address, rich edit and image lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommonControls.h"
#include "platform/Platform.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Points at the running test's log. HostProc records only while this is set, so messages that
// arrive after TearDown clears it go straight to DefWindowProcW.
std::vector<std::string>* g_controlLog = nullptr;
// While true, HostProc answers UDN_DELTAPOS with nonzero, and the test expects the up-down
// position to stay where it was.
bool g_refuseDelta = false;

// Turns each notification of interest into one log line and returns the answer the test wants. For
// example, a step up from position 998 logs "deltapos 998 1".
LRESULT CALLBACK HostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY && g_controlLog) {
    auto* n = reinterpret_cast<NMHDR*>(lp);
    if (n->code == UDN_DELTAPOS) {
      auto* ud = reinterpret_cast<NMUPDOWN*>(lp);
      g_controlLog->push_back("deltapos " + std::to_string(ud->iPos) + " " + std::to_string(ud->iDelta));
      // A nonzero reply refuses the step, which is why the refused VK_DOWN leaves the position at
      // 999.
      return g_refuseDelta;
    }
    if (n->code == LVN_ITEMCHANGING) {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(lp);
      g_controlLog->push_back("lv changing " + std::to_string(lv->iItem));
      // Returning TRUE from LVN_ITEMCHANGING makes LVM_SETITEMSTATE on the "Locked" item fail, and
      // the selection stays where it was.
      return lv->lParam == 99;  // item data 99 refuses any change
    }
    if (n->code == LVN_ITEMCHANGED) g_controlLog->push_back("lv changed " + std::to_string(reinterpret_cast<NMLISTVIEW*>(lp)->iItem));
    if (n->code == TVN_SELCHANGEDW) g_controlLog->push_back("tv selchanged");
    if (n->code == TVN_ITEMEXPANDEDW) g_controlLog->push_back("tv expanded");
  }
  // The trackbar reports to its parent through WM_HSCROLL. Only the low word of wParam, the
  // request code, is logged.
  if (msg == WM_HSCROLL && g_controlLog) g_controlLog->push_back("hscroll " + std::to_string(LOWORD(wp)));
  return DefWindowProcW(h, msg, wp, lp);
}

// Each test gets a fresh visible host popup, an empty log and its own TempMachine.
class CommonControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any control exists, so every notification in the test reaches this test's log.
    g_controlLog = &log;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    // Registration must succeed before Child can create windows of these classes.
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &HostProc;
    wc.lpszClassName = u"QxHost";
    wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    // TearDown unregisters the class, so each test registers it again.
    RegisterClassExW(&wc);
    host = CreateWindowExW(0, u"QxHost", u"Common controls", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 420, 300, nullptr,
                           nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Destroying the host also destroys every child made by Child, so most tests leave their
    // controls alone.
    DestroyWindow(host);
    UnregisterClassW(u"QxHost", nullptr);
    // Cleared last, so HostProc stops writing into the member log before the fixture is destroyed.
    g_controlLog = nullptr;
  }
  // Makes a visible child of the host. The id travels in the HMENU argument, as Win32 requires for
  // child windows.
  HWND Child(const char16_t* cls, DWORD style, int x, int y, int cx, int cy, int id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, host,
                           reinterpret_cast<HMENU>(UINT_PTR(id)), nullptr, nullptr);
  }
  platform::testing::TempMachine machine;
  std::vector<std::string> log;
  HWND host = nullptr;
};

TEST_F(CommonControls, RangesBuddiesAndNotifications) {
  HWND track = Child(TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 10, 200, 30, 1);
  SendMessageW(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  // The range is 0..10, so asking for 20 leaves the position at 10.
  SendMessageW(track, TBM_SETPOS, TRUE, 20);  // clamped
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 10);
  // One line toward the minimum moves 10 to 9 and sends two WM_HSCROLL messages to the host.
  SendMessageW(track, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 9);
  EXPECT_EQ(log, (std::vector<std::string>{"hscroll 0", "hscroll 8"}));  // TB_LINEUP, TB_ENDTRACK
  log.clear();
  HWND edit = Child(u"Edit", WS_BORDER, 10, 50, 60, 20, 2);
  HWND updown = Child(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 70, 50, 16, 20, 3);
  SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
  // The range is 1..999 and the start is 998. The first VK_UP reaches 999 and the second has
  // nowhere to go.
  SendMessageW(updown, UDM_SETRANGE32, 1, 999);
  SendMessageW(updown, UDM_SETPOS32, 0, 998);
  WCHAR text[16];
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(text), u"998");
  SendMessageW(updown, WM_KEYDOWN, VK_UP, 0);
  SendMessageW(updown, WM_KEYDOWN, VK_UP, 0);  // stays at the top of the range
  GetWindowTextW(edit, text, 16);
  EXPECT_EQ(std::u16string(text), u"999");
  g_refuseDelta = true;
  SendMessageW(updown, WM_KEYDOWN, VK_DOWN, 0);
  g_refuseDelta = false;
  EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), 999);
  // The person's own number in the buddy counts.
  SetWindowTextW(edit, u"500");
  // With UDS_SETBUDDYINT the control starts from the buddy's text. From 500, one step down gives
  // 499, not 998.
  SendMessageW(updown, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageW(updown, UDM_GETPOS32, 0, 0), 499);
  // The first entry comes from the first VK_UP: from 998 by +1.
  EXPECT_EQ(log.front(), "deltapos 998 1");
  HWND progress = Child(PROGRESS_CLASSW, 0, 10, 80, 200, 16, 4);
  SendMessageW(progress, PBM_SETRANGE32, 0, 200);
  // PBM_SETPOS answers the previous position, which is 0 for a new bar.
  EXPECT_EQ(SendMessageW(progress, PBM_SETPOS, 150, 0), 0);
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 150);
  HWND ip = Child(WC_IPADDRESSW, 0, 220, 80, 120, 20, 5);
  EXPECT_TRUE(SendMessageW(ip, IPM_ISBLANK, 0, 0));
  // The first field goes into the high byte: 192, 168, 1, 20 pack to 0xC0A80114.
  SendMessageW(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 20));
  DWORD address = 0;
  // IPM_GETADDRESS answers the number of fields that are not blank, here all 4.
  EXPECT_EQ(SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), 4);
  EXPECT_EQ(address, 0xC0A80114u);
  HWND rich = Child(RICHEDIT_CLASSW, ES_MULTILINE | ES_READONLY | WS_BORDER, 220, 10, 180, 60, 6);
  // Streams `rtf` into the control and answers the text shown.
  auto streamIn = [&](const std::string& rtf) {
    // Reading state handed to EDITSTREAM through its cookie. `at` counts the bytes already given
    // out.
    struct Source {
      const std::string* text;
      size_t at;
      static DWORD CALLBACK Read(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* got) {
        auto* s = reinterpret_cast<Source*>(cookie);
        // Gives at most cb bytes of what remains. Once `at` reaches the end, n is 0, which ends
        // the stream. A 30-byte string read with cb 4096 takes one call of 30 and then one of 0.
        LONG n = std::min<LONG>(cb, LONG(s->text->size() - s->at));
        std::memcpy(buf, s->text->data() + s->at, size_t(n));
        s->at += size_t(n);
        *got = n;
        // Zero reports no error, so streaming goes on.
        return 0;
      }
    } source{&rtf, 0};
    // The cookie is the address of the local source. That works because EM_STREAMIN reads the
    // whole stream before SendMessageW returns.
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&source), 0, &Source::Read};
    SendMessageW(rich, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
    // At most 63 characters are read back; longer text is cut off.
    WCHAR shown[64] = {};
    GetWindowTextW(rich, shown, 64);
    return std::u16string(shown);
  };
  // An escape without two hexadecimal digits is dropped; the rest of the text stays.
  EXPECT_EQ(streamIn("{\\rtf1 A\\'zzB\\'4}"), u"AzzB4");
  // The font table and \b are formatting and add no text. \par shows as a line break, and the ANSI
  // byte \'e9 shows as é.
  EXPECT_EQ(streamIn("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Printer \\b ready\\b0\\par Caf\\'e9}"),
            u"Printer ready\r\nCaf\u00e9");
  EXPECT_TRUE(platform::testing::SnapshotWindow(host, platform::testing::PictureFolder() + "/common_controls.png"));
}

TEST_F(CommonControls, ListViewAndTreeView) {
  HWND lv = Child(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | WS_BORDER, 10, 10, 250, 120, 10);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
               LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  const char16_t* cols[] = {u"Printer", u"Port"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW c{LVCF_TEXT | LVCF_WIDTH, 0, 110, const_cast<LPWSTR>(cols[i]), 0, i, 0, 0};
    SendMessageW(lv, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&c));
  }
  const char16_t* names[] = {u"Office", u"Lab", u"Locked"};
  for (int i = 0; i < 3; ++i) {
    // Positional fields are mask, iItem, iSubItem, state, stateMask, pszText, cchTextMax, iImage,
    // lParam. "Locked" gets lParam 99, so HostProc refuses its changes.
    LVITEMW it{LVIF_TEXT | LVIF_PARAM, i, 0, 0, 0, const_cast<LPWSTR>(names[i]), 0, 0, i == 2 ? 99 : i, 0};
    SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(u"USB001");
    // For LVM_SETITEMTEXTW, wParam selects the row and iSubItem the column, so every row gets
    // "USB001" as its port.
    SendMessageW(lv, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
  }
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 3);
  log.clear();
  LVITEMW sel{};
  // Equal mask and state mean "set selected"; a zero state would clear it.
  sel.stateMask = sel.state = LVIS_SELECTED;
  SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
  SendMessageW(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&sel));  // single selection moves
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);
  // Refused by HostProc, so item 0 stays the only selected item.
  EXPECT_FALSE(SendMessageW(lv, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&sel)));  // refused
  EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  ListView_SetCheckState(lv, 1, TRUE);
  EXPECT_EQ(ListView_GetCheckState(lv, 1), 1u);
  EXPECT_EQ(ListView_GetCheckState(lv, 0), 0u);
  // x is 130, past the first column's 110 pixels, so the hit falls in subitem 1. The test expects
  // row 1 at this y.
  LVHITTESTINFO ht{{130, 20 + 17 + 5}, 0, 0, 0};
  EXPECT_EQ(SendMessageW(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);
  EXPECT_EQ(ht.iSubItem, 1);
  WCHAR text[32];
  LVITEMW get{};
  get.iSubItem = 1;
  get.pszText = text;
  get.cchTextMax = 32;
  // Row 2 is "Locked"; its port text reads back even though its state changes are refused.
  SendMessageW(lv, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&get));
  EXPECT_EQ(std::u16string(text), u"USB001");
  // Tree view: items, expand and selection with their notifications.
  HWND tv = Child(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, 270, 10, 140, 120, 11);
  TVINSERTSTRUCTW ins{TVI_ROOT, TVI_LAST, {}};
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPWSTR>(u"Features");
  auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  // The same struct is reused with the root as parent, so the second insert becomes the root's
  // only child.
  ins.hParent = root;
  ins.item.pszText = const_cast<LPWSTR>(u"Duplex");
  auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root))), child);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(child))), root);
  // The child is still collapsed, so the first visible item is the root.
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tv, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)), root);
  log.clear();
  // Expanding and then selecting must log in that order.
  SendMessageW(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  SendMessageW(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
  EXPECT_EQ(log, (std::vector<std::string>{"tv expanded", "tv selchanged"}));
  // After expansion the child is the second row, and this point is expected on it.
  TVHITTESTINFO tht{{60, 18 + 5}, 0, nullptr};
  SendMessageW(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&tht));
  EXPECT_EQ(tht.hItem, child);
  // An image list of icons, drawn into the list.
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
  // The first image added gets index 0.
  EXPECT_EQ(ImageList_AddIcon(il, LoadIconW(nullptr, IDI_WARNING)), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 1);
  // Report view draws row icons from the small image list.
  SendMessageW(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(il));
  EXPECT_TRUE(platform::testing::SnapshotWindow(host, platform::testing::PictureFolder() + "/list_and_tree.png"));
  DestroyWindow(lv);
  ImageList_Destroy(il);
}

}  // namespace
