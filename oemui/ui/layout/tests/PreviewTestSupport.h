// A tab-like test window for the page picture: a dialog with the two owner-drawn preview buttons
// (442 portrait, 441 landscape) whose WM_PAINT sets the state and paints, as a tab does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CPagePreview.h"
#include "platform/Platform.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

// Hosts the two preview buttons at the same spot in a popup: the portrait one starts shown, the
// landscape one hidden. `preview` draws from `state` each time the popup gets WM_PAINT.
class PreviewHost {
 public:
  PreviewHost(int buttonWidth = 150, int buttonHeight = 140) {
    // The window class is registered once per process, and every later host reuses it.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW c{};
      c.lpfnWndProc = &PreviewHost::Proc;
      c.lpszClassName = u"QxPreviewTab";
      c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      RegisterClassW(&c);
      registered = true;
    }
    // The popup is 40 pixels larger each way, so a button placed at (20,20) leaves a 20-pixel
    // border on every side.
    dialog = CreateWindowExW(0, u"QxPreviewTab", u"", WS_POPUP | WS_VISIBLE, 0, 0, buttonWidth + 40, buttonHeight + 40,
                             nullptr, nullptr, nullptr, nullptr);
    // Proc finds the host through this slot. A paint that arrives before it is set finds null and
    // only validates the window.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    port = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 20, buttonWidth, buttonHeight,
                           dialog, reinterpret_cast<HMENU>(intptr_t(442)), nullptr, nullptr);
    // Same rectangle as the portrait button but without WS_VISIBLE, so one button covers the other
    // and Visible() decides which one tests read.
    land = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_OWNERDRAW, 20, 20, buttonWidth, buttonHeight, dialog,
                           reinterpret_cast<HMENU>(intptr_t(441)), nullptr, nullptr);
    // Zeroing first means every field not set below stays 0, and the watermark strings end up
    // terminated.
    std::memset(&state, 0, sizeof(state));
    state.nOrientation = 1;
    state.nDuplex = 1;
    state.nPagesPerSheetCode = 1;
    state.nEconoMode = 2;
    state.nUiKind = 3;
    state.bColorDevice = 1;
    state.nPunchUnitCode = -1;
    state.bLetterOrA4 = 1;
    state.nScalePercent = 100;
    state.nDocPaperWidth = 2159;
    state.nDocPaperHeight = 2794;
    SetWatermark(u"Confidential", 4, 0, 600, 52);
    state.hwndPreviewPort = port;
    state.hwndPreviewLand = land;
  }
  ~PreviewHost() { DestroyWindow(dialog); }

  void SetWatermark(const char16_t* text, int shade, int color, int size, int angle) {
    // `text` is copied without its terminator, so clearing the buffer first is what ends it.
    // "Arial" is copied as 6 units, which includes its terminator.
    std::memset(state.szWatermarkText, 0, sizeof(state.szWatermarkText));
    std::char_traits<char16_t>::copy(state.szWatermarkText, text, std::char_traits<char16_t>::length(text));
    std::char_traits<char16_t>::copy(state.szWatermarkFont, u"Arial", 6);
    // Counts units without the terminator: "Confidential" gives 12.
    state.nWatermarkTextLength = static_cast<int>(std::char_traits<char16_t>::length(text));
    state.nWatermarkShade = shade;
    state.nWatermarkColor = color;
    state.nWatermarkSize = size;
    state.nWatermarkAngle = angle;
    state.nWatermarkStyle = 1;
  }
  // Repaints the dialog and its buttons now (the dialog's WM_PAINT paints the picture).
  void Paint() { RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW); }
  // Returns the portrait button while it is visible; otherwise it returns the landscape one, even
  // if that one is hidden too.
  HWND Visible() const { return IsWindowVisible(port) ? port : land; }
  COLORREF Pixel(int x, int y) {
    HDC dc = GetDC(Visible());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(Visible(), dc);
    return c;
  }
  // How many pixels of the visible button inside `area` have exactly that colour.
  int Count(COLORREF color, RECT area) {
    HDC dc = GetDC(Visible());
    int n = 0;
    // The area is half-open: {0,0,10,5} checks x 0..9 and y 0..4, which is 50 pixels.
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += GetPixel(dc, x, y) == color;
    ReleaseDC(Visible(), dc);
    return n;
  }
  // Saves the whole popup, border included, as `name`.png in the picture folder, and returns the
  // helper's result.
  bool Snapshot(const std::string& name) {
    return platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() + "/" + name + ".png");
  }

  HWND dialog = nullptr, port = nullptr, land = nullptr;
  PreviewState state;
  CPagePreview preview;

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      // Begin/EndPaint validate the popup before drawing, so it is not sent WM_PAINT again.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      auto* self = reinterpret_cast<PreviewHost*>(GetWindowLongPtrW(h, GWLP_USERDATA));
      if (self) {
        // The state is handed over on every paint, so changes made through `state` or SetWatermark
        // before Paint() are what get drawn.
        self->preview.SetPreviewState(&self->state);
        self->preview.Paint();
      }
      return 0;
    }
    return DefWindowProcW(h, msg, w, l);
  }
};

extern HMODULE g_module;

// drvpanel's own module (its cutter bitmaps) as the module the picture loads them from.
class PanelModule {
 public:
  PanelModule() {
    const char16_t* folder = u"C:\\qxtest";
    CreateDirectoryW(folder, nullptr);
    // If installing fails, `m_module` stays null, yet g_module is still replaced with that null
    // below; Ok() tells tests which case they got.
    if (platform::testing::InstallBuiltModule(u"drvpanel.dll", folder)) {
      m_module = LoadLibraryExW(u"C:\\qxtest\\drvpanel.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    // The previous module is kept so the destructor can put it back before freeing this one.
    m_saved = g_module;
    g_module = m_module;
  }
  ~PanelModule() {
    g_module = m_saved;
    if (m_module) FreeLibrary(m_module);
  }
  bool Ok() const { return m_module != nullptr; }

 private:
  HMODULE m_module = nullptr;
  HMODULE m_saved = nullptr;
};

// A memory picture for the drawing routines one by one: white, `width` x `height`.
class MemoryPicture {
 public:
  MemoryPicture(int width, int height) : m_width(width), m_height(height) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen rather than with `dc`, because a new memory DC
    // holds only a 1x1 monochrome bitmap.
    bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    // The DC's original bitmap is kept so the destructor can select it back, since a bitmap still
    // selected into a DC cannot be deleted.
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~MemoryPicture() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  void Fill(COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    RECT all{0, 0, m_width, m_height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  bool Save(const std::string& name) {
    return platform::testing::SnapshotBitmap(bitmap, platform::testing::PictureFolder() + "/" + name + ".png");
  }
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;

 private:
  HGDIOBJ old = nullptr;
  int m_width, m_height;
};
