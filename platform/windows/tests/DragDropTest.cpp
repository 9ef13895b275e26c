// Dropped files and menu bars: the drop handle as windows read it, and the bar drawn with the frame.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/DragDrop.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/internal/DrawingSurface.h"
#include "platform/testing/DragDrop.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

// The drop handle DropProc last received; reset in SetUp so a test sees only its own drop.
HDROP g_drop = nullptr;

// Keeps the handle from WM_DROPFILES for the test to query and free with DragFinish; every other
// message gets default handling.
LRESULT CALLBACK DropProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DROPFILES) {
    g_drop = reinterpret_cast<HDROP>(wParam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DragDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = DropProc;
    c.lpszClassName = u"DropTarget";
    RegisterClassExW(&c);
    window_ = CreateWindowExW(0, u"DropTarget", u"Drops", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    g_drop = nullptr;
  }
  void TearDown() override { DestroyWindow(window_); }
  platform::testing::TempMachine machine_;
  HWND window_ = nullptr;
};

TEST_F(DragDropTest, OnlyWindowsThatAcceptFilesGetDrops) {
  // Before DragAcceptFiles the window lacks WS_EX_ACCEPTFILES and the drop is refused.
  EXPECT_FALSE(platform::testing::DropFiles(window_, {u"C:\\a.txt"}));
  DragAcceptFiles(window_, TRUE);
  EXPECT_TRUE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  ASSERT_TRUE(platform::testing::DropFiles(window_, {u"C:\\a.txt", u"C:\\folder\\second file.doc"}, POINT{12, 34}));
  // The drop reaches DropProc only once messages are pumped.
  platform::testing::PumpMessages();
  ASSERT_NE(g_drop, nullptr);
  // Index 0xFFFFFFFF asks for the file count; a null buffer asks for a name's length without its
  // terminator, 25 for the second path.
  EXPECT_EQ(DragQueryFileW(g_drop, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileW(g_drop, 1, nullptr, 0), 25u);
  WCHAR path[MAX_PATH];
  EXPECT_EQ(DragQueryFileW(g_drop, 0, path, MAX_PATH), 8u);
  EXPECT_EQ(std::u16string(path), u"C:\\a.txt");
  // A 5-character buffer takes 4 characters and the terminator.
  EXPECT_EQ(DragQueryFileW(g_drop, 1, path, 5), 4u);  // cut to the buffer
  EXPECT_EQ(std::u16string(path), u"C:\\f");
  // An index past the last file answers 0.
  EXPECT_EQ(DragQueryFileW(g_drop, 2, path, MAX_PATH), 0u);
  POINT at{};
  // DragQueryPoint gives back the point passed to DropFiles and answers nonzero for a drop in the
  // client area.
  EXPECT_TRUE(DragQueryPoint(g_drop, &at));
  EXPECT_EQ(at.x, 12);
  EXPECT_EQ(at.y, 34);
  DragFinish(g_drop);
  DragAcceptFiles(window_, FALSE);
  EXPECT_FALSE(platform::testing::DropFiles(window_, {u"C:\\a.txt"}));
}

TEST_F(DragDropTest, BlocksAreReadWithinTheirSize) {
  // A path offset beyond the block, an ANSI block and a path without its terminators.
  auto block = [](DWORD offset, BOOL wide, const char16_t* text, size_t bytes) {
    // Builds a zeroed block of the given size holding a DROPFILES header with the given name
    // offset and width, then copies as much of the text as fits after the header, with no
    // terminator.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* p = static_cast<BYTE*>(GlobalLock(g));
    DROPFILES header{offset, POINT{0, 0}, FALSE, wide};
    std::memcpy(p, &header, sizeof(header));
    if (text) std::memcpy(p + sizeof(header), text, std::min(bytes - sizeof(header), std::char_traits<char16_t>::length(text) * 2));
    GlobalUnlock(g);
    return reinterpret_cast<HDROP>(g);
  };
  // The name offset 4096 lies past a 40-byte block, so no file is counted.
  HDROP far = block(4096, TRUE, u"C:\\x", 40);
  EXPECT_EQ(DragQueryFileW(far, 0xFFFFFFFF, nullptr, 0), 0u);
  DragFinish(far);
  // An ANSI block holding only zeros after its header counts no files.
  HDROP ansi = block(sizeof(DROPFILES), FALSE, nullptr, 40);
  EXPECT_EQ(DragQueryFileW(ansi, 0xFFFFFFFF, nullptr, 0), 0u);
  DragFinish(ansi);
  // Twelve bytes after the header hold exactly the six characters of C:\abc with no terminator;
  // the read stops at the block's end and answers 6.
  HDROP open = block(sizeof(DROPFILES), TRUE, u"C:\\abc", sizeof(DROPFILES) + 12);
  WCHAR path[16] = {};
  EXPECT_EQ(DragQueryFileW(open, 0, path, 16), 6u);
  EXPECT_EQ(std::u16string(path), u"C:\\abc");
  DragFinish(open);
  // A null handle answers 0.
  EXPECT_EQ(DragQueryFileW(nullptr, 0, path, 16), 0u);
}

TEST_F(DragDropTest, MenuBarIsDrawnWithTheFrame) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 100, u"&Open");
  AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(file), u"&File");
  AppendMenuW(bar, MF_STRING | MF_GRAYED, 101, u"&Help");
  SetMenu(window_, bar);
  // GetMenuState answers the item's flags by position, and -1 for a command no item has.
  EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED, UINT(MF_GRAYED));
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_POPUP, UINT(MF_POPUP));
  EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), UINT(-1));
  std::string path = platform::testing::PictureFolder() + "/menu-bar.png";
  ASSERT_TRUE(platform::testing::SnapshotWindow(window_, path));
  platform::BitmapObject picture;
  ASSERT_TRUE(platform::RenderWindow(window_, picture));
  // The bar lies below the caption: menu colour with dark text in it.
  int top = 4 + GetSystemMetrics(SM_CYCAPTION), bottom = top + GetSystemMetrics(SM_CYMENU);
  // A pixel counts as text when its value without the top byte is below 0x404040.
  bool text = false;
  for (int y = top; y < bottom; ++y)
    for (int x = 4; x < 60; ++x)
      if ((picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] & 0xFFFFFF) < 0x404040) text = true;
  EXPECT_TRUE(text);
}

}  // namespace
