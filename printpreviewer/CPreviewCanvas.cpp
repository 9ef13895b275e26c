// CPreviewCanvas: zoom, layout, navigation, painting and scrolling of the preview's sheets.
#include "CPreviewCanvas.h"

#include <algorithm>

#include "PreviewResources.h"
#include "SheetPainter.h"
#include "platform/CommonControls.h"
#include "platform/Drawing.h"

namespace {

// Clamps to half the int range, so the sum or difference of two clamped values still fits in an
// int when passed to scroll and window calls.
int ClampInt(long long v) { return int(std::clamp<long long>(v, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

CPreviewCanvas::CPreviewCanvas() { InitializeCriticalSection(&cs); }

// The palette exists only if WM_CREATE found a display of 8 bits per pixel or fewer.
CPreviewCanvas::~CPreviewCanvas() {
  if (hPalette) DeleteObject(hPalette);
  DeleteCriticalSection(&cs);
}

// A copy count of 0 counts as one copy; for example 3 sides per copy and 2 copies give 6.
unsigned long long CPreviewCanvas::TotalSides() const {
  if (!pDocument) return 0;
  return SidesPerCopy(*pDocument) * (pDocument->dwCopies ? pDocument->dwCopies : 1);
}

// Never returns 0, so callers can divide by it or multiply with it even when no document is
// attached.
unsigned long long CPreviewCanvas::PaddedSlotsPerCopy() const {
  if (!pDocument) return 1;
  return std::max<unsigned long long>(1, SlotCount(*pDocument, true) / (pDocument->dwCopies ? pDocument->dwCopies : 1));
}

void CPreviewCanvas::UpdateStatus() {
  if (pDocument && phStatus && *phStatus) {
    WCHAR format[256] = u"Page %d of %d page(s)";
    LoadStringW(hStringModule, IDS_PAGE_OF_PAGES, format, 256);
    WCHAR text[600];
    // The page is shown 1-based, so ullCurrentPage 0 reads "Page 1 of N".
    wnsprintfW(text, std::size(text), format, ClampInt((long long)ullCurrentPage + 1),
               ClampInt((long long)TotalSides()));
    SendMessageW(*phStatus, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  }
  if (hFrame) SendMessageW(hFrame, kUpdateNavigation, 0, 0);
}

bool CPreviewCanvas::CanMove(long long delta) const {
  if (!pDocument) return false;
  long long last = (long long)TotalSides() - 1;
  if (last < 0) return false;
  // The target is clamped to the first and last side, so at page 0 a delta of -1 clamps back to 0
  // and returns false.
  long long target = std::clamp<long long>((long long)ullCurrentPage + delta, 0, last);
  return target != (long long)ullCurrentPage;
}

bool CPreviewCanvas::GoToPage(long long delta) {
  if (!pDocument) return false;
  const CPreviewDocument& d = *pDocument;
  long long t = (long long)ullCurrentPage + delta;
  long long sides = (long long)SidesPerCopy(d);
  long long slots = (long long)SlotCount(d, true);
  long long slot = t;
  // Two-sided layouts leave slot 0 blank and pad each copy to PaddedSlotsPerCopy slots; with 5
  // sides, 6 padded slots and t = 7 the slot is 2 + 6 + 1 = 9.
  if ((IsBookTwoSided(d) || IsTabletTwoSided(d)) && sides > 0)
    slot = t % sides + (t / sides) * (long long)PaddedSlotsPerCopy() + 1;
  slot = std::clamp<long long>(slot, 0, std::max<long long>(0, slots - 1));
  // An unchanged slot leaves the current page, the scroll position and the status untouched.
  if (slot == (long long)ullCurrentSlot) return false;
  ullCurrentSlot = (unsigned long long)slot;
  ullCurrentPage = (unsigned long long)std::clamp<long long>(t, 0, std::max<long long>(0, (long long)TotalSides() - 1));
  RECT client;
  GetClientRect(m_hwnd, &client);
  // Cell sizes scale nLargestWidth and nLargestHeight by nResolution / 600, the same scale that
  // Layout uses for its extents.
  int w = ClampInt((long long)nResolution * nLargestWidth / 600), h = ClampInt((long long)nResolution * nLargestHeight / 600);
  int columns = std::max(1, nColumns);
  int sx = GetScrollPos(m_hwnd, SB_HORZ), sy = GetScrollPos(m_hwnd, SB_VERT);
  long long gx = (slot % columns) * (long long)(w + nGapX), gy = (slot / columns) * (long long)(h + nGapY);
  long long x = gx - sx, y = gy - sy;
  bool moved = false;
  // When the cell starts left of or above the view, or ends past its right or bottom edge, the
  // view scrolls so that the cell's grid position is at the origin.
  if (x < 0 || x + nMargin + w > client.right) {
    SetScrollPos(m_hwnd, SB_HORZ, ClampInt(gx), FALSE);
    moved = true;
  }
  if (y < 0 || y + nMargin + h > client.bottom) {
    SetScrollPos(m_hwnd, SB_VERT, ClampInt(gy), FALSE);
    moved = true;
  }
  if (moved) {
    InvalidateRect(m_hwnd, nullptr, TRUE);
    if (hFrame) PostMessageW(hFrame, kRepaintRulers, 0, 0);
  }
  UpdateStatus();
  return true;
}

// Finds the percentage at which `columns` cells across, and `fitHeight` cells down when not 0, fit
// into the client area less a scroll bar. For example, a client width of 1000 less 17, with 850
// needed, gives 115 percent, and a display resolution of 96 becomes 110.
void CPreviewCanvas::Fit(int columns, int fitHeight) {
  RECT client{};
  if (m_hwnd) GetClientRect(m_hwnd, &client);
  long long widthNeeded = (long long)columns * nDisplayResolution * nLargestWidth / 600;
  long long heightNeeded = fitHeight ? (long long)fitHeight * nDisplayResolution * nLargestHeight / 600 : 0;
  long long across = std::max<long long>(1, client.right - GetSystemMetrics(SM_CXHSCROLL)) * 100 /
                     std::max<long long>(1, widthNeeded);
  long long down = heightNeeded ? std::max<long long>(1, client.bottom - GetSystemMetrics(SM_CYVSCROLL)) * 100 /
                                      std::max<long long>(1, heightNeeded)
                                : across;
  nResolution = ClampInt(std::min(across, down) * nDisplayResolution / 100);
}

void CPreviewCanvas::SetZoom(int mode, int percentage) {
  int target = ClampInt((long long)percentage * nDisplayResolution / 100);
  bool explicitMode = mode != 0;
  if (!explicitMode) mode = nZoomMode;
  else if (mode == nZoomMode && !(mode == 1 && target != nResolution)) return;
  nZoomMode = mode;
  switch (mode) {
    case 1:
      // Mode 0 in percentage mode keeps nResolution; fit modes recompute it from the new client
      // size.
      if (explicitMode) nResolution = target;
      break;
    case 2: Fit(1, 0); break;
    case 3: Fit(1, 1); break;
    case 4: Fit(2, 1); break;
    default: break;
  }
  if (pDocument) Layout();
}

void CPreviewCanvas::Layout() {
  if (!pDocument || !m_hwnd) return;
  const CPreviewDocument& d = *pDocument;
  RECT client;
  GetClientRect(m_hwnd, &client);
  long long w = (long long)nResolution * nLargestWidth / 600, h = (long long)nResolution * nLargestHeight / 600;
  long long columns;
  if (nZoomMode == 4) columns = 2;
  else if (nZoomMode == 3 && d.dwDuplex == 1) columns = 1;
  else columns = std::max<long long>(1, (client.right + 1) / std::max<long long>(1, 2 * nMargin + w));
  // Book layouts need facing pairs, so the column count is rounded down to even and is at least 2.
  if (IsBookTwoSided(d)) columns = std::max<long long>(2, columns & ~1LL);
  // Column and slot counts are capped so that the extent products below stay within long long.
  columns = std::min<long long>(columns, 1 << 20);
  nColumns = int(columns);
  long long slots = (long long)std::min<unsigned long long>(SlotCount(d, true), 1ull << 40);
  long long rows = (slots + columns - 1) / columns;
  // Tablet layouts keep an even number of rows.
  if (rows % 2 == 1 && IsTabletTwoSided(d)) ++rows;
  long long r = 1;
  long long N = d.dwPageCount;
  if (N > 1) r = (((long long)d.dwPageCount + N - 1) / N + columns - 1) / columns;
  long long extentX = 2LL * nMargin + columns * (nGapX + w);
  long long extentY = (2LL * nMargin + rows * (h + nGapY)) * r;
  auto bar = [&](int which, long long extent, long long page) {
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    if (extent > page) {
      si.nMax = ClampInt(extent - 1);
      si.nPage = UINT(std::max<long long>(0, page));
      ShowScrollBar(m_hwnd, which, TRUE);
      SetScrollInfo(m_hwnd, which, &si, TRUE);
    } else {
      SetScrollInfo(m_hwnd, which, &si, TRUE);
      EnableScrollBar(m_hwnd, UINT(which), 3 /* ESB_DISABLE_BOTH */);
    }
  };
  bar(SB_HORZ, extentX, client.right);
  bar(SB_VERT, extentY, client.bottom);
  // Only a changed extent resets both scroll positions to 0 and repaints, so a Layout with the
  // same result keeps the view where it is.
  if (extentX != llLastExtentX || extentY != llLastExtentY) {
    llLastExtentX = extentX;
    llLastExtentY = extentY;
    SetScrollPos(m_hwnd, SB_HORZ, 0, FALSE);
    SetScrollPos(m_hwnd, SB_VERT, 0, FALSE);
    InvalidateRect(m_hwnd, nullptr, TRUE);
    if (hFrame) PostMessageW(hFrame, kRepaintRulers, 0, 0);
  }
}

void CPreviewCanvas::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hwnd, &ps);
  CPreviewDocument* document = pDocument;
  if (document && dc) {
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    SheetPaintContext context;
    context.hdc = dc;
    GetClientRect(m_hwnd, &context.rcClient);
    context.fHasUpdate = TRUE;
    context.rcUpdate = ps.rcPaint;
    context.nResolution = nResolution;
    context.dwFlags = kSheetOutline | kSheetCentre;
    // The origin moves left and up by the scroll positions, so PaintSheets draws in unscrolled
    // sheet coordinates.
    context.nOriginX = nMargin - GetScrollPos(m_hwnd, SB_HORZ);
    context.nOriginY = nMargin - GetScrollPos(m_hwnd, SB_VERT);
    context.nGapX = nGapX;
    context.nGapY = nGapY;
    context.nColumns = std::max(1, nColumns);
    context.nLargestWidth = nLargestWidth;
    context.nLargestHeight = nLargestHeight;
    context.fMoving = nSizeMoveDepth != 0;
    context.hModule = hStringModule;
    // Tells WM_EXITSIZEMOVE that a paint happened during the move, which triggers a full repaint
    // once the move ends.
    fPaintedWhileMoving = true;
    if (hPalette) {
      SelectPalette(dc, hPalette, FALSE);
      RealizePalette(dc);
    }
    HWND status = phStatus ? *phStatus : nullptr;
    if (status) SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Reading Document... please wait..."));
    // The slot that PaintSheets returns becomes the current slot, and the current page is derived
    // from it.
    DWORD slot = PaintSheets(*document, context);
    if (status) {
      WCHAR dpi[32];
      wnsprintfW(dpi, std::size(dpi), u"%d dpi", nResolution);
      SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(dpi));
    }
    ullCurrentSlot = slot;
    if (IsBookTwoSided(*document) || IsTabletTwoSided(*document)) {
      long long padded = (long long)PaddedSlotsPerCopy();
      long long s = (long long)slot - 1;
      // Slot 0 is the blank position before the first side: it counts as the first page.
      ullCurrentPage = s < 0 ? 0 : (unsigned long long)(s % padded + (long long)SidesPerCopy(*document) * (s / padded));
    } else {
      ullCurrentPage = slot;
    }
    UpdateStatus();
    SetCursor(old);
  }
  EndPaint(m_hwnd, &ps);
}

void CPreviewCanvas::Scroll(int bar, WPARAM wParam) {
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(m_hwnd, bar, &si);
  int page = int(si.nPage);
  // A line is 10 points at the display resolution (13 pixels at 96), but never more than one page.
  int line = std::min(nDisplayResolution * 10 / 72, std::max(page, 1));
  int pos = si.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION: pos = HIWORD(wParam); break;
    // Thumb tracking is ignored, so the content moves only when the thumb is released.
    default: return;  // thumb tracking and the rest
  }
  // The highest position is nMax - page + 1, which keeps the last page of content in full view.
  pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - page + 1));
  int delta = si.nPos - pos;
  if (delta == 0) return;
  SetScrollPos(m_hwnd, bar, pos, TRUE);
  // Moves the existing pixels by the difference and invalidates only the exposed strip;
  // UpdateWindow then paints that strip before the rulers repaint.
  if (bar == SB_HORZ) ScrollWindowEx(m_hwnd, delta, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  else ScrollWindowEx(m_hwnd, 0, delta, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  UpdateWindow(m_hwnd);
  if (hFrame) SendMessageW(hFrame, kRepaintRulers, 0, 0);
}

LRESULT CPreviewCanvas::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      m_hwnd = hwnd;
      HDC dc = GetDC(hwnd);
      if (dc) {
        // A halftone palette is created only for palette displays of 8 bits per pixel or fewer.
        if (GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) <= 8) hPalette = CreateHalftonePalette(dc);
        ReleaseDC(hwnd, dc);
      }
      return 0;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SIZE:
      // A resize re-applies the current zoom mode, so fit modes recompute the resolution for the
      // new size.
      SetZoom(0, 0);
      return 0;
    case WM_HSCROLL:
      Scroll(SB_HORZ, wParam);
      return 0;
    case WM_VSCROLL:
      Scroll(SB_VERT, wParam);
      return 0;
    case WM_ENTERSIZEMOVE:
      ++nSizeMoveDepth;
      fPaintedWhileMoving = false;
      return 0;
    case WM_EXITSIZEMOVE:
      // The depth counts nested size and move loops; the full repaint happens only at the
      // outermost exit, and only if something painted during the move.
      if (nSizeMoveDepth > 0 && --nSizeMoveDepth == 0 && fPaintedWhileMoving) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_QUERYNEWPALETTE:
      // Another window's palette having taken over earlier is the only case in which the palette
      // is realized again in the foreground.
      if (hPalette && fPaletteChanged) {
        HDC dc = GetDC(hwnd);
        SelectPalette(dc, hPalette, FALSE);
        if (RealizePalette(dc)) InvalidateRect(hwnd, nullptr, TRUE);
        ReleaseDC(hwnd, dc);
        fPaletteChanged = false;
        return TRUE;
      }
      return FALSE;
    case WM_PALETTECHANGED:
      // The canvas's own palette changes are ignored; for other windows the palette is realized in
      // the background and existing pixels are remapped with UpdateColors.
      if (hPalette && reinterpret_cast<HWND>(wParam) != hwnd) {
        HDC dc = GetDC(hwnd);
        SelectPalette(dc, hPalette, TRUE);
        RealizePalette(dc);
        UpdateColors(dc);
        ReleaseDC(hwnd, dc);
        fPaletteChanged = true;
      }
      return 0;
    case WM_KEYUP:
      // Key releases go to the frame.
      if (hFrame) return SendMessageW(hFrame, message, wParam, lParam);
      return 0;
    default:
      return CPreviewWindowBase::WindowProc(hwnd, message, wParam, lParam);
  }
}
