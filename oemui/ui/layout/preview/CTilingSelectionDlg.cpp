// CTilingSelectionDlg: the tile selection dialog of the Finishing tab: the poster's tiles as
// owner-drawn buttons made at run time, the selection count, Select All, Remove All, OK and Cancel.
#include "CTilingSelectionDlg.h"

#include <cstring>

#include "CFinishingPage.h"
#include "CProcScope.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "PrivateDevmode.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"

namespace {

// The static_cast treats the context's tab as a CFinishingPage, whose m_TileSelection member holds
// this dialog's state.
CTilingSelectionDlg* TileDialogOf(TabPageContext* context) {
  return &static_cast<CFinishingPage*>(context->tab)->m_TileSelection;
}

// The tile flags sit in the working devmode as consecutive INTs starting at kOffFinishingFlags.
// OnInitDialog reads them, and OK writes all 25 back.
INT* TileWorkingFlags(TabPageContext* context) {
  return reinterpret_cast<INT*>(context->featureModel->m_workingDevmode + PrivateDevmode::kOffFinishingFlags);
}

}  // namespace

CTilingSelectionDlg::CTilingSelectionDlg() = default;

// The handles are kept because every tile draw later sets the text of the count label.
void CTilingSelectionDlg::GetControls(HWND dialog) {
  hwndDialog = dialog;
  hwndSelectAll = GetDlgItem(dialog, IDC_BTN_SELECTALL);
  hwndRemoveAll = GetDlgItem(dialog, IDC_BTN_REMOVEALL);
  hwndTileText = GetDlgItem(dialog, IDC_STA_TILE_TEXT);
  hwndTileCount = GetDlgItem(dialog, IDC_STA_TILE_SELECTED);
  hwndOK = GetDlgItem(dialog, IDOK);
  hwndCancel = GetDlgItem(dialog, IDCANCEL);
}

int CTilingSelectionDlg::CountSelected() const {
  // The side count is clamped to 1..5, so the loop reads at most 25 flags. Example: 0 counts the
  // first tile only, and 7 counts 25.
  int n = nTilesPerSide < 1 ? 1 : nTilesPerSide > 5 ? 5 : nTilesPerSide;
  int count = 0;
  // Only a flag equal to 1 counts as selected.
  for (int i = 0; i < n * n; ++i) count += abTileSelected[i] == 1 ? 1 : 0;
  return count;
}

void CTilingSelectionDlg::CheckChanged(const BYTE* privateDevmode) {
  if (!privateDevmode) return;
  int n = nTilesPerSide < 1 ? 1 : nTilesPerSide > 5 ? 5 : nTilesPerSide;
  for (int i = 0; i < n * n; ++i) {
    INT stored = 0;
    // memcpy reads each stored INT without relying on alignment at the offset. The first mismatch
    // sets bChanged and stops; a full match leaves bChanged as it was.
    std::memcpy(&stored, privateDevmode + PrivateDevmode::kOffFinishingFlags + 4 * i, sizeof(stored));
    if (stored != abTileSelected[i]) {
      bChanged = 1;
      return;
    }
  }
}

void CTilingSelectionDlg::FormatOneNumber(LPCWSTR format, int value, WCHAR* out) {
  // A translation is outside input: only one "%d" is taken as a conversion, so a text with another
  // or a second conversion cannot make the formatting read arguments that are not there.
  WCHAR number[16];
  // A 32-bit int in decimal needs at most 11 characters plus the terminator, which fits in 16.
  wnsprintfW(number, std::size(number), u"%d", value);
  size_t o = 0;
  bool used = false;
  // out must hold 256 characters. put drops characters once 255 are written, which keeps room for
  // the terminator.
  const size_t capacity = 256;
  auto put = [&](WCHAR c) {
    if (o + 1 < capacity) out[o++] = c;
  };
  for (size_t i = 0; format && format[i]; ++i) {
    // A doubled percent sign yields one. Example: "Page %d" with 7 gives "Page 7", while "%d of
    // %d" with 3 gives "3 of %d", because a later %d is copied as text.
    if (format[i] == u'%' && format[i + 1] == u'%') {
      put(u'%');
      ++i;
    } else if (!used && format[i] == u'%' && format[i + 1] == u'd') {
      for (const WCHAR* p = number; *p; ++p) put(*p);
      used = true;
      ++i;
    } else {
      put(format[i]);
    }
  }
  out[o] = 0;
}

int CTilingSelectionDlg::CaptionFontHeight(LPCWSTR format, int n) {
  // Example: n 5 with a 12-character format gives 13 - 5 = 8, and with "Page %d" (7 characters)
  // gives 17 - 5 = 12.
  return format && lstrlenW(format) > 9 && n > 3 ? 13 - n : 17 - n;
}

INT_PTR CALLBACK CTilingSelectionDlg::TilingSelectionDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        // The context arrives in lParam from the dialog's creation and is checked before use;
        // later messages look it up from the dialog handle.
        TabPageContext* context = CTabData::CheckedPageContext(reinterpret_cast<TabPageContext*>(lParam));
        if (!context) return FALSE;
        return TileDialogOf(context)->OnInitDialog(dialog, context);
      }
      case WM_DRAWITEM: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context || !lParam) return FALSE;
        return TileDialogOf(context)->OnDrawItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      }
      case WM_COMMAND: {
        // Only notification code 0, a click, is handled.
        if (HIWORD(wParam) != 0) return FALSE;
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        return TileDialogOf(context)->OnCommand(dialog, context, LOWORD(wParam), reinterpret_cast<HWND>(lParam));
      }
      // Closing the window acts like Cancel and leaves the working flags untouched.
      case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
      default: return FALSE;
    }
  });
}

BOOL CTilingSelectionDlg::OnInitDialog(HWND dialog, TabPageContext* context) {
  auto* page = static_cast<CFinishingPage*>(context->tab);
  auto* sheet = static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams);
  m_sheetParams = sheet;
  nTilesPerSide = CFeatureModel::GetPosterTiles(page->m_nPosterOption);
  const int n = nTilesPerSide;
  GetControls(dialog);
  SetWindowTextById(3325, dialog, u"Tiling Selection");
  SetWindowTextById(3326, hwndTileText, u"Click to select or remove tiles:");
  SetWindowTextById(3327, hwndSelectAll, u"&Select All");
  SetWindowTextById(3328, hwndRemoveAll, u"&Remove All");
  SetWindowTextById(849, hwndOK, u"OK");
  SetWindowTextById(850, hwndCancel, u"Cancel");
  for (int i = 0; i < n * n; ++i) anTileControl[i] = IDC_TILE_BASE + i;

  RECT first{}, topRight{}, last{};
  GetWindowRect(GetDlgItem(dialog, IDC_TILE1), &first);
  GetWindowRect(GetDlgItem(dialog, IDC_TILE5), &topRight);
  GetWindowRect(GetDlgItem(dialog, IDC_TILE25), &last);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&first), 2);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&topRight), 2);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&last), 2);
  // The grid spans from the first tile's left to the fifth tile's right, and from the top row's
  // top to the last tile's bottom, split into n parts. Example: a 250-pixel span with n 3 gives
  // tiles 83 wide.
  const int width = (topRight.right - first.left) / n;
  const int height = (last.bottom - topRight.top) / n;
  HINSTANCE module = static_cast<HINSTANCE>(sheet->hModule);
  int x = first.left, y = first.top, attempted = 0;
  for (int row = 0; row < n; ++row) {
    for (int column = 0; column < n; ++column) {
      HWND tile = CreateWindowExW(0, u"BUTTON", u"Page", WS_CHILD | BS_OWNERDRAW, x, y, width, height, dialog,
                                  nullptr, module, nullptr);
      if (tile) {
        // The ID comes from the attempt count, so tile i keeps ID IDC_TILE_BASE + i even after a
        // failed creation, while x advances only for a created tile.
        SetWindowLongPtrW(tile, GWLP_ID, IDC_TILE_BASE + attempted);
        ShowWindow(tile, SW_SHOW);
        EnableWindow(tile, TRUE);
        x += width;
      }
      ++attempted;
    }
    x = first.left;
    y += height;
  }
  // The context is stored on the dialog so that later draw and command messages can find it.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  const INT* stored = TileWorkingFlags(context);
  // Only n*n flags are loaded; the rest keep earlier values, and OK still writes all 25.
  for (int i = 0; i < n * n; ++i) abTileSelected[i] = stored[i];
  // Returning FALSE tells the dialog manager that focus was not set here.
  return FALSE;
}

BOOL CTilingSelectionDlg::OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* draw) {
  const int index = static_cast<int>(draw->CtlID) - IDC_TILE_BASE;
  // Only the 25 possible tile IDs are drawn; any other owner-drawn item returns FALSE.
  if (index < 0 || index >= 25) return FALSE;
  const int n = nTilesPerSide;
  WCHAR format[256];
  // A missing or empty translation falls back to the built-in caption.
  if (!LoadStringById(3981, format) || !format[0]) lstrcpynW(format, u"Page %d", 256);
  const int size = CaptionFontHeight(format, n);
  LOGFONTW font{};
  font.lfHeight = -size;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_TT_PRECIS;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = 500;
  // If the call fails, the face name stays empty.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0)) {
    lstrcpynW(font.lfFaceName, metrics.lfMenuFont.lfFaceName, LF_FACESIZE);
  }
  HDC dc = draw->hDC;
  const RECT& r = draw->rcItem;
  const bool selected = abTileSelected[index] == 1;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // Selected tiles get a black outline; unselected tiles use the DC pen, set to grey on the next
  // line.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(selected ? BLACK_PEN : DC_PEN));
  if (!selected) SetDCPenColor(dc, RGB(150, 150, 150));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  if (selected) {
    // Example: n 3 gives an inset of 3 pixels, and n 5 gives 2.
    const int inset = 10 / n;
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
  }
  const int width = r.right - r.left, height = r.bottom - r.top;
  HPEN dotted = nullptr;
  if (draw->itemState & ODS_FOCUS) {
    dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    SelectObject(dc, dotted);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The focus box sits one twenty-fifth of the tile's width and height inside each edge.
    Rectangle(dc, r.left + width / 25, r.top + height / 25, r.right - width / 25, r.bottom - height / 25);
  }
  // The old pen and brush are restored before the dotted pen is deleted, so that pen is no longer
  // selected when it is freed.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  HFONT captionFont = CreateFontIndirectW(&font);
  HGDIOBJ oldFont = SelectObject(dc, captionFont);
  SetBkMode(dc, TRANSPARENT);
  WCHAR caption[256];
  FormatOneNumber(format, index + 1, caption);
  RECT clip = r;
  // The caption starts 23 pixels left of centre and half the font height above it; ETO_CLIPPED
  // keeps it inside the tile.
  ExtTextOutW(dc, r.left + width / 2 - 23, r.top + height / 2 - size / 2, ETO_CLIPPED, &clip, caption,
              static_cast<UINT>(lstrlenW(caption)), nullptr);
  WCHAR countFormat[256], count[256];
  if (!LoadStringById(3980, countFormat) || !countFormat[0]) {
    lstrcpynW(countFormat, u"Number of tiles selected: %d", 256);
  }
  // The count label is refreshed on every tile draw, so a click or Select All updates it once the
  // tiles repaint.
  FormatOneNumber(countFormat, CountSelected(), count);
  SetWindowTextW(hwndTileCount, count);
  SelectObject(dc, oldFont);
  if (dotted) DeleteObject(dotted);
  DeleteObject(captionFont);
  (void)dialog;
  return FALSE;
}

INT_PTR CTilingSelectionDlg::OnCommand(HWND dialog, TabPageContext* context, int id, HWND control) {
  switch (id) {
    case IDC_BTN_SELECTALL:
    case IDC_BTN_REMOVEALL:
      // All 25 flags are set, not only the n*n shown, and then each shown tile is invalidated so
      // that it redraws.
      for (INT& flag : abTileSelected) flag = id == IDC_BTN_SELECTALL ? 1 : 0;
      InvalidateRect(dialog, nullptr, FALSE);
      for (int i = 0; i < nTilesPerSide * nTilesPerSide; ++i) {
        if (HWND tile = GetDlgItem(dialog, IDC_TILE_BASE + i)) InvalidateRect(tile, nullptr, FALSE);
      }
      return TRUE;
    case IDOK: {
      // The devmode the sheet was given is compared before the working copy is overwritten.
      CheckChanged(static_cast<const BYTE*>(static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams)->pOEMDM));
      // The whole 25-flag array is written, including flags beyond n*n.
      std::memcpy(TileWorkingFlags(context), abTileSelected, sizeof(abTileSelected));
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    // Cancel leaves the working flags as they were.
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    default: break;
  }
  const int index = id - IDC_TILE_BASE;
  // The control handle check skips commands that no control sent. A tile click toggles its flag
  // and redraws only that tile.
  if (control && index >= 0 && index < nTilesPerSide * nTilesPerSide) {
    abTileSelected[index] = abTileSelected[index] == 0 ? 1 : 0;
    InvalidateRect(control, nullptr, FALSE);
    return TRUE;
  }
  return FALSE;
}
