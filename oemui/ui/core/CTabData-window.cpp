// CTabData: the window and drawing helpers of the pages: texts by id, pictures with transparency,
// control geometry, the "Printed on:" line, the drop-down width, the tree insert helper, context help
// and the parts every tab dialog procedure shares: the checks on entry, the preview's cursor and the
// end of Apply.
#include <cmath>
#include <cstdio>

#include "CTabData.h"
#include "CUIPlugin.h"
#include "DevmodeFields.h"
#include "PrivateDevmode.h"
#include "platform/Drawing.h"
#include "platform/Shell.h"

using namespace PrivateDevmode;

namespace {

// The window procedure the hand-cursor subclass replaced (all such controls are static texts).
WNDPROC g_previewDimensionsProc = nullptr;

// The last items the tree helper inserted (process-wide, as the helper-XML engine uses it).
HTREEITEM g_lastItem = nullptr;
// The most recent level-1 item, the parent of later level-2 inserts. It is reset to null when a
// level-1 insert fails.
HTREEITEM g_lastLevel1 = nullptr;
// The most recent level-2 item, the parent of every insert whose level is neither 1 nor 2.
HTREEITEM g_lastLevel2 = nullptr;

// The paper the sheet prints on: the fit-to paper when fitting is on, else the devmode's.
WORD PrintedPaper(const DEVMODEW* dm, const BYTE* pdm) {
  // Both fields are read at fixed offsets of the private devmode. Only the value 1 selects the fit
  // paper; any other value uses dmPaperSize.
  return Field<DWORD>(pdm, kOffFitToOther) == 1 ? static_cast<WORD>(Field<DWORD>(pdm, kOffFitPaper))
                                                : static_cast<WORD>(dm->dmPaperSize);
}

// Halves go down: ceil(v) - v >= 0.5 gives floor(v).
int RoundHalfDown(float v) {
  // Worked: 12.5 gives ceil 13, 13 - 12.5 = 0.5, so 12. 12.6 gives 0.4, so 13. 12.0 gives 0, so
  // 12. -1.5 gives ceil -1, difference 0.5, so -2.
  float up = std::ceil(v);
  return up - v >= 0.5f ? static_cast<int>(std::floor(v)) : static_cast<int>(up);
}

}  // namespace

// A string that loads wins. Otherwise the fallback is used, cut to 255 units, and a null fallback
// leaves the window text empty.
BOOL CTabData::SetWindowTextById(DWORD id, HWND window, LPCWSTR fallback) {
  WCHAR text[256] = {};
  if (!LoadStringById(id, text)) lstrcpynW(text, fallback ? fallback : u"", 256);
  return SetWindowTextW(window, text);
}

// Draws an image through its mask over the dialog's current pixels at the control's place. Where
// the mask is black the image shows; where it is white the background stays.
void CTabData::DrawMaskedBitmap(HWND dialog, HDC dc, UINT imageId, UINT maskId, int controlId, HINSTANCE module) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control || !dc) return;
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // Both bitmaps are loaded on every call and deleted at the end; nothing is cached between
  // paints.
  HBITMAP image = LoadBitmapW(module, MAKEINTRESOURCEW(imageId));
  HBITMAP mask = LoadBitmapW(module, MAKEINTRESOURCEW(maskId));
  HDC imageDc = CreateCompatibleDC(dc), maskDc = CreateCompatibleDC(dc), workDc = CreateCompatibleDC(dc);
  // The work bitmap is sized to the rectangle's right and bottom, so it spans from the dialog's
  // origin to the control's far corner. The same dialog coordinates can then be used in `dc` and
  // in `workDc`.
  HBITMAP work = CreateCompatibleBitmap(dc, r.right, r.bottom);
  if (image && mask && imageDc && maskDc && workDc && work) {
    HGDIOBJ oldImage = SelectObject(imageDc, image), oldMask = SelectObject(maskDc, mask),
            oldWork = SelectObject(workDc, work);
    // The extents are the rectangle's right and bottom: what shows runs from the control's
    // top-left corner to the work bitmap's edge.
    BitBlt(workDc, r.left, r.top, r.right, r.bottom, dc, r.left, r.top, SRCCOPY);
    // XOR, AND, XOR: a white mask pixel keeps bg ^ img ^ img = bg, while a black one gives 0 ^ img
    // = img.
    BitBlt(workDc, r.left, r.top, r.right, r.bottom, imageDc, 0, 0, SRCINVERT);
    BitBlt(workDc, r.left, r.top, r.right, r.bottom, maskDc, 0, 0, SRCAND);
    BitBlt(workDc, r.left, r.top, r.right, r.bottom, imageDc, 0, 0, SRCINVERT);
    BitBlt(dc, r.left, r.top, r.right, r.bottom, workDc, r.left, r.top, SRCCOPY);
    SelectObject(imageDc, oldImage);
    SelectObject(maskDc, oldMask);
    SelectObject(workDc, oldWork);
  }
  // Each handle is checked before deletion, so clean-up also runs after a partial creation
  // failure. The bitmaps are deselected before their DCs and bitmaps are destroyed.
  if (work) DeleteObject(work);
  for (HDC d : {imageDc, maskDc, workDc}) {
    if (d) DeleteDC(d);
  }
  if (mask) DeleteObject(mask);
  if (image) DeleteObject(image);
}

// Paints through BeginPaint and EndPaint of the control itself, so it belongs in that control's
// WM_PAINT handling. The bitmap is copied from the same coordinates it is drawn to.
void CTabData::PaintControlBitmap(HWND dialog, BOOL mirrored, UINT bitmapId, int controlId, HINSTANCE module) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control) return;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control, &ps);
  RECT r;
  GetWindowRect(control, &r);
  // After conversion the corners are relative to the control's client area. With left and top at
  // 0, r.right and r.bottom act as width and height for BitBlt.
  ScreenToClient(control, reinterpret_cast<POINT*>(&r.left));
  ScreenToClient(control, reinterpret_cast<POINT*>(&r.right));
  if (mirrored) std::swap(r.left, r.right);
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(bitmapId));
  HDC memory = dc ? CreateCompatibleDC(dc) : nullptr;
  if (bitmap && memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, r.left, r.top, r.right, r.bottom, memory, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
  }
  EndPaint(control, &ps);
  if (memory) DeleteDC(memory);
  if (bitmap) DeleteObject(bitmap);
}

// Returns a monochrome mask the size of `bitmap`, which the caller then owns and deletes. It is
// null when the bitmap is null or unreadable, or when any GDI object cannot be created.
HBITMAP CTabData::MakeBitmapMask(HDC dc, HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info)) return nullptr;
  HBITMAP mask = CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr);
  HDC imageDc = CreateCompatibleDC(dc), maskDc = CreateCompatibleDC(dc);
  if (mask && imageDc && maskDc) {
    HGDIOBJ oldImage = SelectObject(imageDc, bitmap), oldMask = SelectObject(maskDc, mask);
    // Pixels of the top-left pixel's colour become white (transparent), all others black.
    SetBkColor(imageDc, GetPixel(imageDc, 0, 0));
    BitBlt(maskDc, 0, 0, info.bmWidth, info.bmHeight, imageDc, 0, 0, SRCCOPY);
    SelectObject(imageDc, oldImage);
    SelectObject(maskDc, oldMask);
  } else if (mask) {
    DeleteObject(mask);
    mask = nullptr;
  }
  if (imageDc) DeleteDC(imageDc);
  if (maskDc) DeleteDC(maskDc);
  return mask;
}

// Draws `bitmap` at (x, y), with every pixel of its top-left pixel's colour left transparent.
// Nothing is drawn when no mask can be made.
void CTabData::DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  HBITMAP mask = MakeBitmapMask(dc, bitmap);
  if (!mask) return;
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  // The work bitmap takes the planes and bit depth of `dc`, so the copied background keeps its
  // colours.
  HBITMAP work = CreateBitmap(info.bmWidth, info.bmHeight, static_cast<UINT>(GetDeviceCaps(dc, PLANES)),
                              static_cast<UINT>(GetDeviceCaps(dc, BITSPIXEL)), nullptr);
  HDC imageDc = CreateCompatibleDC(dc), maskDc = CreateCompatibleDC(dc), workDc = CreateCompatibleDC(dc);
  if (work && imageDc && maskDc && workDc) {
    HGDIOBJ oldImage = SelectObject(imageDc, bitmap), oldMask = SelectObject(maskDc, mask),
            oldWork = SelectObject(workDc, work);
    BitBlt(workDc, 0, 0, info.bmWidth, info.bmHeight, dc, x, y, SRCCOPY);
    // When the monochrome mask is blitted into the colour work bitmap, its 1 bits take workDc's
    // background colour and its 0 bits the text colour. White makes the transparent bits all ones
    // for the AND, while the 0 bits become the text colour and keep the image.
    SetBkColor(workDc, RGB(255, 255, 255));
    BitBlt(workDc, 0, 0, info.bmWidth, info.bmHeight, imageDc, 0, 0, SRCINVERT);
    BitBlt(workDc, 0, 0, info.bmWidth, info.bmHeight, maskDc, 0, 0, SRCAND);
    BitBlt(workDc, 0, 0, info.bmWidth, info.bmHeight, imageDc, 0, 0, SRCINVERT);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, workDc, 0, 0, SRCCOPY);
    SelectObject(imageDc, oldImage);
    SelectObject(maskDc, oldMask);
    SelectObject(workDc, oldWork);
  }
  for (HDC d : {imageDc, maskDc, workDc}) {
    if (d) DeleteDC(d);
  }
  if (work) DeleteObject(work);
  // The mask came from MakeBitmapMask, which hands ownership to the caller, so it is deleted here
  // on every path past the early return.
  DeleteObject(mask);
}

// Draws the bitmap at the control's client origin with its top-left colour transparent. It uses a
// DC from GetDC rather than a paint cycle.
void CTabData::DrawControlBitmap(HWND dialog, HINSTANCE module, UINT bitmapId, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control) return;
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(bitmapId));
  HDC dc = GetDC(control);
  if (bitmap && dc) DrawTransparentBitmap(dc, bitmap, 0, 0);
  if (dc) ReleaseDC(control, dc);
  if (bitmap) DeleteObject(bitmap);
}

// Subclass procedure shared by every hooked control. Moves and clicks show the hand cursor and
// invalidate the control without erasing. Every message then goes to the saved procedure, or to
// DefWindowProcW when none was saved.
LRESULT CALLBACK CTabData::PreviewDimensionsWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    InvalidateRect(window, nullptr, FALSE);
  }
  return g_previewDimensionsProc ? CallWindowProcW(g_previewDimensionsProc, window, msg, wParam, lParam)
                                 : DefWindowProcW(window, msg, wParam, lParam);
}

// Subclasses control 889 of m_pageWindow. When the control is already hooked, SetWindowLongPtrW
// returns this procedure, and it is not stored. Storing it would make PreviewDimensionsWndProc
// forward to itself without end.
void CTabData::HookPreviewDimensionsControl() {
  HWND control = GetDlgItem(m_pageWindow, 889);
  if (!control) return;
  auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CTabData::PreviewDimensionsWndProc)));
  if (previous != &CTabData::PreviewDimensionsWndProc) g_previewDimensionsProc = previous;
}

// Sets "<label> <w> × <h> <unit>" on `window` and returns SetWindowTextW's result. It returns 0
// when the devmode or sheet parameters are missing, the printed paper is not in `settings`, or a
// number cannot be formatted.
int CTabData::ShowPrintedOnText(const BYTE* pdm, const SheetSettings* settings, HWND window) {
  auto* params = static_cast<const OEMUIPSPARAM*>(m_sheetParams);
  if (!pdm || !params || !params->pPublicDM) return 0;
  LONG w = 0, h = 0;
  WORD paper = PrintedPaper(params->pPublicDM, pdm);
  bool present = false;
  for (DWORD i = 0; settings && settings->papers && settings->paperSizes && i < settings->paperCount; ++i) {
    if (settings->papers[i] == paper) {
      // paperSizes holds a width,height pair for each paper, so paper i uses entries 2i and 2i +
      // 1.
      w = settings->paperSizes[2 * i], h = settings->paperSizes[2 * i + 1], present = true;
      break;
    }
  }
  if (!present) return 0;
  // Sizes are divided by 10 for millimetres and by 254 for inches. Worked: 2100 × 2970 at 100%
  // gives 210 × 297 mm, and at 50% gives 105 × 148.5, rounded by RoundHalfDown to 148. 2159 × 2794
  // gives 8.5 × 11 inches.
  bool metric = Field<DWORD>(pdm, kOffA4Region) != 0;
  WCHAR unit[256] = {};
  if (!LoadStringById(metric ? 3334 : 3333, unit)) lstrcpynW(unit, metric ? u"mm" : u"inches", 256);
  float scale = static_cast<float>(Field<DWORD>(pdm, kOffScalePercent));
  bool rotated = Field<DWORD>(pdm, kOffRotate90) != 0;
  bool landscapeGl = Field<short>(pdm, kOffOrientation) == 2 && Field<DWORD>(pdm, kOffPdl) == PDL_QXGL2;
  // Height comes first when exactly one of rotate-90 and landscape-GL holds; when both hold, they
  // cancel and width comes first.
  bool heightFirst = rotated != landscapeGl;
  WCHAR dimensions[256] = {};
  if (metric) {
    int mw = RoundHalfDown(static_cast<float>(w) / 10.0f * scale / 100.0f);
    int mh = RoundHalfDown(static_cast<float>(h) / 10.0f * scale / 100.0f);
    wnsprintfW(dimensions, std::size(dimensions), u"%d \u00D7 %d", heightFirst ? mh : mw, heightFirst ? mw : mh);
  } else {
    WCHAR* tw = nullptr;
    WCHAR* th = nullptr;
    // On failure both buffers are freed; one that was never allocated is null, which LocalFree
    // accepts.
    if (!FormatLocaleNumber(static_cast<float>(w) / 254.0f * scale / 100.0f, &tw) ||
        !FormatLocaleNumber(static_cast<float>(h) / 254.0f * scale / 100.0f, &th)) {
      LocalFree(tw);
      LocalFree(th);
      return 0;
    }
    wnsprintfW(dimensions, std::size(dimensions), u"%s \u00D7 %s", heightFirst ? th : tw, heightFirst ? tw : th);
    LocalFree(tw);
    LocalFree(th);
  }
  WCHAR label[256] = {};
  if (!LoadStringById(4977, label)) lstrcpynW(label, u"Printed on:", 256);
  std::u16string text = std::u16string(label) + u" " + dimensions + u" " + unit;
  // The joined text is cut to 255 units, so the window never receives more than that.
  if (text.size() > 255) text.resize(255);
  return SetWindowTextW(window, text.c_str());
}

// Sets the drop-down list's width to the widest item, measured in the combo's font, plus a
// vertical scroll bar and two edges. This lets long items show in full. The list does not become
// narrower than the combo itself.
void CTabData::FitComboDropWidth(HWND combo) {
  if (!combo) return;
  HDC dc = GetDC(combo);
  if (!dc) return;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0));
  // The combo's font is selected so the measurement matches what the list draws. Without a font,
  // the DC's default font is measured.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  LONG widest = 0;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
    // Items whose length query fails (CB_ERR) are skipped and do not affect the width.
    if (length < 0) continue;
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    SIZE extent{};
    if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(length), &extent) && extent.cx > widest) {
      widest = extent.cx;
    }
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(combo, dc);
  SendMessageW(combo, CB_SETDROPPEDWIDTH,
               WPARAM(widest + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE)), 0);
}

// Returns the control's rectangle in dialog client coordinates. The width and height outputs are
// optional, and a null control or rect leaves everything untouched.
void CTabData::GetControlRect(HWND dialog, HWND control, RECT* rect, int* width, int* height) {
  if (!control || !rect) return;
  GetWindowRect(control, rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(rect), 2);
  if (width) *width = rect->right - rect->left;
  if (height) *height = rect->bottom - rect->top;
}

// Keeps the control's left edge. `top` is truncated toward zero (12.9 becomes 12), and the given
// width and height are applied without changing the z-order.
void CTabData::MoveControl(HWND control, const RECT* rect, int width, int height, double top) {
  if (!control || !rect) return;
  SetWindowPos(control, nullptr, rect->left, static_cast<int>(top), width, height, SWP_NOZORDER | SWP_NOCOPYBITS);
}

// Level 1 goes under the root, level 2 under the last level-1 item, and any other level (including
// 0) under the last level-2 item. Each new item follows the last item inserted at any level, and
// keeps its level in lParam.
HTREEITEM CTabData::InsertTreeItem(HWND tree, LPCWSTR text, int level) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = level == 1 ? TVI_ROOT : level == 2 ? g_lastLevel1 : g_lastLevel2;
  insert.hInsertAfter = g_lastItem ? g_lastItem : TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_SELECTEDIMAGE;
  insert.item.pszText = const_cast<LPWSTR>(text);
  insert.item.cchTextMax = text ? lstrlenW(text) : 0;
  insert.item.lParam = level;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  // These are updated even when the insert fails. A null parent then sends later children to the
  // root, since a null hParent means the root.
  g_lastItem = item;
  if (level == 1) g_lastLevel1 = item;
  if (level == 2) g_lastLevel2 = item;
  // After a child is added, TVM_SETITEMW runs on its parent with the zeroed image fields. This
  // sets the parent's image and selected image to index 0.
  if (level > 1 && item) {
    TVITEMW parent{};
    parent.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    parent.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
    if (parent.hItem) SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&parent));
  }
  return item;
}

// WM_HELP opens the popup for the control named in HELPINFO. Any other message is handled as
// WM_CONTEXTMENU, where wParam is the clicked window and lParam the screen position. Returns TRUE
// only when help was shown.
BOOL CTabData::ShowPageHelp(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, LPCWSTR helpFile, DWORD* table,
                            ContextHelpTarget target) {
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (!info) return FALSE;
    HtmlHelpW(static_cast<HWND>(info->hItemHandle), helpFile, HH_TP_HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(table));
    return TRUE;
  }
  auto window = reinterpret_cast<HWND>(wParam);
  if (window == page) {
    // The position is read as signed shorts, so negative screen coordinates on monitors left of or
    // above the primary stay negative.
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(page, &pt);
    window = ChildWindowFromPoint(page, pt);
  }
  // kHelpAnyWindow accepts any window, including the page itself. kHelpAnyChild accepts any child,
  // even a hidden one. Every other target needs a visible child.
  bool shown = window && (target == kHelpAnyWindow ||
                          (window != page && (target == kHelpAnyChild || IsWindowVisible(window))));
  if (!shown) return FALSE;
  HtmlHelpW(window, helpFile, HH_TP_HELP_CONTEXTMENU, reinterpret_cast<DWORD_PTR>(table));
  return TRUE;
}

// A context, its tab and its feature model are always required; the sheet parameters, OEM devmode
// and rules are checked only when their bits are in `needs`. On failure, the last error is
// ERROR_INVALID_DATA and the result is null.
TabPageContext* CTabData::CheckedPageContext(TabPageContext* context, unsigned needs) {
  auto* sheet = context && context->tab ? static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams) : nullptr;
  if (!context || !context->tab || !context->featureModel ||
      ((needs & kNeedSheet) && !sheet) ||
      ((needs & kNeedDevmode & ~kNeedSheet) && !sheet->pOEMDM) ||
      ((needs & kNeedRules) && !context->rules)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return context;
}

// For messages after WM_INITDIALOG, the context is read back from the dialog's DWLP_USER slot.
TabPageContext* CTabData::PageContextOf(HWND dialog, unsigned needs) {
  return CheckedPageContext(reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER)), needs);
}

// In WM_INITDIALOG, lParam is the PROPSHEETPAGEW, whose own lParam carries the context.
TabPageContext* CTabData::InitPageContextOf(LPARAM lParam, unsigned needs) {
  auto* sheetPage = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
  return CheckedPageContext(sheetPage ? reinterpret_cast<TabPageContext*>(sheetPage->lParam) : nullptr, needs);
}

// Reports CPSUI_OK for page `index` through the sheet's callback. An index outside 0..9 passes a
// null page. It returns 0 when there is no user block or no callback. The context's tab and sheet
// parameters must be non-null, as they are dereferenced unchecked.
LONG_PTR CTabData::SetSheetPageResult(TabPageContext* context, int index) {
  auto* block = static_cast<SheetPageBlock*>(static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams)->pOEMUserData);
  HANDLE page = block && index >= 0 && index < 10 ? block->pages[index] : nullptr;
  return block && block->pfnComPropSheet
             ? block->pfnComPropSheet(block->hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(page), CPSUI_OK)
             : 0;
}

// Only the page at the model's page position commits the pages to the devmode before reporting,
// and exports the configuration after. PSNRET_NOERROR is always set. The return is 0 when the
// callback's result is positive, else 2.
INT_PTR CTabData::FinishPageApply(HWND dialog, TabPageContext* context, int index) {
  CFeatureModel* model = context->featureModel;
  if (index == model->m_pagePosition && context->plugin) context->plugin->CommitPagesToDevmode();
  // The sheet-wide mark of an applied quick set ends with Apply.
  if (context->plugin) context->plugin->QuickSets().m_settingsChanged = 0;
  LONG_PTR result = SetSheetPageResult(context, index);
  if (index == model->m_pagePosition && context->plugin) context->plugin->ExportDriverConfiguration(u"Printing/");
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
  return result > 0 ? 0 : 2;
}

// Shows the hand cursor while the pointer is inside either preview control and the arrow
// otherwise. Both rectangles and the cursor are in screen coordinates. DWLP_MSGRESULT TRUE marks
// WM_SETCURSOR as handled, so the dialog does not reset the cursor.
BOOL CTabData::SetPreviewCursor(HWND dialog, int landId, int portId, bool visibleOnly) {
  POINT cursor{};
  GetCursorPos(&cursor);
  bool overPreview = false;
  for (int id : {landId, portId}) {
    RECT r{};
    HWND control = GetDlgItem(dialog, id);
    if (control && (!visibleOnly || IsWindowVisible(control)) && GetWindowRect(control, &r) && PtInRect(&r, cursor)) {
      overPreview = true;
    }
  }
  SetCursor(LoadCursorW(nullptr, overPreview ? IDC_HAND : IDC_ARROW));
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
  return TRUE;
}
