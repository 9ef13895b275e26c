// CDriverHelper: drawing into dialogs (masked pictures, the visibility style).
#include <algorithm>

#include "CDriverHelper.h"
#include "platform/CommonControls.h"
#include "platform/Drawing.h"
#include "platform/Windowing.h"

// Reads only the window's own WS_VISIBLE style bit, so the parent's visibility plays no part; the
// answer is 1 when the bit is set and 0 otherwise.
int CDriverHelper::IsWindowVisibleStyle(HWND window) {
  return (static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_VISIBLE) ? 1 : 0;
}

void CDriverHelper::DrawBitmapWithMask(HWND dialog, HDC dc, UINT pictureId, UINT maskId, int controlId,
                                       HINSTANCE instance) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control || !dc) return;
  RECT r;
  GetWindowRect(control, &r);
  // GetWindowRect gives screen coordinates. A null source window maps them into the dialog's
  // client coordinates, and the RECT is treated as its two corner POINTs.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  int width = r.right - r.left, height = r.bottom - r.top;
  HBITMAP picture = LoadBitmapW(instance, MAKEINTRESOURCEW(pictureId));
  HBITMAP mask = LoadBitmapW(instance, MAKEINTRESOURCEW(maskId));
  HDC pictureDc = CreateCompatibleDC(dc);
  HDC maskDc = CreateCompatibleDC(dc);
  HDC workDc = CreateCompatibleDC(dc);
  HBITMAP work = CreateCompatibleBitmap(dc, width, height);
  // If any load or creation fails, nothing is drawn. The cleanup below releases each object that
  // was created.
  if (picture && mask && pictureDc && maskDc && workDc && work) {
    HGDIOBJ oldPicture = SelectObject(pictureDc, picture);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    HGDIOBJ oldWork = SelectObject(workDc, work);
    BITMAP info{};
    GetObjectW(picture, sizeof(info), &info);
    // The background under the control, then picture XOR, mask AND, picture XOR: the mask's white
    // keeps the background, its black lets the picture through.
    BitBlt(workDc, 0, 0, width, height, dc, r.left, r.top, SRCCOPY);
    // Only the picture's own pixels take part: the control may be larger than the picture.
    int top = height - info.bmHeight, across = std::min<int>(width, info.bmWidth);
    // The picture sits at the control's bottom-left corner. For example, a control 50×40 with a
    // 64×32 picture gives top 8 and across 50, so the extra picture columns are cut off. A taller
    // picture gives a negative top and is clipped above.
    BitBlt(workDc, 0, top, across, info.bmHeight, pictureDc, 0, 0, SRCINVERT);
    BitBlt(workDc, 0, top, across, info.bmHeight, maskDc, 0, 0, SRCAND);
    BitBlt(workDc, 0, top, across, info.bmHeight, pictureDc, 0, 0, SRCINVERT);
    // The composed work bitmap reaches the dialog in a single copy over the whole control
    // rectangle.
    BitBlt(dc, r.left, r.top, width, height, workDc, 0, 0, SRCCOPY);
    // The original objects go back into the DCs first, so no bitmap is still selected into a DC
    // when it is deleted below.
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

// A trackbar is created over the placeholder's rectangle, in dialog client coordinates, with
// record->controlId as its child id. If creation fails, record->trackbar stays null and nothing
// else is set.
void CDriverHelper::CreateTrackbar(HWND dialog, HINSTANCE instance, TrackbarRecord* record) {
  if (!record || !record->placeholder) return;
  RECT r;
  GetWindowRect(record->placeholder, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  record->trackbar = CreateWindowExW(0, TRACKBAR_CLASSW, u"Slider", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS,
                                     r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                                     reinterpret_cast<HMENU>(intptr_t(record->controlId)), instance, nullptr);
  if (!record->trackbar) return;
  // MAKELPARAM puts the minimum in the low word and the maximum in the high word, so both must fit
  // in 16 bits.
  SendMessageW(record->trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(record->minimum, record->maximum));
  SendMessageW(record->trackbar, TBM_SETPOS, TRUE, record->position);
  SendMessageW(record->trackbar, TBM_SETTICFREQ, WPARAM(record->tickFrequency), 0);
  // Only the z-order position after record->after changes here; SWP_NOMOVE and SWP_NOSIZE keep the
  // geometry set above.
  SetWindowPos(record->trackbar, record->after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}
