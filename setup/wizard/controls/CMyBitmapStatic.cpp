// CMyBitmapStatic: skinned pictures.
#include "CMyBitmapStatic.h"

#include "CLog.h"
#include "SkinBitmaps.h"

BEGIN_MESSAGE_MAP(CMyBitmapStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

bool CMyBitmapStatic::SetResourceModule(HMODULE module) {
  m_hResource = module;
  return true;
}

// Name, transparency and colour are stored before the position check, so a call that fails still
// leaves them for OnPaint; the bitmap is loaded from m_hResource, so SetResourceModule has to come
// first.
bool CMyBitmapStatic::Init(const char* name, const POINT* position, const SIZE* size, bool transparent,
                           COLORREF transparentColour) {
  m_cstrBitmap = name ? name : "";
  m_bTransparent = transparent;
  m_crTransparent = transparentColour;
  if (!position) return false;
  // A null size or a zero dimension falls back to the bitmap's own size: size {120, 0} loads the
  // bitmap and, for a 64x32 picture, sizes the window to 64x32.
  SIZE use = size ? *size : SIZE{0, 0};
  if (use.cx == 0 || use.cy == 0) {
    CBitmap bitmap;
    if (!LoadSkinBitmap(bitmap, m_cstrBitmap.c_str(), m_hResource)) return false;
    BITMAP info{};
    bitmap.GetBitmap(&info);
    use = SIZE{info.bmWidth, info.bmHeight};
  }
  SetWindowPos(HWND(nullptr), position->x, position->y, use.cx, use.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

// The bitmap is reloaded from m_hResource on every paint, so a changed name or module shows at the
// next repaint.
void CMyBitmapStatic::OnPaint() {
  RECT client;
  GetClientRect(&client);
  CBitmap bitmap;
  if (!LoadSkinBitmap(bitmap, m_cstrBitmap.c_str(), m_hResource)) {
    Default();  // no picture: the static paints itself
    return;
  }
  // The paint DC is taken only after the load succeeded, because the static's own painting in
  // Default() begins its own paint.
  CPaintDC dc(this);
  if (m_bTransparent) {
    DrawTransparentBitmap(bitmap.m_hObject, dc, client, m_crTransparent);
    return;
  }
  try {
    BITMAP info{};
    bitmap.GetBitmap(&info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap.m_hObject);
    SetStretchBltMode(dc, HALFTONE);
    // The whole bitmap is stretched over the client area: a 100x50 bitmap in a 200x100 client is
    // drawn at twice its size, smoothed by HALFTONE.
    StretchBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, memory, 0, 0, info.bmWidth,
               info.bmHeight, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } catch (...) {
    GetLog().WriteLine("GPF Occurred in DrawBitamp function!!");
  }
}
