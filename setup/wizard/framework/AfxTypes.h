// Point, size and rectangle values of the wizard's window classes.
#pragma once

#include "platform/Types.h"

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int cx, int cy) : POINT{cx, cy} {}
  CPoint(POINT p) : POINT(p) {}
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
  CSize(SIZE s) : SIZE(s) {}
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // Empty when either side has zero or negative extent, so a rectangle whose right edge lies left
  // of its left edge counts as empty rather than being normalised.
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Half-open test: the left and top edges are inside, the right and bottom edges are not; for
  // CRect(0, 0, 10, 10) the point (10, 5) is outside.
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};
