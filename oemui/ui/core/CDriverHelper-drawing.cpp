// CDriverHelper: drawing into dialogs (masked pictures, the visibility style).
#include "CDriverHelper.h"
#include "platform/Drawing.h"
#include "platform/Windowing.h"

int CDriverHelper::IsWindowVisibleStyle(HWND window) {
  return (static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_VISIBLE) ? 1 : 0;
}

void CDriverHelper::DrawBitmapWithMask(HWND dialog, HDC dc, UINT pictureId, UINT maskId, int controlId,
                                       HINSTANCE instance) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control || !dc) return;
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  int width = r.right - r.left, height = r.bottom - r.top;
  HBITMAP picture = LoadBitmapW(instance, MAKEINTRESOURCEW(pictureId));
  HBITMAP mask = LoadBitmapW(instance, MAKEINTRESOURCEW(maskId));
  HDC pictureDc = CreateCompatibleDC(dc);
  HDC maskDc = CreateCompatibleDC(dc);
  HDC workDc = CreateCompatibleDC(dc);
  HBITMAP work = CreateCompatibleBitmap(dc, width, height);
  if (picture && mask && pictureDc && maskDc && workDc && work) {
    HGDIOBJ oldPicture = SelectObject(pictureDc, picture);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    HGDIOBJ oldWork = SelectObject(workDc, work);
    BITMAP info{};
    GetObjectW(picture, sizeof(info), &info);
    // The background under the control, then picture XOR, mask AND, picture XOR: the mask's white
    // keeps the background, its black lets the picture through.
    BitBlt(workDc, 0, 0, width, height, dc, r.left, r.top, SRCCOPY);
    int top = height - info.bmHeight;
    BitBlt(workDc, 0, top, width, info.bmHeight, pictureDc, 0, 0, SRCINVERT);
    BitBlt(workDc, 0, top, width, info.bmHeight, maskDc, 0, 0, SRCAND);
    BitBlt(workDc, 0, top, width, info.bmHeight, pictureDc, 0, 0, SRCINVERT);
    BitBlt(dc, r.left, r.top, width, height, workDc, 0, 0, SRCCOPY);
    SelectObject(pictureDc, oldPicture);
    SelectObject(maskDc, oldMask);
    SelectObject(workDc, oldWork);
  }
  if (work) DeleteObject(work);
  if (workDc) DeleteDC(workDc);
  if (maskDc) DeleteDC(maskDc);
  if (pictureDc) DeleteDC(pictureDc);
  if (mask) DeleteObject(mask);
  if (picture) DeleteObject(picture);
}
