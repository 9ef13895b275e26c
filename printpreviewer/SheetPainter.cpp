// The sheet layout and painting of the preview.
#include "SheetPainter.h"

#include <algorithm>
#include <cmath>

#include "SheetSaving.h"
#include "platform/Drawing.h"

namespace {

using u64 = unsigned long long;

// A copy count of zero counts as one copy.
u64 Copies(const CPreviewDocument& d) { return d.dwCopies ? d.dwCopies : 1; }

// Converts 1/600 inch to device pixels at `resolution` dots per inch, truncating: 5100 at 96 dpi
// gives 816.
int Px(long long value, int resolution) { return int(value * resolution / 600); }

// Draws one binding ring from (a, b) to (c, d) with dots of size e; `edge` is the sheet's edge
// coordinate across which a half ring ends.
void DrawRing(HDC dc, int a, int b, int c, int d, int e, DWORD type, bool horizontal, int edge) {
  // Dots are at least 2 units wide. Types 17 and 19 drop the first dot and types 18 and 20 drop
  // the second, and that end of the wire curves out to the sheet edge instead.
  e = std::max(e, 2);
  bool missingFirst = type == 17 || type == 19, missingSecond = type == 18 || type == 20;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  auto dot = [&](int x, int y) { Ellipse(dc, x - e / 2, y - e / 2, x - e / 2 + e + 1, y - e / 2 + e + 1); };
  if (!missingFirst) dot(a, b);
  if (!missingSecond) dot(c, d);
  // For small dots the wire width e / 4 is 0, which GDI draws one pixel wide.
  HPEN wire = CreatePen(PS_SOLID, e / 4, RGB(0, 0, 0));
  SelectObject(dc, wire);
  // The bulge m is a quarter of the distance between the ends. The inner control points sit at the
  // thirds of the span, pushed m to either side, which gives an S-shaped wire.
  int l = std::abs(c - a) + std::abs(d - b), m = l / 4;
  POINT p[4];
  if (horizontal) {
    p[0] = {a, b};
    p[1] = {(c + 2 * a) / 3, b - m};
    p[2] = {(a + 2 * c) / 3, b + m};
    p[3] = {c, d};
    if (missingFirst) p[0] = {edge, b - m}, p[1] = {a, b}, p[2] = {a + l / 2, b + m};
    if (missingSecond) p[1] = {c - l / 2, d + m}, p[2] = {c, d}, p[3] = {edge, d - m};
  } else {
    p[0] = {a, b};
    p[1] = {a - (d - b) / 4, (d + 2 * b) / 3};
    p[2] = {a + (d - b) / 4, (b + 2 * d) / 3};
    p[3] = {c, d};
    if (missingFirst) p[0] = {a - m, edge}, p[1] = {a, b}, p[2] = {a + m, b + l / 2};
    if (missingSecond) p[1] = {c + m, d - l / 2}, p[2] = {c, d}, p[3] = {c - m, edge};
  }
  PolyBezier(dc, p, 4);
  // The old pen is restored first, so the wire pen is no longer selected when it is deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(wire);
}

// Sides 1 and 2 put 27 rings down the left or right gap, and sides 3 and 4 put them across the top
// or bottom gap. Ring i sits at i/28 of the edge counted from the far end: with top 0 and bottom
// 280, ring 1 is at y 270. Types above 16 use the same side.
void DrawRings(HDC dc, const RECT& sheet, const SheetPaintContext& context, DWORD type) {
  int w = sheet.right - sheet.left, h = sheet.bottom - sheet.top;
  DWORD side = type > 16 ? type - 16 : type;
  for (int i = 1; i <= 27; ++i) {
    if (side == 1 || side == 2) {
      int y = (i * sheet.top + (28 - i) * sheet.bottom) / 28;
      int x = side == 1 ? sheet.left - context.nGapX : sheet.right;
      int edge = side == 1 ? sheet.left : sheet.right;
      DrawRing(dc, x - w / 30, y, x + context.nGapX + w / 30, y, w / 90, type, true, edge);
    } else {
      int x = (i * sheet.left + (28 - i) * sheet.right) / 28;
      int y = side == 3 ? sheet.top - context.nGapY : sheet.bottom;
      int edge = side == 3 ? sheet.top : sheet.bottom;
      DrawRing(dc, x, y - h / 30, x, y + context.nGapY + h / 30, h / 90, type, false, edge);
    }
  }
}

void DrawOutline(HDC dc, const RECT& sheet) {
  Rectangle(dc, sheet.left, sheet.top, sheet.right, sheet.bottom);
  int w = sheet.right - sheet.left;
  // Shadow thickness follows the sheet width: a sheet 300 pixels wide gets two offset lines along
  // its right and bottom edges.
  int lines = w > 400 ? 3 : w > 200 ? 2 : 1;
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(85, 85, 85));
  HGDIOBJ old = SelectObject(dc, grey);
  for (int o = 0; o < lines; ++o) {
    MoveToEx(dc, sheet.right + o, sheet.top + 1 + o, nullptr);
    LineTo(dc, sheet.right + o, sheet.bottom + o);
    LineTo(dc, sheet.left + o, sheet.bottom + o);
  }
  SelectObject(dc, old);
  DeleteObject(grey);
}

// One painting pass over the document. k counts sides placed, including slots skipped between
// two-sided copies, and it picks the slot and the binding parity. q counts sides painted and gives
// the file number and the side passed to DrawPage.
class SheetPass {
 public:
  SheetPass(CPreviewDocument& document, SheetPaintContext& context) : d(document), c(context) {}

  DWORD Run();

 private:
  bool TwoSided() const { return IsBookTwoSided(d) || IsTabletTwoSided(d); }
  // At the first side of each two-sided copy, k moves to the next odd value after at least one
  // skipped slot. After sides 1 to 3, k goes from 4 to 5; after sides 1 and 2, k goes from 3 to 5.
  void CopyStart(u64 s) {
    if (s != 0 || !TwoSided()) return;
    if (k % 2 == 1) ++k;
    ++k;
    if (d.dwLayoutFlagD) ++q;
  }
  // Duplex 1 gets no rings. The first side, or the last side when k is even, adds 16 so that one
  // end of each ring is missing. Book two-sided binds left on odd k and right on even k; any other
  // duplex binds top or bottom.
  DWORD Binding(u64 s, u64 n) const {
    if (d.dwDuplex == 1) return 0;
    DWORD type = (s == 0 || (s == n - 1 && k % 2 == 0)) ? 16 : 0;
    bool odd = k % 2 == 1;
    return type + (IsBookTwoSided(d) ? (odd ? 1 : 2) : (odd ? 3 : 4));
  }
  DWORD FileNumber(u64 slot, u64 sheetCount);
  // Paints one sheet; false when its save was cancelled.
  bool PaintOne(u64 slot, u64 sheetCount, const long long* index, int count, DWORD binding);

  CPreviewDocument& d;
  SheetPaintContext& c;
  u64 k = 0, q = 0;
  DWORD result = 0;
};

// Flag D numbers files by q. Flag C, unless the document is landscape, counts outward from the
// middle: with both counters at 2, q 0 to 3 give 2, 3, 1, 4. Each call moves the counters, so the
// order of calls sets the numbers. Otherwise forward numbering gives slot + 1, and reverse
// numbering counts down: 2 copies, three sheets and slot 0 give 6. Layout 2 instead adds (copies -
// 1) × sheetCount to slot + 1.
DWORD SheetPass::FileNumber(u64 slot, u64 sheetCount) {
  if (d.dwLayoutFlagD) return DWORD(q);
  if (d.dwLayoutFlagC) {
    if (IsLandscape(d)) return DWORD(q + 1);
    if (q == 0) return d.dwLowCounter;
    if ((q + 1) % 2 == 0) return ++d.dwHighCounter;
    return --d.dwLowCounter;
  }
  if (d.dwLayout == 2) return DWORD((Copies(d) - 1) * sheetCount + slot + 1);
  if (d.dwForwardNumbering == 1) return DWORD(slot + 1);
  return DWORD(Copies(d) * sheetCount - slot);
}

// The first valid page index decides the sheet's layout. With no valid page, the sheet is skipped
// and painting goes on.
bool SheetPass::PaintOne(u64 slot, u64 sheetCount, const long long* index, int count, DWORD binding) {
  const CPreviewPage* first = nullptr;
  for (int j = 0; j < count && !first; ++j)
    if (index[j] >= 0 && u64(index[j]) < d.pages.size()) first = d.pages[size_t(index[j])];
  if (!first) return true;
  SheetLayout& L = c.layout;
  L = LayOutSheet(d, first->nWidth, first->nHeight);
  const int res = c.nResolution;
  int w = Px(L.nSheetWidth, res), h = Px(L.nSheetHeight, res);
  // Saving paints into a bitmap of the sheet alone, so every saved sheet sits at grid position 0.
  // Otherwise the slot gives column slot % columns and row slot / columns.
  bool saving = !c.hdc || c.save.fOwnsDC;
  u64 p = saving ? 0 : slot;
  int columns = std::max(1, c.nColumns);
  long long col = (long long)(p % u64(columns)), row = (long long)(p / u64(columns));
  int lw = Px(c.nLargestWidth, res), lh = Px(c.nLargestHeight, res);
  long long x = c.nOriginX + col * (lw + c.nGapX), y = c.nOriginY + row * (lh + c.nGapY);
  // Centring moves a smaller sheet by half its difference from the largest page.
  if (c.dwFlags & kSheetCentre) x += (lw - w) / 2, y += (lh - h) / 2;
  if (x > INT32_MAX / 2 || y > INT32_MAX / 2) return true;  // far beyond any target
  RECT sheet{LONG(x), LONG(y), LONG(x + w), LONG(y + h)};
  RECT seen;
  // Area tracking runs before the update test, so sheets outside the update region still count.
  // Ties keep the earlier slot, because only a larger area replaces it.
  if (IntersectRect(&seen, &sheet, &c.rcClient)) {
    u64 area = u64(seen.right - seen.left) * u64(seen.bottom - seen.top);
    if (area > d.ullLargestArea) {
      d.ullLargestArea = area;
      d.dwLargestSlot = DWORD(slot);
      result = DWORD(slot);
    }
  }
  if (c.fHasUpdate && !IntersectRect(&seen, &sheet, &c.rcUpdate)) return true;
  // A cancelled save dialog returns false, and that ends the whole pass.
  if (saving && !SheetSaveStart(c, DWORD(slot), w, h, c.hModule)) return false;
  HDC dc = c.hdc;
  if (!dc) return true;
  PaintedSheet painted;
  painted.dwSlot = DWORD(slot);
  painted.dwBinding = binding;
  painted.dwSide = DWORD(q);
  painted.rcSheet = sheet;
  if (c.dwFlags & kSheetOutline) DrawOutline(dc, sheet);
  // While moving, only outlines are drawn; the pages and their records are skipped.
  if (!c.fMoving) {
    for (int j = 0; j < count; ++j) {
      painted.nPageIndex[j] = -1;
      if (index[j] < 0 || u64(index[j]) >= d.pages.size()) continue;
      const CPreviewPage& page = *d.pages[size_t(index[j])];
      int cellColumn = j % L.nColumns, cellRow = j / L.nColumns;
      // Flag C mirrors the order of the columns within the sheet.
      if (d.dwLayoutFlagC) cellColumn = L.nColumns - 1 - cellColumn;
      RECT cell;
      cell.left = sheet.left + Px((long long)cellColumn * (L.nCellWidth + L.nGapX) + L.nMarginX, res);
      cell.top = sheet.top + Px((long long)cellRow * (L.nCellHeight + L.nGapY) + L.nMarginY, res);
      long long cw = Px(L.nCellWidth, res), ch = Px(L.nCellHeight, res);
      // Layout 0 scales the cell by dwScale percent, so 80 gives four fifths of the cell.
      if (d.dwLayout == 0) cw = cw * d.dwScale / 100, ch = ch * d.dwScale / 100;
      cell.right = LONG(cell.left + std::min<long long>(cw, INT32_MAX / 2));
      cell.bottom = LONG(cell.top + std::min<long long>(ch, INT32_MAX / 2));
      DWORD number = FileNumber(slot, sheetCount);
      painted.nPageIndex[j] = int(index[j]);
      painted.dwFileNumber[j] = number;
      painted.rcCell[j] = cell;
      // A cell whose file path is empty is recorded but left blank.
      std::u16string path = d.PageFilePath(number);
      if (!path.empty()) d.DrawPage(page, dc, cell, DWORD(q), path);
    }
  }
  // SheetSaveFinish clears c.hdc, so binding rings reach only a caller's own DC, never a saved
  // bitmap.
  if (saving) SheetSaveFinish(c);
  if ((c.dwFlags & kSheetOutline) && c.hdc && ((binding >= 1 && binding <= 4) || (binding >= 17 && binding <= 20)))
    DrawRings(c.hdc, sheet, c, binding);
  if (c.pPainted) c.pPainted->push_back(painted);
  return true;
}

DWORD SheetPass::Run() {
  // Each pass restarts the largest-area search and the flag C counters.
  d.ullLargestArea = 0;
  d.dwLargestSlot = 0;
  d.dwLowCounter = d.dwHighCounter = 0;
  const u64 pages = d.dwPageCount, copies = Copies(d);
  // The side count n is the page count divided by step, rounded up, and side s maps to a page
  // forward or backward. For example, 5 pages with step 2 give n 3 and pages 0, 2, 4 or 4, 2, 0.
  auto sequence = [&](u64 step, bool reverse, u64& n) {
    n = (pages + step - 1) / step;
    return [=](u64 s) -> long long {
      return reverse ? (long long)(step * (n - 1 - s)) : (long long)(step * s);
    };
  };
  u64 n = 0;
  switch (d.dwLayout) {
    case 0:
    case 1: {
      // Layout 1 steps by the whole page count, so each copy is a single sheet showing page 0.
      auto page = sequence(d.dwLayout == 0 ? 1 : std::max<u64>(pages, 1), d.dwReverseOrder != 0, n);
      if (d.dwLayout == 0) {
        // The flag C counters start at the middle: n 5 gives 2, or 3 with flag B.
        d.dwLowCounter = d.dwHighCounter = DWORD(n / 2);
        if (d.dwLayoutFlagB && n % 2 == 1) d.dwLowCounter = d.dwHighCounter = DWORD(n / 2 + 1);
      }
      for (u64 i = 0; i < n * copies; ++i) {
        // With three sides and two copies, collated order runs 0,1,2,0,1,2 and uncollated order
        // runs 0,0,1,1,2,2.
        u64 s = d.dwCollate ? i % n : i / copies;
        CopyStart(s);
        long long index[1] = {page(s)};
        if (!PaintOne(SlotOfSide(d, k, c.nColumns), n, index, 1, Binding(s, n))) return result;
        ++k, ++q;
      }
      break;
    }
    case 2: {
      // Layout 2 paints each page on N × N sheets, where N is the page count. With 2 pages, side j
      // fills slots 4j to 4j+3.
      auto page = sequence(1, d.dwReverseOrder != 0, n);
      const u64 N = pages;
      for (u64 j = 0; j < n * copies; ++j) {
        u64 s = d.dwCollate ? j % n : j / copies;
        long long index[1] = {page(s)};
        for (u64 r = 0; r < N; ++r)
          for (u64 col = 0; col < N; ++col)
            if (!PaintOne(col + N * (r + j * N), n * N * N, index, 1, 0)) return result;
      }
      break;
    }
    case 3: {
      // For booklets, n is the page count halved and rounded up, then rounded up to even. Side s
      // pairs page s with page 2n-1-s, and pages past the end become empty cells. For example, 5
      // pages give n 4, and pages 3 and 4 share side 3. Copies always run collated here.
      sequence(2, false, n);
      n += n % 2;
      for (u64 i = 0; i < n * copies; ++i) {
        u64 s = i % n;
        CopyStart(s);
        long long a = (long long)s, b = (long long)(2 * n - s - 1);
        bool sFirst = d.dwBookletOrder ? s % 2 == 0 : s % 2 == 1;
        long long index[2] = {sFirst ? a : b, sFirst ? b : a};
        for (long long& x : index)
          if (u64(x) >= pages) x = -1;
        if (!PaintOne(SlotOfSide(d, k, c.nColumns), n, index, 2, Binding(s, n))) return result;
        ++k, ++q;
      }
      break;
    }
    default:
      break;
  }
  return result;
}

}  // namespace

// True only with a paper record whose orientation is 2.
bool IsLandscape(const CPreviewDocument& document) { return document.pPaper && document.pPaper->dwOrientation == 2; }

// Duplex 2 is book-style, except in a landscape layout 0 document, where duplex 3 is.
// IsTabletTwoSided takes the other value, so for duplex 2 or 3 exactly one of the two holds.
bool IsBookTwoSided(const CPreviewDocument& d) {
  bool wideNormal = IsLandscape(d) && d.dwLayout == 0;
  return d.dwDuplex == (wideNormal ? 3u : 2u);
}

bool IsTabletTwoSided(const CPreviewDocument& d) {
  bool wideNormal = IsLandscape(d) && d.dwLayout == 0;
  return d.dwDuplex == (wideNormal ? 2u : 3u);
}

unsigned long long SidesPerCopy(const CPreviewDocument& d) {
  u64 pages = d.dwPageCount;
  switch (d.dwLayout) {
    case 0: return pages;
    case 1: return 1;
    case 2: return pages * pages * pages;
    // For booklets, 5 pages give ceil(5/4) × 2 = 4 sides, the same count Run paints.
    case 3: return ((pages + 3) / 4) * 2;
    default: return 1;
  }
}

unsigned long long SlotCount(const CPreviewDocument& d, bool pad) {
  u64 count = SidesPerCopy(d);
  // Padding rounds up to the next even count above: 3 becomes 4 and 4 becomes 6.
  if (pad && (IsBookTwoSided(d) || IsTabletTwoSided(d))) count = (count + 2) / 2 * 2;
  return count * Copies(d);
}

unsigned long long SlotOfSide(const CPreviewDocument& d, unsigned long long k, int columns) {
  // The two sides of a tablet pair share a column and take two rows. With 2 columns, sides 0 to 4
  // go to slots 0, 2, 1, 3, 4.
  if (!IsTabletTwoSided(d)) return k;
  u64 cols = u64(std::max(columns, 1));
  return (2 * ((k / 2) / cols) + k % 2) * cols + (k / 2) % cols;
}

// The widest and tallest sizes are taken separately, so they may come from different pages.
// Booklets always turn pages. Layout 1 turns them when N / e < e: 6 pages give e 3 and turn, while
// 4 pages give e 2 and do not.
void LargestPage(const CPreviewDocument& d, int* width, int* height) {
  int w = 0, h = 0;
  DWORD N = d.dwPageCount;
  DWORD e = N <= 4 ? 2 : (N == 8 || N > 9) ? 4 : 3;
  for (const CPreviewPage* page : d.pages) {
    int a = page->nWidth, b = page->nHeight;
    if (d.dwLayout == 3 || (d.dwLayout == 1 && N / e < e)) std::swap(a, b);
    w = std::max(w, a);
    h = std::max(h, b);
  }
  *width = w;
  *height = h;
}

SheetLayout LayOutSheet(const CPreviewDocument& d, int a, int b) {
  SheetLayout L;
  L.nSheetWidth = a;
  L.nSheetHeight = b;
  L.nMarginX = 100 * 600 / 400;
  // The document must have a paper record here.
  const PreviewPaperRecord& paper = *d.pPaper;
  auto margin = [](double m) {
    // Margins are scaled by 400/10000, floored and clamped to ±1000000, then converted to 1/600
    // inch. For example, 2500 becomes 100 and then 150.
    double v = std::floor(m / 10000.0 * 400.0);
    return v > 1.0e6 ? 1000000 : v < -1.0e6 ? -1000000 : int(v);
  };
  L.nMarginY = std::max(margin(paper.dMarginA), margin(paper.dMarginB)) * 600 / 400;
  L.nGapX = L.nGapY = 150;
  auto turnSheet = [&]() { L.nSheetWidth = b, L.nSheetHeight = a; };
  // Booklets have no gaps and a turned sheet. A portrait page gets two cells side by side;
  // otherwise the two cells are stacked.
  if (d.dwLayout == 3) {
    L.nGapX = L.nGapY = 0;
    turnSheet();
    if (a < b) L.nColumns = 2, L.nRows = 1;
    else L.nColumns = 1, L.nRows = 2;
  } else if (d.dwLayout == 1) {
    // Layout 1 keeps a single cell. Page counts 2 and 6 and the paper orientation decide whether
    // the sheet is turned, the page is swapped, or both.
    DWORD N = d.dwPageCount;
    bool turned = N == 2 || N == 6, wide = a > b;
    if (paper.dwOrientation == 1) {
      if (turned) {
        if (!wide) turnSheet();
        else std::swap(a, b);
      } else if (wide) {
        turnSheet();
        std::swap(a, b);
      }
    } else if (paper.dwOrientation == 2) {
      if (turned && wide) turnSheet();
      else if (turned) std::swap(a, b);
      else if (!wide) {
        turnSheet();
        std::swap(a, b);
      }
    }
  } else if (d.dwLayout != 2) {
    // Layouts other than 1, 2 and 3 use no margins.
    L.nMarginX = L.nMarginY = 0;
  }
  // Cells share what the margins and gaps leave, then shrink to the page's aspect ratio, and the
  // margins are recomputed to centre the grid. For example, a 5100 × 6600 booklet page on a 6600 ×
  // 5100 sheet with zero paper margins gets 3150 × 4076 cells with margins 150 and 512.
  long long cw = (L.nSheetWidth - 2LL * L.nMarginX - (L.nColumns - 1LL) * L.nGapX) / L.nColumns;
  long long ch = (L.nSheetHeight - 2LL * L.nMarginY - (L.nRows - 1LL) * L.nGapY) / L.nRows;
  if (a > 0 && b > 0) {
    if ((long long)b * cw < (long long)a * ch) ch = (long long)b * cw / a;
    else cw = (long long)a * ch / b;
  }
  L.nCellWidth = int(cw);
  L.nCellHeight = int(ch);
  L.nMarginX = int((L.nSheetWidth - L.nColumns * cw - (L.nColumns - 1LL) * L.nGapX) / 2);
  L.nMarginY = int((L.nSheetHeight - L.nRows * ch - (L.nRows - 1LL) * L.nGapY) / 2);
  return L;
}

// Each call starts a fresh pass with k and q at zero.
DWORD PaintSheets(CPreviewDocument& document, SheetPaintContext& context) {
  SheetPass pass(document, context);
  return pass.Run();
}
