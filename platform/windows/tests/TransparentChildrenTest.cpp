// What a child shows of its parent: labels answered with a hollow brush, check boxes asking for
// the static colours, WS_EX_TRANSPARENT children painted after their siblings, the animation
// control playing a clip over its parent, and the IP address control's frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommonControls.h"
#include "platform/Files.h"
#include "platform/Windowing.h"
#include "platform/internal/DrawingSurface.h"
#include "platform/testing/AviClips.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr COLORREF kBack = RGB(10, 200, 30);

// The parent: its client green, its answer to WM_CTLCOLORSTATIC a hollow brush with a transparent
// background (or, with `solid`, a solid blue brush); the colour messages it was asked are noted.
struct ParentState {
  bool solid = false;
  std::vector<UINT> asked;
};
ParentState* g_parent = nullptr;

LRESULT CALLBACK ParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      HBRUSH b = CreateSolidBrush(kBack);
      FillRect(reinterpret_cast<HDC>(wp), &r, b);
      DeleteObject(b);
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (g_parent) g_parent->asked.push_back(msg);
      if (msg == WM_CTLCOLORSTATIC) {
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
        static HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        return reinterpret_cast<LRESULT>(g_parent && g_parent->solid ? blue : GetStockObject(NULL_BRUSH));
      }
      break;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// A child filling its client with its colour (the window's user data); a marked one fills only a
// 4 x 4 square at its top-left.
LRESULT CALLBACK FillProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    if (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TRANSPARENT) r = RECT{0, 0, 4, 4};
    HBRUSH b = CreateSolidBrush(COLORREF(GetWindowLongPtrW(h, GWLP_USERDATA)));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(h, msg, wp, lp);
}

class TransparentChildren : public ::testing::Test {
 protected:
  void SetUp() override {
    g_parent = &parent_;
    for (auto [name, proc] : {std::pair{u"QxParent", &ParentProc}, std::pair{u"QxFill", &FillProc}}) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      ASSERT_NE(RegisterClassExW(&wc), 0);
    }
    window_ = CreateWindowExW(0, u"QxParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    UnregisterClassW(u"QxParent", nullptr);
    UnregisterClassW(u"QxFill", nullptr);
    g_parent = nullptr;
    platform::testing::UseRealClock();
  }
  HWND Child(const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int cx, int cy, DWORD ex = 0) {
    return CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, window_, nullptr, nullptr, nullptr);
  }
  uint32_t At(int x, int y, const std::string& picture = "") {
    if (!picture.empty()) platform::testing::SnapshotWindow(window_, platform::testing::PictureFolder() + "/" + picture);
    platform::BitmapObject b;
    EXPECT_TRUE(platform::RenderWindow(window_, b));
    return b.pixels[size_t(y) * size_t(b.width) + size_t(x)] & 0xFFFFFF;
  }
  static uint32_t Pixel(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

  platform::testing::TempMachine machine_;
  ParentState parent_;
  HWND window_ = nullptr;
};

TEST_F(TransparentChildren, AHollowAnswerShowsTheParentUnderTheTextAndASolidOneFills) {
  Child(u"Static", u"Label", SS_LEFT, 10, 10, 120, 20);
  HWND box = Child(u"Button", u"Check", BS_AUTOCHECKBOX, 10, 40, 120, 20);
  HWND push = Child(u"Button", u"Push", BS_PUSHBUTTON, 10, 70, 80, 24);
  // Past the text of the label and the check box: the parent's green.
  EXPECT_EQ(At(120, 20, "transparent-children.png"), Pixel(kBack));
  EXPECT_EQ(At(120, 50), Pixel(kBack));
  // Check boxes ask for the static colours; push buttons for the button colours.
  parent_.asked.clear();
  InvalidateRect(box, nullptr, TRUE);
  UpdateWindow(box);
  EXPECT_EQ(parent_.asked, std::vector<UINT>{WM_CTLCOLORSTATIC});
  parent_.asked.clear();
  InvalidateRect(push, nullptr, TRUE);
  UpdateWindow(push);
  EXPECT_EQ(parent_.asked, std::vector<UINT>{WM_CTLCOLORBTN});
  parent_.solid = true;
  EXPECT_EQ(At(120, 20), 0x0000FFu);
  EXPECT_EQ(At(120, 50), 0x0000FFu);
}

TEST_F(TransparentChildren, TransparentChildrenPaintAfterTheirSiblings) {
  // The transparent child is made second, so it lies below the plain one; it still paints last.
  HWND plain = Child(u"QxFill", u"", 0, 20, 20, 60, 40);
  HWND marked = Child(u"QxFill", u"", 0, 30, 30, 60, 40, WS_EX_TRANSPARENT);
  SetWindowLongPtrW(plain, GWLP_USERDATA, LONG_PTR(RGB(255, 0, 0)));
  SetWindowLongPtrW(marked, GWLP_USERDATA, LONG_PTR(RGB(0, 0, 0)));
  EXPECT_EQ(At(31, 31), 0x000000u);  // its square over the plain sibling
  EXPECT_EQ(At(40, 40), 0xFF0000u);  // the rest of it shows the sibling
  EXPECT_EQ(At(85, 65), Pixel(kBack));  // and the parent beside it
  // The same when the queue paints them.
  InvalidateRect(window_, nullptr, TRUE);
  platform::testing::PumpMessages();
  EXPECT_EQ(At(31, 31), 0x000000u);
}

TEST_F(TransparentChildren, AnAnimationPlaysItsClipOverTheParent) {
  platform::testing::UseTestClock();
  std::vector<BYTE> clip = platform::testing::MakeAviClip(platform::testing::SearchClipSpec());
  HANDLE f = CreateFileW(u"C:\\search.avi", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, clip.data(), DWORD(clip.size()), &written, nullptr));
  CloseHandle(f);

  HWND avi = Child(ANIMATE_CLASSW, u"", ACS_TRANSPARENT, 20, 20, 100, 30);
  ASSERT_TRUE(SendMessageW(avi, ACM_OPENW, 0, reinterpret_cast<LPARAM>(u"C:\\search.avi")));
  RECT r;
  GetClientRect(avi, &r);
  EXPECT_EQ(r.right, 64);  // the clip's frame size
  EXPECT_EQ(r.bottom, 40);
  ASSERT_TRUE(SendMessageW(avi, ACM_PLAY, WPARAM(-1), MAKELPARAM(0, 0xFFFF)));
  EXPECT_TRUE(SendMessageW(avi, ACM_ISPLAYING, 0, 0));
  // The clip's teal background shows the parent; the light is at its first place.
  EXPECT_EQ(At(20 + 1, 20 + 1, "animation-frame0.png"), Pixel(kBack));
  EXPECT_EQ(At(20 + 13, 20 + 29), 0x10346Eu);
  EXPECT_EQ(At(20 + 18, 20 + 29), 0xA0A0A0u);
  // A frame per 100 ms on the area's clock: three frames on, the light has run 15 pixels.
  for (int i = 0; i < 3; ++i) {
    platform::testing::AdvanceTestClock(100);
    platform::testing::PumpMessages();
  }
  EXPECT_EQ(At(20 + 13, 20 + 29, "animation-frame3.png"), 0xA0A0A0u);
  EXPECT_EQ(At(20 + 28, 20 + 29), 0x10346Eu);
  // Without end: after the last frame the first comes again.
  for (int i = 0; i < 5; ++i) {
    platform::testing::AdvanceTestClock(100);
    platform::testing::PumpMessages();
  }
  EXPECT_EQ(At(20 + 13, 20 + 29), 0x10346Eu);
  EXPECT_TRUE(SendMessageW(avi, ACM_STOP, 0, 0));
  EXPECT_FALSE(SendMessageW(avi, ACM_ISPLAYING, 0, 0));

  // A solid answer paints the clip's background with the brush.
  parent_.solid = true;
  EXPECT_EQ(At(20 + 1, 20 + 1), 0x0000FFu);
  parent_.solid = false;

  // A clip that cannot be read: ACM_OPEN fails, nothing shows and nothing plays.
  HWND bad = Child(ANIMATE_CLASSW, u"", ACS_TRANSPARENT, 120, 20, 60, 30);
  f = CreateFileW(u"C:\\bad.avi", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  clip.resize(200);
  WriteFile(f, clip.data(), DWORD(clip.size()), &written, nullptr);
  CloseHandle(f);
  EXPECT_FALSE(SendMessageW(bad, ACM_OPENW, 0, reinterpret_cast<LPARAM>(u"C:\\bad.avi")));
  EXPECT_FALSE(SendMessageW(bad, ACM_OPENW, 0, reinterpret_cast<LPARAM>(u"C:\\missing.avi")));
  EXPECT_FALSE(SendMessageW(bad, ACM_PLAY, WPARAM(-1), MAKELPARAM(0, 0xFFFF)));
  EXPECT_EQ(At(150, 35), Pixel(kBack));
  // A range past the clip is refused; one frame alone shows without playing.
  EXPECT_FALSE(SendMessageW(avi, ACM_PLAY, 1, MAKELPARAM(3, 8)));
  EXPECT_TRUE(SendMessageW(avi, ACM_PLAY, 1, MAKELPARAM(5, 5)));
  EXPECT_FALSE(SendMessageW(avi, ACM_ISPLAYING, 0, 0));
  EXPECT_EQ(At(20 + 38, 20 + 29), 0x10346Eu);
}

TEST_F(TransparentChildren, TheIpAddressControlDrawsItsFrameFieldsAndDots) {
  HWND ip = Child(WC_IPADDRESSW, u"", 0, 20, 20, 120, 22);
  SendMessageW(ip, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 20));
  EXPECT_EQ(At(20, 20, "ip-address.png"), Pixel(GetSysColor(COLOR_3DSHADOW)));  // the sunken edge
  EXPECT_EQ(At(20 + 119, 20 + 21), Pixel(GetSysColor(COLOR_3DHILIGHT)));
  EXPECT_EQ(At(20 + 3, 20 + 3), Pixel(GetSysColor(COLOR_WINDOW)));
  // A dot between each two fields: dark pixels near each boundary.
  platform::BitmapObject b;
  ASSERT_TRUE(platform::RenderWindow(window_, b));
  int inner = 120 - 4, w = inner / 4;
  for (int i = 1; i < 4; ++i) {
    bool dot = false;
    for (int y = 22; y < 40; ++y)
      for (int x = 22 + i * w - 3; x < 22 + i * w + 3; ++x)
        if ((b.pixels[size_t(y) * size_t(b.width) + size_t(x)] & 0xFFFFFF) < 0x808080) dot = true;
    EXPECT_TRUE(dot) << i;
  }
}

}  // namespace
