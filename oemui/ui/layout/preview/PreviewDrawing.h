// Small drawing helpers shared by the page picture's source files.
#pragma once

#include "platform/Platform.h"

namespace previewdraw {

inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }

// A line from (x0, y0) to (x1, y1) in the current pen.
inline void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace previewdraw
