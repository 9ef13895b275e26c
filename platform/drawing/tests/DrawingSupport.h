// Test support for drawing: a memory context on a 32-bit top-down DIB section and its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Platform.h"
#include "platform/Drawing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"

namespace drawtest {

class Surface {
 public:
  Surface(int w, int h, COLORREF fill = RGB(255, 255, 255)) : m_w(w), m_h(h) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
    m_old = SelectObject(m_dc, m_bitmap);
    Fill(fill);
  }
  ~Surface() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC dc() const { return m_dc; }
  HBITMAP bitmap() const { return m_bitmap; }
  void Fill(COLORREF c) {
    RECT r{0, 0, m_w, m_h};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(m_dc, &r, b);
    DeleteObject(b);
  }
  // The pixel as COLORREF, read from the DIB section's bits.
  COLORREF At(int x, int y) const {
    uint32_t v = m_bits[size_t(y) * size_t(m_w) + size_t(x)];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  uint32_t Raw(int x, int y) const { return m_bits[size_t(y) * size_t(m_w) + size_t(x)]; }
  void SetRaw(int x, int y, uint32_t v) { m_bits[size_t(y) * size_t(m_w) + size_t(x)] = v; }
  // Count of pixels that differ from `background` inside [x0, x1) x [y0, y1).
  int Count(COLORREF background, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
    if (x1 < 0) x1 = m_w;
    if (y1 < 0) y1 = m_h;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) != background;
    return n;
  }
  // Bounding box of pixels that differ from `background` (empty when none).
  RECT Box(COLORREF background) const {
    RECT r{m_w, m_h, 0, 0};
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x)
        if (At(x, y) != background) {
          r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
  // A row as text: '#' where the pixel differs from the background.
  std::string Row(int y, COLORREF background, int x0 = 0, int x1 = -1) const {
    if (x1 < 0) x1 = m_w;
    std::string s;
    for (int x = x0; x < x1; ++x) s += At(x, y) == background ? '.' : '#';
    return s;
  }
  int width() const { return m_w; }
  int height() const { return m_h; }

 private:
  int m_w, m_h;
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
  uint32_t* m_bits = nullptr;
};

}  // namespace drawtest
