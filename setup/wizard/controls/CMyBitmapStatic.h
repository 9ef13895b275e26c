// CMyBitmapStatic: a picture of BITMAP. objects from a bitmap of the resource library or setup,
// stretched opaque or drawn with one transparent colour.
#pragma once

#include "AfxControls.h"
#include "CSkinHelper.h"

class CMyBitmapStatic : public CStatic, public CSkinHelper {
 public:
  bool SetResourceModule(HMODULE module);
  // Keeps the bitmap and its transparency and moves the window to `position` with `size` (the
  // bitmap's own size when null or empty); false without a position or with an unloadable bitmap
  // of no given size.
  bool Init(const char* name, const POINT* position, const SIZE* size, bool transparent, COLORREF transparentColour);

  bool m_bTransparent = false;
  COLORREF m_crTransparent = RGB(255, 255, 255);
  CString m_cstrBitmap;
  HMODULE m_hResource = nullptr;

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};
