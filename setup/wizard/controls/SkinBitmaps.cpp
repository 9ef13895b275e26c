// Bitmaps of the skin: lookup and transparent drawing.
#include "SkinBitmaps.h"

#include "platform/Resources.h"

namespace {
std::u16string ResourceName(const char* name) { return AfxWide(name); }
}  // namespace

bool LoadSkinBitmap(CBitmap& bitmap, const char* name, HMODULE module) {
  // Any earlier bitmap is released first, so the CBitmap is left empty on failure.
  bitmap.DeleteObject();
  if (!name || !*name) return false;
  std::u16string wide = ResourceName(name);
  // FindResourceW is checked first so a name missing from `module` falls back to setup's own
  // resources instead of failing.
  if (module && FindResourceW(module, wide.c_str(), RT_BITMAP))
    return bitmap.Attach(LoadBitmapW(module, wide.c_str()));
  return bitmap.Attach(LoadBitmapW(AfxGetResourceHandle(), wide.c_str()));
}

bool DrawTransparentBitmap(HBITMAP bitmap, HDC target, const RECT& rect, COLORREF transparent, bool useMaskBlt) {
  if (!bitmap) return false;
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // An empty or inverted rectangle draws nothing but still counts as success.
  if (w <= 0 || h <= 0) return true;
  // A: the picture over the transparent colour, w x h.
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ oldSource = SelectObject(source, bitmap);
  HDC image = CreateCompatibleDC(target);
  HBITMAP imageBitmap = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ oldImage = SelectObject(image, imageBitmap);
  HBRUSH fill = CreateSolidBrush(transparent);
  RECT all{0, 0, w, h};
  // Where the bitmap is smaller than the rectangle this fill remains, so those parts become
  // transparent in the mask.
  FillRect(image, &all, fill);
  DeleteObject(fill);
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  // Copied at the bitmap's own size; anything beyond w x h is clipped.
  BitBlt(image, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  // B: 1 exactly where A has the transparent colour.
  HDC mask = CreateCompatibleDC(target);
  HBITMAP maskBitmap = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
  COLORREF oldBack = SetBkColor(image, transparent);
  // In a colour-to-monochrome copy, pixels matching the source DC's background colour become 1 and
  // all others 0, which is why the background colour is set just before.
  BitBlt(mask, 0, 0, w, h, image, 0, 0, SRCCOPY);
  SetBkColor(image, oldBack);
  // Mask 1 keeps the target, mask 0 takes the picture.
  bool drawn = useMaskBlt && MaskBlt(target, rect.left, rect.top, w, h, image, 0, 0, maskBitmap, 0, 0, 0xCCAA0020);
  if (!drawn) {
    HDC copy = CreateCompatibleDC(target);
    HBITMAP copyBitmap = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ oldCopy = SelectObject(copy, copyBitmap);
    // The combining is done on an off-screen copy of the target area, and only the finished result
    // is copied back in one step.
    BitBlt(copy, 0, 0, w, h, target, rect.left, rect.top, SRCCOPY);
    BitBlt(copy, 0, 0, w, h, mask, 0, 0, SRCAND);       // D AND B
    // Changes the image bitmap in place, which is harmless because it is freed below.
    BitBlt(image, 0, 0, w, h, mask, 0, 0, 0x220326);    // A AND NOT B
    BitBlt(copy, 0, 0, w, h, image, 0, 0, SRCPAINT);    // D OR A
    BitBlt(target, rect.left, rect.top, w, h, copy, 0, 0, SRCCOPY);
    SelectObject(copy, oldCopy);
    DeleteObject(copyBitmap);
    DeleteDC(copy);
  }
  // Each DC gets its original object back before its bitmap is deleted, since GDI will not delete
  // a bitmap still selected into a DC.
  SelectObject(mask, oldMask);
  DeleteObject(maskBitmap);
  DeleteDC(mask);
  SelectObject(image, oldImage);
  DeleteObject(imageBitmap);
  DeleteDC(image);
  SelectObject(source, oldSource);
  DeleteDC(source);
  return true;
}

bool DrawTransparentBitmap(const char* name, HDC target, const RECT& rect, COLORREF transparent, HMODULE module) {
  CBitmap bitmap;
  if (!LoadSkinBitmap(bitmap, name, module)) return false;
  // Uses the default, so MaskBlt is tried first.
  return DrawTransparentBitmap(bitmap.m_hObject, target, rect, transparent);
}
