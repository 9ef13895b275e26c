// Toolbars, tooltips, the extended combo box and the list view's header as their owners use
// them: buttons with standard and own images, texts and states, clicks, tips asked from the
// owner on the test clock, swatch items with images, and column clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommonControls.h"
#include "platform/Platform.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

using platform::testing::AdvanceTestClock;
using platform::testing::PumpMessages;

// Global because the window procedures are plain callbacks with no way to reach the fixture; SetUp
// points it at the fixture's events and TearDown clears it, so messages sent outside a test are
// not recorded.
std::vector<std::string>* g_barEvents = nullptr;
// Only the pointer is handed out for TTN_GETDISPINFOW, so it points at string literals that
// outlive any tip.
const char16_t* g_tipText = u"";

// Keeps the low byte of each UTF-16 unit, which is enough for the ASCII texts these tests compare.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Records each command as "command <id> <notification code>" and the notifications the tests look
// for, then always falls through to DefWindowProcW.
LRESULT CALLBACK FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_barEvents && msg == WM_COMMAND)
    g_barEvents->push_back("command " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp)));
  if (g_barEvents && msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<NMHDR*>(lp);
    // The tip text is answered here by pointing lpszText at g_tipText after the request has been
    // recorded, so needtext comes before tip show in the events.
    if (n->code == TTN_GETDISPINFOW) {
      g_barEvents->push_back("needtext " + std::to_string(n->idFrom));
      reinterpret_cast<NMTTDISPINFOW*>(lp)->lpszText = const_cast<LPWSTR>(g_tipText);
    }
    if (n->code == TTN_SHOW) g_barEvents->push_back("tip show " + std::to_string(n->idFrom));
    if (n->code == TTN_POP) g_barEvents->push_back("tip pop " + std::to_string(n->idFrom));
    if (n->code == LVN_COLUMNCLICK)
      g_barEvents->push_back("column " + std::to_string(reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem));
    if (n->code == CBEN_INSERTITEM)
      g_barEvents->push_back("cbex insert " + std::to_string(reinterpret_cast<NMCOMBOBOXEXW*>(lp)->ceItem.iItem));
  }
  return DefWindowProcW(h, msg, wp, lp);
}

class BarControls : public ::testing::Test {
 protected:
  // The events hook and the test clock are set before any window is created, so every later
  // message is recorded and the controls' delays run on AdvanceTestClock.
  void SetUp() override {
    g_barEvents = &events;
    platform::testing::UseTestClock();
    // The bar classes cover the toolbar and the tooltip, user-ex covers the extended combo box,
    // and the list view classes cover the list view and its header.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_USEREX_CLASSES | ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &FrameProc;
    wc.lpszClassName = u"QxBarFrame";
    wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    // The class is unregistered in TearDown, so each test registers it afresh.
    RegisterClassExW(&wc);
    frame = CreateWindowExW(0, u"QxBarFrame", u"Preview", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 460, 260, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
  }
  // Runs in the reverse order of SetUp; the hook is cleared last so that notifications sent while
  // the frame is destroyed still land in events, which lives until the fixture's destructor.
  void TearDown() override {
    DestroyWindow(frame);
    UnregisterClassW(u"QxBarFrame", nullptr);
    platform::testing::UseRealClock();
    g_barEvents = nullptr;
  }

  // A strip of `count` 16 x 15 images, each a filled square of its own colour.
  static HBITMAP Strip(int count) {
    // Builds a top-down 24-bit DIB section 16 * count wide; each 16-pixel cell is filled with the
    // face colour plus a 10 x 9 square at (3, 3), its blue falling and its red rising by 40 per
    // image: image 0 is RGB(0, 0, 255) and image 4 RGB(160, 0, 95).
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 16 * count;
    bmi.bmiHeader.biHeight = -15;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 16 * count, 15};
    FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
    for (int i = 0; i < count; ++i) {
      RECT r{i * 16 + 3, 3, i * 16 + 13, 12};
      HBRUSH b = CreateSolidBrush(RGB(40 * i, 0, 255 - 40 * i));
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    // The bitmap is selected out again before the memory DC is deleted and the bitmap handed back.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
  }

  // The toolbar of the preview frame: standard images, own images, list style, texts.
  HWND PreviewToolbar() {
    // Ten entries with separators at indexes 0, 3 and 5; iBitmap values 100 to 104 are
    // placeholders remapped below, and command 39 starts without TBSTATE_ENABLED.
    TBBUTTON buttons[] = {
        {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},     {104, 38, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1},
        {STD_DELETE, 35, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1}, {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},
        {STD_FILESAVE, 36, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1}, {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},
        {100, 42, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1},  {101, 39, 0, TBSTYLE_BUTTON, {}, 0, -1},
        {102, 40, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1},  {103, 41, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1},
    };
    // Own images are added after the 15 standard ones; numbers from 100 refer to them.
    HWND tb = CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, 101, 15, HINST_COMMCTRL,
                              IDB_STD_SMALL_COLOR, nullptr, 0, 0, 0, 16, 15, sizeof(TBBUTTON));
    EXPECT_NE(tb, nullptr);
    HBITMAP own = Strip(5);
    TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(own)};
    // TB_ADDBITMAP returns the index of the first added image, 15 here because the standard images
    // take 0 to 14.
    LRESULT first = SendMessageW(tb, TB_ADDBITMAP, 5, reinterpret_cast<LPARAM>(&add));
    EXPECT_EQ(first, 15);
    // With first at 15, placeholder 100 becomes 15 and 104 becomes 19.
    for (auto& b : buttons)
      if (b.iBitmap >= 100) b.iBitmap = int(first) + b.iBitmap - 100;
    EXPECT_TRUE(SendMessageW(tb, TB_ADDBUTTONSW, std::size(buttons), reinterpret_cast<LPARAM>(buttons)));
    // The list and flat styles are added to the current style once the buttons exist.
    SendMessageW(tb, TB_SETSTYLE, 0, SendMessageW(tb, TB_GETSTYLE, 0, 0) | TBSTYLE_LIST | TBSTYLE_FLAT);
    RECT last;
    // Index 9 is the last entry, command 41; its width before any text is set fixes the size of
    // the two text buttons.
    SendMessageW(tb, TB_GETITEMRECT, 9, reinterpret_cast<LPARAM>(&last));
    // Buttons are addressed by command id rather than by index, since TBIF_BYINDEX is not in the
    // mask.
    for (auto [id, text] : {std::pair<int, const char16_t*>{38, u"Print to Office"}, {35, u"Cancel Printing"}}) {
      TBBUTTONINFOW info{};
      info.cbSize = sizeof info;
      info.dwMask = TBIF_TEXT | TBIF_SIZE;
      info.pszText = const_cast<LPWSTR>(text);
      // One pixel and 90 more than a plain button: with a plain width of 23 this is 114, the width
      // the first test expects.
      info.cx = WORD(last.right - last.left + 1 + 90);
      EXPECT_TRUE(SendMessageW(tb, TB_SETBUTTONINFOW, WPARAM(id), reinterpret_cast<LPARAM>(&info)));
    }
    // Lays the toolbar out again after its sizes and texts changed.
    SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    DeleteObject(own);
    return tb;
  }

  // Members are built before SetUp runs, so the temporary machine already exists when the classes
  // are registered and the windows created.
  platform::testing::TempMachine machine;
  std::vector<std::string> events;
  HWND frame = nullptr;
};

TEST_F(BarControls, ToolbarButtonsLayOutClickAndAskForTips) {
  HWND tb = PreviewToolbar();
  // Ten entries, the three separators included.
  EXPECT_EQ(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0), 10);
  RECT sep, plain, wide;
  // TB_GETITEMRECT takes an index and TB_GETRECT a command id: index 0 is the first separator and
  // index 6 is command 42.
  SendMessageW(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&sep));
  SendMessageW(tb, TB_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&plain));
  SendMessageW(tb, TB_GETRECT, 38, reinterpret_cast<LPARAM>(&wide));
  EXPECT_EQ(sep.right - sep.left, 8);
  EXPECT_EQ(plain.right - plain.left, 23);
  EXPECT_EQ(wide.right - wide.left, 23 + 1 + 90);
  // Command 38 sits right after the 8-pixel first separator.
  EXPECT_EQ(wide.left, 8);
  RECT frameClient, tbRect;
  GetClientRect(frame, &frameClient);
  GetWindowRect(tb, &tbRect);
  EXPECT_EQ(tbRect.right - tbRect.left, frameClient.right);  // the toolbar spans its parent

  // A click reaches the owner as a command; a disabled button does nothing.
  auto click = [&](int id) {
    RECT r;
    SendMessageW(tb, TB_GETRECT, WPARAM(id), reinterpret_cast<LPARAM>(&r));
    platform::testing::Click(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  click(36);
  // Command 39 is still disabled here, so only the first click is recorded.
  click(39);
  EXPECT_EQ(events, (std::vector<std::string>{"command 36 0"}));
  EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONENABLED, 39, 0));
  // Enabling returns TRUE, and the same click now reaches the owner.
  EXPECT_TRUE(SendMessageW(tb, TB_ENABLEBUTTON, 39, TRUE));
  click(39);
  EXPECT_EQ(events.back(), "command 39 0");
  SendMessageW(tb, TB_ENABLEBUTTON, 39, FALSE);
  SendMessageW(tb, TB_ENABLEBUTTON, 41, FALSE);

  // Resting the mouse on a button asks the owner for its tip after the initial delay.
  events.clear();
  g_tipText = u"Save the page as a bitmap";
  HWND tip = reinterpret_cast<HWND>(SendMessageW(tb, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tip, nullptr);
  RECT save;
  SendMessageW(tb, TB_GETRECT, 36, reinterpret_cast<LPARAM>(&save));
  // The move is sent to the toolbar itself, whose tooltip then times the initial delay.
  SendMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(save.left + 5, save.top + 5));
  // The default initial delay is 500 ms: at 400 the tip is still hidden, and at 500 it shows.
  AdvanceTestClock(400);
  PumpMessages();
  EXPECT_FALSE(IsWindowVisible(tip));
  AdvanceTestClock(100);
  PumpMessages();
  EXPECT_TRUE(IsWindowVisible(tip));
  WCHAR text[64] = {};
  GetWindowTextW(tip, text, 64);
  EXPECT_EQ(Narrow(text), "Save the page as a bitmap");
  // The text is asked for once, before the tip shows.
  EXPECT_EQ(events, (std::vector<std::string>{"needtext 36", "tip show 36"}));
  platform::testing::SnapshotWindow(frame, platform::testing::PictureFolder() + "/toolbar.png");
  platform::testing::SnapshotWindow(tip, platform::testing::PictureFolder() + "/toolbar_tip.png");
  // Leaving the buttons hides it.
  SendMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(frameClient.right - 2, save.top + 5));
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ(events.back(), "tip pop 36");
}

TEST_F(BarControls, TooltipOnASubclassedToolKeepsItsTextAndObeysActivation) {
  // The edit, with id 1200, is the tool; the tooltip has no owner and is tied to the edit only
  // through TTM_ADDTOOLW.
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, u"Edit", u"", WS_CHILD | WS_VISIBLE, 20, 20, 160, 22, frame,
                              reinterpret_cast<HMENU>(UINT_PTR(1200)), nullptr, nullptr);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_BALLOON, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  std::u16string text = u"Enter the account ID given by your administrator; it is sent with every job.";
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // TTF_SUBCLASS lets the tooltip see the edit's mouse messages itself, so no relaying is needed;
  // uId stays 0 and the rect is the edit's client area.
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = edit;
  GetClientRect(edit, &ti.rect);
  ti.lpszText = text.data();
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  text.assign(text.size(), u'x');  // the tool keeps its own copy
  // The answer is the previous maximum width, -1 meaning that none was set.
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 270), -1);
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

  SendMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));  // through the subclass
  // 500 ms is the default initial delay.
  AdvanceTestClock(500);
  PumpMessages();
  ASSERT_TRUE(IsWindowVisible(tip));
  WCHAR shown[128] = {};
  GetWindowTextW(tip, shown, 128);
  EXPECT_EQ(Narrow(shown), "Enter the account ID given by your administrator; it is sent with every job.");
  RECT r;
  GetWindowRect(tip, &r);
  // Wrapping at the maximum width keeps the window's width bounded and makes it taller than 30
  // pixels.
  EXPECT_LE(r.right - r.left, 270 + 2 * 8 + 2);  // wrapped at the maximum width
  EXPECT_GT(r.bottom - r.top, 30);
  platform::testing::SnapshotWindow(tip, platform::testing::PictureFolder() + "/balloon_tip.png");
  // It pops by itself, and not at all while inactive.
  AdvanceTestClock(5000);
  PumpMessages();
  EXPECT_FALSE(IsWindowVisible(tip));
  // Once the tooltip is deactivated no move shows the tip, even after twice the initial delay.
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  SendMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(50, 10));
  SendMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(60, 12));
  AdvanceTestClock(1000);
  PumpMessages();
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
  // The edit works on without the tooltip.
  SendMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
}

// The delays as the owner sets and reads them (the low word of lParam, signed; a negative one
// gives the default back; TTDT_AUTOMATIC sets all three from one), and what they time: the tip
// shows after the initial delay, pops after the auto-pop delay, and moving to another tool while
// a tip is up shows that one after the reshow delay.
TEST_F(BarControls, TooltipDelaysAreSetReadAndTimeTheTip) {
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  // Reads the four delays in the order initial, auto-pop, reshow, automatic.
  auto delays = [&] {
    return std::vector<LRESULT>{SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0),
                                SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0),
                                SendMessageW(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0),
                                SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOMATIC, 0)};
  };
  EXPECT_EQ(delays(), (std::vector<LRESULT>{500, 5000, 100, 500})) << "the defaults";
  // The rows run in order on the same tooltip, so each expected row includes the delays left by
  // the rows before it.
  const struct {
    const char* name;
    WPARAM which;
    LPARAM time;
    std::vector<LRESULT> after;  // initial, auto-pop, reshow, automatic (answers as initial)
  } rows[] = {
      {"auto-pop alone", TTDT_AUTOPOP, 13568, {500, 13568, 100, 500}},
      {"initial alone", TTDT_INITIAL, 800, {800, 13568, 100, 800}},
      {"reshow alone", TTDT_RESHOW, 40, {800, 13568, 40, 800}},
      {"the high word is not part of the time", TTDT_INITIAL, MAKELPARAM(700, 1), {700, 13568, 40, 700}},
      {"negative: the default back", TTDT_AUTOPOP, LPARAM(MAKELPARAM(0xFFFF, 0)), {700, 5000, 40, 700}},
      {"negative initial", TTDT_INITIAL, LPARAM(MAKELPARAM(0xFFFF, 0)), {500, 5000, 40, 500}},
      {"negative reshow", TTDT_RESHOW, LPARAM(MAKELPARAM(0xFFFF, 0)), {500, 5000, 100, 500}},
      {"automatic: all three in proportion", TTDT_AUTOMATIC, 1000, {1000, 10000, 200, 1000}},
      {"automatic negative: all defaults", TTDT_AUTOMATIC, LPARAM(MAKELPARAM(0xFFFF, 0)), {500, 5000, 100, 500}},
  };
  // MAKELPARAM(700, 1) is 0x102BC, yet only its low word 700 counts; MAKELPARAM(0xFFFF, 0) has a
  // low word of -1 when read as signed, which restores the default; TTDT_AUTOMATIC with 1000 makes
  // auto-pop ten times and reshow a fifth of it, 10000 and 200.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SendMessageW(tip, TTM_SETDELAYTIME, row.which, row.time);
    EXPECT_EQ(delays(), row.after);
  }
  // 7 is none of the four TTDT values.
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, 7, 0), -1) << "no such delay";

  // Two tools side by side on the frame; the delays time the tip.
  g_tipText = u"tip";
  // Two tools on the frame, split at x 100 and told apart by uId 0 and 1; TTF_SUBCLASS lets moves
  // sent to the frame reach the tooltip.
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = frame;
  ti.lpszText = const_cast<LPWSTR>(u"left");
  ti.rect = RECT{0, 0, 100, 50};
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  ti.uId = 1;
  ti.lpszText = const_cast<LPWSTR>(u"right");
  ti.rect = RECT{100, 0, 200, 50};
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  // An initial delay of 300, an auto-pop of 13568 and a reshow of 60 give the timings checked
  // below.
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 13568);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_RESHOW, 60);
  // The visible tip's text, or an empty string while the tip is hidden.
  auto shown = [&] {
    WCHAR text[32] = {};
    GetWindowTextW(tip, text, 32);
    return IsWindowVisible(tip) ? Narrow(text) : std::string();
  };
  SendMessageW(frame, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  // 299 ms is one short of the initial delay; the next millisecond shows the tip.
  AdvanceTestClock(299);
  PumpMessages();
  EXPECT_EQ(shown(), "");
  AdvanceTestClock(1);
  PumpMessages();
  EXPECT_EQ(shown(), "left") << "after the initial delay";
  // 13567 ms after showing is one short of the auto-pop delay.
  AdvanceTestClock(13567);
  PumpMessages();
  EXPECT_EQ(shown(), "left") << "still up before the auto-pop delay";
  // Moving to the right tool hides the left tip at once; since a tip was up, only the 60 ms reshow
  // delay is needed.
  SendMessageW(frame, WM_MOUSEMOVE, 0, MAKELPARAM(110, 10));
  EXPECT_EQ(shown(), "");
  AdvanceTestClock(60);
  PumpMessages();
  EXPECT_EQ(shown(), "right") << "moving on while a tip was up: the reshow delay";
  AdvanceTestClock(13568);
  PumpMessages();
  EXPECT_EQ(shown(), "") << "popped after the auto-pop delay";
  // After the pop no tip is up, so the left tool waits the full initial delay: 60 ms is not
  // enough, and 60 + 240 = 300 is.
  SendMessageW(frame, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  AdvanceTestClock(60);
  PumpMessages();
  EXPECT_EQ(shown(), "") << "no tip was up: the initial delay again";
  AdvanceTestClock(240);
  PumpMessages();
  EXPECT_EQ(shown(), "left");
  DestroyWindow(tip);
}

TEST_F(BarControls, ComboBoxExShowsSwatchesAndNotifiesAsItsOwnControl) {
  // Id 243 is the id the owner's commands name; the 150-pixel height covers the field and its
  // dropped list together.
  HWND cbex = CreateWindowExW(0, WC_COMBOBOXEXW, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 20, 60, 160,
                              150, frame, reinterpret_cast<HMENU>(UINT_PTR(243)), nullptr, nullptr);
  ASSERT_NE(cbex, nullptr);
  RECT r;
  GetWindowRect(cbex, &r);
  EXPECT_LT(r.bottom - r.top, 40);  // as high as its field
  // Images of 41 x 11 in 16-bit colour, with room for 7 and growth by 1.
  HIMAGELIST swatches = ImageList_Create(41, 11, ILC_COLOR16, 7, 1);
  const COLORREF colours[] = {RGB(128, 128, 128), RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 255, 0),
                              RGB(0, 255, 255), RGB(0, 0, 255), RGB(255, 0, 255)};
  const char16_t* names[] = {u"Grey", u"Red", u"Yellow", u"Green", u"Cyan", u"Blue", u"Magenta"};
  // A memory DC, despite its name, used to paint each swatch.
  HDC screen = CreateCompatibleDC(nullptr);
  for (COLORREF c : colours) {
    BITMAPINFO bmi{};
    // Each swatch is a top-down 24-bit bitmap, filled with its colour, framed in black and
    // selected out again before ImageList_Add takes it.
    bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 41, -11, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(screen, bmp);
    RECT all{0, 0, 41, 11};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(screen, &all, b);
    FrameRect(screen, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(b);
    SelectObject(screen, old);
    ImageList_Add(swatches, bmp, nullptr);
    DeleteObject(bmp);
  }
  DeleteDC(screen);
  SendMessageW(cbex, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(swatches));
  // Item i shows swatch i both in the list and when selected, and keeps 100 + i as its data.
  for (int i = 0; i < 7; ++i) {
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(names[i]);
    item.iImage = item.iSelectedImage = i;
    item.lParam = 100 + i;
    EXPECT_EQ(SendMessageW(cbex, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), i);
  }
  // Each insertion sent the owner one CBEN_INSERTITEM and nothing else reached it, so there are 7
  // events, ending with item 6.
  EXPECT_EQ(events.size(), 7u);
  EXPECT_EQ(events.back(), "cbex insert 6");
  EXPECT_EQ(SendMessageW(cbex, CB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(SendMessageW(cbex, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessageW(cbex, CB_GETCURSEL, 0, 0), 2);
  // The item data set through lParam comes back through the plain combo box message: 100 + 2.
  EXPECT_EQ(SendMessageW(cbex, CB_GETITEMDATA, 2, 0), 102);
  WCHAR text[32] = {};
  COMBOBOXEXITEMW get{};
  get.mask = CBEIF_TEXT | CBEIF_IMAGE;
  get.iItem = -1;  // the selection
  get.pszText = text;
  get.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(cbex, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(Narrow(text), "Yellow");
  EXPECT_EQ(get.iImage, 2);
  // A key in the list changes the selection; the owner hears it from the extended box's id.
  events.clear();
  // The combo box inside the extended one; the key is sent to it directly.
  HWND combo = reinterpret_cast<HWND>(SendMessageW(cbex, CBEM_GETCOMBOCONTROL, 0, 0));
  ASSERT_NE(combo, nullptr);
  SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageW(cbex, CB_GETCURSEL, 0, 0), 3);
  // Code 1 arrives with id 243, the extended box's id.
  EXPECT_NE(std::find(events.begin(), events.end(), "command 243 1"), events.end());  // CBN_SELCHANGE
  // Dropped, the list with its swatches shows in a popup below the field; a click there chooses.
  platform::testing::SnapshotWindow(frame, platform::testing::PictureFolder() + "/comboboxex.png");
  // The dropped list is a ComboLBox window; its top meets the extended box's bottom, and its
  // height is the 150 given at creation minus the field's height.
  SendMessageW(cbex, CB_SHOWDROPDOWN, TRUE, 0);
  HWND popup = FindWindowW(u"ComboLBox", nullptr);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(popup));
  RECT list;
  GetWindowRect(popup, &list);
  GetWindowRect(cbex, &r);
  EXPECT_EQ(list.top, r.bottom);
  EXPECT_EQ(list.bottom - list.top, 150 - (r.bottom - r.top));
  platform::testing::SnapshotWindow(popup, platform::testing::PictureFolder() + "/comboboxex_list.png");
  int itemHeight = int(SendMessageW(cbex, CB_GETITEMHEIGHT, 0, 0));
  // x 20, and y at the middle of the sixth row, index 5 (Blue); with items 16 high, y is 1 + 80 +
  // 8 = 89.
  platform::testing::Click(popup, 20, 1 + 5 * itemHeight + itemHeight / 2);
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(SendMessageW(cbex, CB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(events.back(), "command 243 9");  // CBN_SELENDOK after the choice
  // Items come only through CBEM_INSERTITEMW.
  EXPECT_EQ(SendMessageW(cbex, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Black")), CB_ERR);
  DestroyWindow(cbex);
  // The image list is destroyed only after the control that uses it.
  ImageList_Destroy(swatches);
}

TEST_F(BarControls, ListViewHeaderReportsColumnClicks) {
  // The subclass procedure is a static member of a local struct and cannot capture, so it reaches
  // events through this static pointer, which is set again on each run.
  static std::vector<std::string>* seen = nullptr;
  seen = &events;
  struct Sub {
    // The header sends HDN_ITEMCLICKW to its parent, the list view, so this subclass records the
    // click before the list view passes it on to the frame as LVN_COLUMNCLICK.
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
      if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == HDN_ITEMCLICKW)
        seen->push_back("itemclick " + std::to_string(reinterpret_cast<NMHEADERW*>(lp)->iItem));
      return DefSubclassProc(h, m, wp, lp);
    }
  };
  HWND lv = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 300, 120, frame,
                            reinterpret_cast<HMENU>(UINT_PTR(300)), nullptr, nullptr);
  ASSERT_NE(lv, nullptr);
  // Subclass id 1, with no reference data.
  SetWindowSubclass(lv, &Sub::Proc, 1, 0);
  const char16_t* titles[] = {u"Date", u"Job", u"Pages"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = const_cast<LPWSTR>(titles[i]);
    c.cx = 90;
    SendMessageW(lv, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&c));
  }
  HWND header = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
  // Widening column 1 to 120 makes its header item span 90 to 210, after column 0's 90.
  SendMessageW(lv, LVM_SETCOLUMNWIDTH, 1, 120);
  RECT item;
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.left, 90);
  EXPECT_EQ(item.right, 210);
  // Marks column 1 with an up-sort arrow before the clicks and the snapshot.
  HDITEMW sort{};
  sort.mask = HDI_FORMAT;
  sort.fmt = HDF_LEFT | HDF_SORTUP;
  SendMessageW(header, HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&sort));
  // x 150 falls in column 1 (90 to 210) and x 20 in column 0; each click gives an item click
  // followed by a column click.
  platform::testing::Click(header, 150, 8);
  platform::testing::Click(header, 20, 8);
  EXPECT_EQ(events, (std::vector<std::string>{"itemclick 1", "column 1", "itemclick 0", "column 0"}));
  // The point (209, 5) is one pixel left of column 1's right edge at 210; iItem starts at -1, and
  // the result is item 1 with the point on the divider.
  HDHITTESTINFO ht{{209, 5}, 0, -1};
  EXPECT_EQ(SendMessageW(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);
  EXPECT_EQ(ht.flags, UINT(HHT_ONDIVIDER));
  platform::testing::SnapshotWindow(frame, platform::testing::PictureFolder() + "/header.png");
}

}  // namespace
