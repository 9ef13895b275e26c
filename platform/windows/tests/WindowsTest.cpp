// Windows and messages: creation and destruction order, window data, geometry and mirroring,
// subclassing, painting, cross-thread sends, posting from a worker, and timers on the test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

std::vector<std::string>* g_log = nullptr;

// Gets a window's title as a byte string by narrowing each UTF-16 unit to one char, so only ASCII
// titles come back unchanged; text longer than 63 units is cut to fit the buffer.
std::string Name(HWND h) {
  WCHAR text[64] = {};
  GetWindowTextW(h, text, 64);
  return std::string(text, text + std::char_traits<char16_t>::length(text));
}

// Records creation, destruction, timer, progress and paint messages in g_log so tests can compare
// the exact sequence; nothing is recorded while g_log is null.
LRESULT CALLBACK LoggingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // The title is taken from the create structure because the window text is only set once
      // DefWindowProcW handles WM_NCCREATE, which the break below leads to.
      if (g_log) g_log->push_back("nccreate " + std::string(cs->lpszName, cs->lpszName + std::char_traits<char16_t>::length(cs->lpszName)));
      break;
    }
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // Keeps the lpParam given to CreateWindowExW in the user data, where
      // CreationAndDestructionRunInOrder reads it back; returning 0 lets creation go on.
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      if (g_log) g_log->push_back("create " + Name(h));
      return 0;
    }
    case WM_DESTROY:
      if (g_log) g_log->push_back("destroy " + Name(h));
      return 0;
    case WM_NCDESTROY:
      if (g_log) g_log->push_back("ncdestroy " + Name(h));
      break;
    case WM_TIMER:
      if (g_log) g_log->push_back("timer " + std::to_string(wp));
      return 0;
    case WM_APP:
      if (g_log) g_log->push_back("progress " + std::to_string(wp));
      return 0;
    // Doubles wParam so callers can check that a send reached this procedure: 21 comes back as 42.
    case WM_APP + 1: return LRESULT(wp * 2);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // Logs the update rectangle BeginPaint reports, then paints it black, which the painting and
      // static tests look for.
      if (g_log) g_log->push_back("paint " + std::to_string(ps.rcPaint.left) + "," + std::to_string(ps.rcPaint.top) + "," +
                                  std::to_string(ps.rcPaint.right) + "," + std::to_string(ps.rcPaint.bottom));
      FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Falls through to DefWindowProcW, which erases with the class brush, so "erase" is logged
      // before the paint that follows it.
      if (g_log) g_log->push_back("erase");
      break;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// Registers one logging window class per test and points g_log at this fixture's log; TearDown
// undoes both and returns to the real clock so a clock-driven test cannot affect later ones.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &LoggingProc;
    // Sixteen extra bytes: index 8 holds one 8-byte value, while index 9 would run past the end
    // and is refused.
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"QxLogging";
    // The class brush is what DefWindowProcW erases with, so it is the background the scroll test
    // compares against.
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
  }
  void TearDown() override {
    g_log = nullptr;
    platform::testing::UseRealClock();
    UnregisterClassW(u"QxLogging", nullptr);
  }
  // Top-level windows get WS_POPUP and children WS_CHILD; param arrives in WM_CREATE as
  // lpCreateParams.
  HWND Make(const char16_t* name, HWND parent = nullptr, DWORD style = 0, void* param = nullptr, int x = 0, int y = 0,
            int cx = 100, int cy = 50) {
    return CreateWindowExW(0, u"QxLogging", name, style | (parent ? WS_CHILD : WS_POPUP), x, y, cx, cy, parent, nullptr,
                           nullptr, param);
  }

  platform::testing::TempMachine machine;
  std::vector<std::string> log;
  ATOM atom = 0;
};

TEST_F(Windows, CreationAndDestructionRunInOrder) {
  int marker = 7;
  HWND top = Make(u"top", nullptr, 0, &marker);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(top, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&marker));
  HWND child = Make(u"child", top);
  HWND grandchild = Make(u"grandchild", child);
  EXPECT_EQ(GetParent(grandchild), child);
  EXPECT_TRUE(IsChild(top, grandchild));
  EXPECT_EQ(log, (std::vector<std::string>{"nccreate top", "create top", "nccreate child", "create child",
                                           "nccreate grandchild", "create grandchild"}));
  log.clear();
  // A class with windows cannot go.
  EXPECT_FALSE(UnregisterClassW(u"QxLogging", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY goes from the parent down to its children, and WM_NCDESTROY goes from the innermost
  // child back up.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy top", "destroy child", "destroy grandchild", "ncdestroy grandchild",
                                           "ncdestroy child", "ncdestroy top"}));
  for (HWND h : {top, child, grandchild}) EXPECT_FALSE(IsWindow(h));
  // After destruction the handles are stale, so any call on them fails with an invalid-handle
  // error.
  EXPECT_FALSE(SetWindowTextW(top, u"x"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  // A missing class.
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(Windows, WindowDataTextAndSubclasses) {
  HWND w = Make(u"data");
  SetWindowLongPtrW(w, 8, 0x1234567890LL);
  EXPECT_EQ(GetWindowLongPtrW(w, 8), 0x1234567890LL);
  // Index 9 needs bytes 9 to 16, one more than the 16 reserved, so it returns 0 and sets
  // ERROR_INVALID_INDEX.
  EXPECT_EQ(GetWindowLongPtrW(w, 9), 0);  // past the 16 extra bytes
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
  SetWindowTextW(w, u"Printer");
  WCHAR text[4];
  // A 4-unit buffer holds three characters and the terminator; the return value counts only the
  // three, while the length of "Printer" is still 7.
  EXPECT_EQ(GetWindowTextW(w, text, 4), 3);
  EXPECT_EQ(std::u16string(text), u"Pri");
  EXPECT_EQ(GetWindowTextLengthW(w), 7);
  // Subclasses see messages newest first and pass them on.
  static std::string order;
  order.clear();
  auto first = [](HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) -> LRESULT {
    if (m == WM_APP + 1) order += "first ";
    return DefSubclassProc(h, m, wp, lp);
  };
  auto second = [](HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) -> LRESULT {
    if (m == WM_APP + 1) order += "second ";
    return DefSubclassProc(h, m, wp, lp) + LRESULT(ref);
  };
  SetWindowSubclass(w, first, 1, 0);
  SetWindowSubclass(w, second, 2, 100);
  // The newest subclass runs first: second adds its reference data 100 to first's result, which is
  // LoggingProc's 21 * 2 = 42, giving 142.
  EXPECT_EQ(SendMessageW(w, WM_APP + 1, 21, 0), 142);
  EXPECT_EQ(order, "second first ");
  RemoveWindowSubclass(w, second, 2);
  EXPECT_EQ(SendMessageW(w, WM_APP + 1, 21, 0), 42);
  // Replacing the procedure.
  auto replaced = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    return m == WM_APP + 1 ? 1 : DefWindowProcW(h, m, wp, lp);
  };
  RemoveWindowSubclass(w, first, 1);
  // The unary plus turns the captureless lambda into a plain function pointer, as GWLP_WNDPROC
  // needs; the old procedure comes back as the result.
  WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+replaced)));
  EXPECT_EQ(SendMessageW(w, WM_APP + 1, 21, 0), 1);
  EXPECT_EQ(CallWindowProcW(old, w, WM_APP + 1, 21, 0), 42);
  // The logging procedure is put back before destruction so WM_DESTROY and WM_NCDESTROY reach it.
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  DestroyWindow(w);
}

TEST_F(Windows, GeometryAndRightToLeftMirroring) {
  HWND top = Make(u"top", nullptr, WS_CAPTION | WS_BORDER, nullptr, 100, 100, 300, 200);
  RECT client, window;
  GetClientRect(top, &client);
  GetWindowRect(top, &window);
  RECT adjusted = client;
  // Make gives a top-level window WS_POPUP, so the same style is adjusted here for the outer size
  // to match.
  AdjustWindowRectEx(&adjusted, WS_POPUP | WS_CAPTION | WS_BORDER, FALSE, 0);
  EXPECT_EQ(adjusted.right - adjusted.left, window.right - window.left);
  EXPECT_EQ(adjusted.bottom - adjusted.top, window.bottom - window.top);
  HWND child = Make(u"child", top, WS_VISIBLE, nullptr, 10, 20, 50, 30);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  EXPECT_EQ(p.x, origin.x + 10);
  EXPECT_EQ(p.y, origin.y + 20);
  POINT q{15, 25};
  MapWindowPoints(top, child, &q, 1);
  EXPECT_EQ(q.x, 5);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{12, 22}), child);
  // A point outside every child gives the parent itself.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{100, 100}), top);
  // Right to left: children are placed from the right edge, and inherit the layout.
  HWND rtl = CreateWindowExW(WS_EX_LAYOUTRTL, u"QxLogging", u"rtl", WS_POPUP, 100, 100, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
  HWND rchild = Make(u"rchild", rtl, WS_VISIBLE, nullptr, 10, 20, 50, 30);
  EXPECT_TRUE(GetWindowLongPtrW(rchild, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  RECT rr;
  GetWindowRect(rchild, &rr);
  // The mirrored popup spans screen x 100 to 400, and the child is laid out from its right edge:
  // 400 - 10 = 390 on the right, 390 - 50 = 340 on the left.
  EXPECT_EQ(rr.right, 100 + 300 - 10);
  EXPECT_EQ(rr.left, 100 + 300 - 60);
  POINT m{0, 0};
  ClientToScreen(rtl, &m);
  // Client x 0 of a mirrored window is its right edge, screen x 400, since this popup has no
  // border.
  EXPECT_EQ(m.x, 400);
  DestroyWindow(top);
  DestroyWindow(rtl);
}

// A list box's WS_VSCROLL takes a strip of its window for the bar; a combo box's belongs to the
// list it drops, so the field keeps the whole width and its edit leaves room for the arrow.
TEST_F(Windows, ScrollBarStylesOfAComboBoxBelongToItsList) {
  HWND top = Make(u"top", nullptr, WS_VISIBLE, nullptr, 0, 0, 300, 200);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  HWND list = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 120, 80, top, nullptr,
                              nullptr, nullptr);
  RECT client;
  GetClientRect(list, &client);
  // The vertical bar takes SM_CXVSCROLL pixels from the list box's client width.
  EXPECT_EQ(client.right, 120 - bar);
  for (DWORD type : {DWORD(CBS_DROPDOWN), DWORD(CBS_DROPDOWNLIST)}) {
    SCOPED_TRACE(type);
    HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | type, 10, 100, 150, 90, top,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(combo, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(combo, &client);
    EXPECT_EQ(client.right, 150);
    HWND edit = GetWindow(combo, GW_CHILD);
    if (type == CBS_DROPDOWN) {
      ASSERT_NE(edit, nullptr);
      RECT e;
      GetWindowRect(edit, &e);
      MapWindowPoints(nullptr, combo, reinterpret_cast<POINT*>(&e), 2);
      // The drop-down edit stops at least one bar width short of the right edge, leaving room for
      // the arrow.
      EXPECT_LE(e.right, client.right - bar);
    }
    DestroyWindow(combo);
  }
  DestroyWindow(top);
}

// MapWindowPoints between left-to-right and mirrored windows: x runs the other way when exactly
// one side is mirrored, and two points are then a rectangle whose left and right trade places.
TEST_F(Windows, MapWindowPointsMirrorsRectanglesBetweenLayouts) {
  // Left to right at x 100..400; mirrored at x 500..800 (its client x 0 is screen x 800), with a
  // child at 10, 20 (50 x 30) on each, the mirrored one placed from the right edge (740..790).
  HWND ltr = Make(u"ltr", nullptr, 0, nullptr, 100, 100, 300, 200);
  HWND ltrChild = Make(u"ltrChild", ltr, WS_VISIBLE, nullptr, 10, 20, 50, 30);
  HWND rtl = CreateWindowExW(WS_EX_LAYOUTRTL, u"QxLogging", u"rtl", WS_POPUP, 500, 100, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  HWND rtlChild = Make(u"rtlChild", rtl, WS_VISIBLE, nullptr, 10, 20, 50, 30);
  ASSERT_TRUE(ltr && ltrChild && rtl && rtlChild);
  struct Row {
    const char* name;
    HWND from, to;
    UINT count;
    POINT in[3], out[3];
    int dx, dy;  // the answer's offsets
  };
  // Worked example for ltr_to_rtl: ltr client x 10 is screen 110, and in rtl's client 800 - 110 =
  // 690. With a count of 2 the points form a rectangle, so left and right swap to 640..690. With a
  // count of 3 each point maps alone: 10 to 690, 60 to 640, 0 to 700.
  const Row rows[] = {
      {"ltr_to_ltr_rect", ltr, ltrChild, 2, {{15, 25}, {35, 45}}, {{5, 5}, {25, 25}}, -10, -20},
      {"ltr_to_rtl_rect", ltr, rtl, 2, {{10, 20}, {60, 50}}, {{640, 20}, {690, 50}}, -700, 0},
      {"ltr_to_rtl_points", ltr, rtl, 3, {{10, 20}, {60, 50}, {0, 0}}, {{690, 20}, {640, 50}, {700, 0}}, -700, 0},
      {"rtl_to_ltr_rect", rtl, ltr, 2, {{640, 20}, {690, 50}}, {{10, 20}, {60, 50}}, -700, 0},
      {"rtl_to_ltr_point", rtl, ltr, 1, {{640, 20}}, {{60, 20}}, -700, 0},
      {"rtl_to_rtl_rect", rtl, rtlChild, 2, {{20, 25}, {40, 35}}, {{10, 5}, {30, 15}}, -10, -20},
      {"screen_to_rtl_rect", nullptr, rtl, 2, {{740, 120}, {790, 150}}, {{10, 20}, {60, 50}}, -800, -100},
      {"screen_to_rtl_points", nullptr, rtl, 3, {{740, 120}, {790, 150}, {800, 100}}, {{60, 20}, {10, 50}, {0, 0}},
       -800, -100},
      {"rtl_to_screen_rect", rtlChild, nullptr, 2, {{0, 0}, {50, 30}}, {{740, 120}, {790, 150}}, -790, 120},
      {"desktop_to_rtl_rect", GetDesktopWindow(), rtl, 2, {{740, 120}, {790, 150}}, {{10, 20}, {60, 50}}, -800, -100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    POINT pts[3];
    // All three input points are copied even when the count is lower; entries past the count stay
    // zero and are not checked.
    std::copy(row.in, row.in + 3, pts);
    int answer = MapWindowPoints(row.from, row.to, pts, row.count);
    for (UINT i = 0; i < row.count; ++i) {
      EXPECT_EQ(pts[i].x, row.out[i].x) << "point " << i;
      EXPECT_EQ(pts[i].y, row.out[i].y) << "point " << i;
    }
    // The answer packs a signed x offset in the low word and a signed y offset in the high word,
    // so each word is cast to short to keep negative values.
    EXPECT_EQ(short(LOWORD(answer)), row.dx);
    EXPECT_EQ(short(HIWORD(answer)), row.dy);
  }
  // The rectangle a control's window rectangle maps to in its mirrored parent places it again.
  RECT placed{};
  GetWindowRect(rtlChild, &placed);
  // The child's screen rectangle 740..790 maps to 10..60 in the mirrored parent. Passed to
  // SetWindowPos, it puts the child back where it was.
  MapWindowPoints(nullptr, rtl, reinterpret_cast<POINT*>(&placed), 2);
  SetWindowPos(rtlChild, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
               SWP_NOZORDER);
  RECT after{};
  GetWindowRect(rtlChild, &after);
  EXPECT_EQ(after.left, 740);
  EXPECT_EQ(after.right, 790);
  DestroyWindow(ltr);
  DestroyWindow(rtl);
}

TEST_F(Windows, PaintingFollowsTheUpdateRegion) {
  HWND w = Make(u"paint", nullptr, WS_VISIBLE, nullptr, 0, 0, 100, 50);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  log.clear();
  RECT r{10, 10, 20, 30};
  InvalidateRect(w, &r, TRUE);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_PAINT));
  DispatchMessageW(&m);
  EXPECT_EQ(log, (std::vector<std::string>{"erase", "paint 10,10,20,30"}));
  // BeginPaint validated the region, so no second WM_PAINT is left in the queue.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // validated
  // The black rectangle is in the window's picture.
  std::string path = platform::testing::PictureFolder() + "/windows_paint.png";
  EXPECT_TRUE(platform::testing::SnapshotWindow(w, path));
  HDC dc = GetDC(w);
  // Point 50,40 lies outside the invalidated rectangle, so it is black only if the whole client
  // was painted.
  EXPECT_EQ(GetPixel(dc, 50, 40), RGB(0, 0, 0));  // a snapshot paints everything
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

// Hiding or moving a child makes the parent paint again only where the child was (and is), so
// what the parent drew elsewhere in its WM_PAINT stays; a mirrored parent paints again whole.
TEST_F(Windows, HidingOrMovingAChildInvalidatesOnlyTheAreaItUncovers) {
  for (DWORD ex : {DWORD(0), DWORD(WS_EX_LAYOUTRTL)}) {
    SCOPED_TRACE(ex);
    HWND w = CreateWindowExW(ex, u"QxLogging", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
    HWND child = Make(u"child", w, WS_VISIBLE, nullptr, 10, 20, 30, 40);
    // Clears the parent's pending update, so only what the child's hide or move causes is left to
    // read.
    ValidateRect(w, nullptr);
    ShowWindow(child, SW_HIDE);
    RECT u{};
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    if (ex) {
      EXPECT_EQ(u.right - u.left, 200);
    } else {
      RECT was{10, 20, 40, 60};
      // The child at 10,20 sized 30 x 40 covered 10..40 by 20..60.
      EXPECT_TRUE(EqualRect(&u, &was));
    }
    ShowWindow(child, SW_SHOW);
    ValidateRect(w, nullptr);
    SetWindowPos(child, nullptr, 100, 20, 30, 40, SWP_NOZORDER);
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    if (!ex) {
      // Old place 10..40 joined with new place 100..130 gives a bounding rectangle of 10..130.
      RECT both{10, 20, 130, 60};  // the old and the new place
      EXPECT_TRUE(EqualRect(&u, &both));
    }
    DestroyWindow(w);
  }
}

// A simple static without text leaves what its parent painted under it (a picture a dialog draws
// at a place-holder's rectangle stays); with text, or of another kind, it paints its background.
TEST_F(Windows, AnEmptySimpleStaticKeepsItsParentsPainting) {
  HWND w = Make(u"paint", nullptr, WS_VISIBLE, nullptr, 0, 0, 120, 50);
  auto make = [&](DWORD style, const char16_t* text, int x) {
    return CreateWindowExW(0, u"Static", text, WS_CHILD | WS_VISIBLE | style, x, 10, 30, 20, w, nullptr, nullptr,
                           nullptr);
  };
  // Four 30-wide statics at x 0, 30, 60 and 90; the pixel checks below land at x 20, 50, 85 and
  // 115, one inside each static.
  make(SS_SIMPLE, u"", 0);
  make(SS_SIMPLE | SS_NOTIFY, u"", 30);
  make(SS_SIMPLE, u"x", 60);
  make(SS_LEFT, u"", 90);
  EXPECT_TRUE(platform::testing::SnapshotWindow(w, platform::testing::PictureFolder() + "/windows_simple_static.png"));
  HDC dc = GetDC(w);
  // The parent's WM_PAINT fills its update area black, so black shows through wherever a static
  // leaves its area unpainted.
  EXPECT_EQ(GetPixel(dc, 20, 25), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 50, 25), RGB(0, 0, 0));
  EXPECT_NE(GetPixel(dc, 85, 25), RGB(0, 0, 0));
  EXPECT_NE(GetPixel(dc, 115, 25), RGB(0, 0, 0));
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

TEST_F(Windows, ScrollWindowExMovesPixelsAndChildrenAndInvalidatesWhatItUncovers) {
  HWND w = Make(u"scroll", nullptr, WS_VISIBLE, nullptr, 0, 0, 100, 50);
  HWND child = Make(u"child", w, WS_VISIBLE, nullptr, 60, 30, 10, 10);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  HDC dc = GetDC(w);
  RECT red{10, 20, 20, 30};
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &red, brush);
  DeleteObject(brush);
  ReleaseDC(w, dc);
  log.clear();
  RECT update{};
  // Moves the content 5 right and 10 up. With SW_SCROLLCHILDREN the child moves as well, and
  // SW_INVALIDATE leaves the uncovered strips pending for painting.
  EXPECT_EQ(ScrollWindowEx(w, 5, -10, nullptr, nullptr, nullptr, &update, SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN),
            SIMPLEREGION);
  // The left strip (5 wide) and the bottom strip (10 high) are uncovered: their bounding rectangle.
  EXPECT_EQ(update.left, 0);
  EXPECT_EQ(update.top, 0);
  EXPECT_EQ(update.right, 100);
  EXPECT_EQ(update.bottom, 50);
  dc = GetDC(w);
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 0, 0));  // (10,20)-(20,30) moved to (15,10)-(25,20)
  // The pixel now at 12,25 came from 7,35, outside the red square, so it matches the untouched
  // background at 50,5.
  EXPECT_EQ(GetPixel(dc, 12, 25), GetPixel(dc, 50, 5));  // the old place shows the background
  ReleaseDC(w, dc);
  RECT childRect{};
  GetWindowRect(child, &childRect);
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&childRect), 2);
  // The child goes from 60,30 to 65,20 with the same shift.
  EXPECT_EQ(childRect.left, 65);
  EXPECT_EQ(childRect.top, 20);
  RECT pending{};
  EXPECT_TRUE(GetUpdateRect(w, &pending, FALSE));
  // Nothing to move: no region.
  EXPECT_EQ(ScrollWindowEx(w, 0, 0, nullptr, nullptr, nullptr, &update, 0), NULLREGION);
  // With no window there is nothing to scroll, so the call returns ERROR.
  EXPECT_EQ(ScrollWindowEx(nullptr, 0, 1, nullptr, nullptr, nullptr, nullptr, 0), ERROR);
  DestroyWindow(w);
}

TEST_F(Windows, MenuBarsAndTheirItems) {
  // A popup menu is used as the window's menu bar; it owns file, so DestroyMenu(bar) at the end
  // frees both.
  HMENU bar = CreatePopupMenu();
  HMENU file = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(file, MF_STRING, 101, u"&Print on Inkjet"));
  ASSERT_TRUE(AppendMenuW(file, MF_STRING, 102, u"E&xit"));
  ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File"));
  HWND plain = Make(u"plain", nullptr, WS_VISIBLE, nullptr, 0, 0, 200, 100);
  HWND w = CreateWindowExW(0, u"QxLogging", u"menu", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, bar, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetMenu(w), bar);
  EXPECT_EQ(GetMenu(plain), nullptr);
  RECT withBar{}, without{};
  GetClientRect(w, &withBar);
  GetClientRect(plain, &without);
  // The menu bar takes SM_CYMENU pixels from the client height.
  EXPECT_EQ(without.bottom - withBar.bottom, GetSystemMetrics(SM_CYMENU));

  WCHAR text[8] = {};
  // With no buffer the call returns the full length: "&Print on Inkjet" is 16 units, found through
  // the submenu by its command.
  EXPECT_EQ(GetMenuStringW(bar, 101, nullptr, 0, MF_BYCOMMAND), 16);  // found in the submenu
  // Eight units of space leave seven characters plus the terminator.
  EXPECT_EQ(GetMenuStringW(bar, 101, text, 8, MF_BYCOMMAND), 7);      // cut to the buffer
  EXPECT_EQ(std::u16string(text), u"&Print ");
  // Position 0 of the bar is the "&File" entry, which is 5 units long.
  EXPECT_EQ(GetMenuStringW(bar, 0, text, 8, MF_BYPOSITION), 5);
  EXPECT_EQ(GetMenuStringW(bar, 999, text, 8, MF_BYCOMMAND), 0);
  // A search by command reaches into the submenu, so the item held in file is changed.
  EXPECT_TRUE(ModifyMenuW(bar, 101, MF_BYCOMMAND | MF_STRING, 101, u"&Print"));
  EXPECT_EQ(GetMenuStringW(file, 0, text, 8, MF_BYPOSITION), 6);
  EXPECT_EQ(std::u16string(text), u"&Print");
  EXPECT_FALSE(ModifyMenuW(bar, 5, MF_BYPOSITION, 0, u"x"));

  // Removing the menu gives its height back to the client area.
  EXPECT_TRUE(SetMenu(w, nullptr));
  GetClientRect(w, &withBar);
  EXPECT_EQ(withBar.bottom, without.bottom);
  DestroyWindow(w);
  DestroyWindow(plain);
  DestroyMenu(bar);
}

TEST_F(Windows, BoundsRectKeepsItsState) {
  HWND w = Make(u"bounds", nullptr, WS_VISIBLE);
  HDC dc = GetDC(w);
  RECT r{1, 2, 3, 4}, out{};
  // A new DC reports an empty rectangle (DCB_RESET).
  EXPECT_EQ(GetBoundsRect(dc, &out, 0), UINT(DCB_RESET));
  // SetBoundsRect returns the state from before the call, so this one reports disabled and empty.
  EXPECT_EQ(SetBoundsRect(dc, &r, DCB_ENABLE | DCB_ACCUMULATE), UINT(DCB_DISABLE | DCB_RESET));
  // Disabling reports that collection was on and a rectangle had been gathered; that rectangle is
  // kept.
  EXPECT_EQ(SetBoundsRect(dc, nullptr, DCB_DISABLE), UINT(DCB_ENABLE | DCB_SET));
  // DCB_RESET hands back the gathered rectangle and then empties it, so the next call reports
  // DCB_RESET again.
  EXPECT_EQ(GetBoundsRect(dc, &out, DCB_RESET), UINT(DCB_SET));
  EXPECT_EQ(out.right, 3);
  EXPECT_EQ(GetBoundsRect(dc, &out, 0), UINT(DCB_RESET));
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

TEST_F(Windows, SendAcrossThreadsWhileTheTargetWaitsForObjects) {
  HWND w = Make(u"target");
  // A manual-reset event: once set, it stays signalled for the final check of the wait loop.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> sentDone{false};
  std::thread sender([&] {
    // SendMessageW blocks until the window's thread handles the message inside its wait loop
    // below, so the loop must run for this call to return.
    answer = SendMessageW(w, WM_APP + 1, 21, 0);  // handled on the window's thread
    sentDone = true;
    // A worker reports progress by posting, as the installer's threads do.
    for (int i = 1; i <= 3; ++i) PostMessageW(w, WM_APP, WPARAM(i * 10), 0);
    SetEvent(stop);
  });
  // The window's thread waits for the event and handles messages when they come.
  for (;;) {
    // QS_ALLINPUT also wakes the wait for sent messages, which the Peek loop hands to the
    // procedure. Five seconds pass with no wake-up result WAIT_TIMEOUT, which fails the assert.
    DWORD r = MsgWaitForMultipleObjects(1, &stop, FALSE, 5000, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    ASSERT_EQ(r, WAIT_OBJECT_0 + 1);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  sender.join();
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_TRUE(sentDone);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(log, (std::vector<std::string>{"nccreate target", "create target", "progress 10", "progress 20", "progress 30"}));
  CloseHandle(stop);
  DestroyWindow(w);
  // A thread without a queue cannot be posted to.
  DWORD tid = 0;
  // The thread has ended by the time of the post and never created a message queue, so
  // PostThreadMessageW fails.
  std::thread idle([&] { tid = GetCurrentThreadId(); });
  idle.join();
  EXPECT_FALSE(PostThreadMessageW(tid, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
}

TEST_F(Windows, TimersRunOnTheTestClock) {
  platform::testing::UseTestClock();
  HWND w = Make(u"timers");
  ASSERT_EQ(SetTimer(w, 5, 100, nullptr), UINT_PTR(5));
  log.clear();
  auto pump = [] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  };
  // At 60 ms the 100 ms timer is not yet due; by 110 ms it is.
  platform::testing::AdvanceTestClock(60);
  pump();
  EXPECT_TRUE(log.empty());
  platform::testing::AdvanceTestClock(50);
  pump();
  EXPECT_EQ(log, (std::vector<std::string>{"timer 5"}));
  // A late pump gives one WM_TIMER, not one per period missed.
  platform::testing::AdvanceTestClock(350);
  pump();
  EXPECT_EQ(log.size(), 2u);
  EXPECT_TRUE(KillTimer(w, 5));
  platform::testing::AdvanceTestClock(500);
  pump();
  EXPECT_EQ(log.size(), 2u);
  // The timer is already gone, so a second kill fails.
  EXPECT_FALSE(KillTimer(w, 5));
  // A message wait wakes for a timer that comes due.
  SetTimer(w, 6, 100, nullptr);
  std::thread advance([] { platform::testing::AdvanceTestClock(100); });
  // The clock is advanced on another thread while this one waits; with zero handles, a wake-up for
  // input returns WAIT_OBJECT_0 + 0.
  DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_TIMER);
  advance.join();
  EXPECT_EQ(r, WAIT_OBJECT_0);
  DestroyWindow(w);
}

}  // namespace
