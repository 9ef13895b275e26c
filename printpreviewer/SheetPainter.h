// The sheet layout of the preview: sides, slots and page file numbers of the normal, pages-per-sheet,
// poster and booklet layouts, the layout of one sheet and the painting of sheets into a target.
#pragma once

#include <vector>

#include "CPreviewDocument.h"

// Cell grid of one sheet, in 1/600 inch.
struct SheetLayout {
  int nSheetWidth = 0, nSheetHeight = 0;
  int nMarginX = 0, nMarginY = 0;
  int nGapX = 0, nGapY = 0;
  int nColumns = 1, nRows = 1;
  int nCellWidth = 0, nCellHeight = 0;
};

// What one painted sheet showed (kept when the context asks for it).
struct PaintedSheet {
  DWORD dwSlot = 0;
  int nPageIndex[2] = {-1, -1};  // -1: empty cell
  DWORD dwFileNumber[2] = {0, 0};
  DWORD dwBinding = 0;
  DWORD dwSide = 0;  // the running number q
  RECT rcSheet{};
  RECT rcCell[2]{};
};

// Save state of one sheet being written to a file.
struct SheetSaveState {
  WCHAR wszFileName[MAX_PATH] = {};
  BITMAPINFOHEADER header{};
  HBITMAP hBitmap = nullptr;
  BYTE* pBits = nullptr;
  HDC hMemDC = nullptr;
  HGDIOBJ hOldBitmap = nullptr;
  BOOL fOwnsDC = FALSE;
};

constexpr DWORD kSheetOutline = 1;  // outline, shadow and binding rings
constexpr DWORD kSheetCentre = 2;   // centre each sheet in its grid position

struct SheetPaintContext {
  HDC hdc = nullptr;  // null: every sheet is saved to a file
  RECT rcClient{};
  BOOL fHasUpdate = FALSE;
  RECT rcUpdate{};
  int nResolution = 96;
  DWORD dwFlags = 0;
  int nOriginX = 0, nOriginY = 0;
  int nGapX = 0, nGapY = 0;
  int nColumns = 1;
  int nLargestWidth = 0, nLargestHeight = 0;  // 1/600 inch
  BOOL fMoving = FALSE;
  SheetLayout layout;
  SheetSaveState save;
  HMODULE hModule = nullptr;
  std::vector<PaintedSheet>* pPainted = nullptr;
};

bool IsLandscape(const CPreviewDocument& document);
bool IsBookTwoSided(const CPreviewDocument& document);
bool IsTabletTwoSided(const CPreviewDocument& document);
// Sides of one copy.
unsigned long long SidesPerCopy(const CPreviewDocument& document);
// Slots of the whole document; with `pad` two-sided copies round up to an even count plus one.
unsigned long long SlotCount(const CPreviewDocument& document, bool pad);
// The slot of side `k` on a grid of `columns` columns.
unsigned long long SlotOfSide(const CPreviewDocument& document, unsigned long long k, int columns);
// The largest page of the document (1/600 inch), turned as its sheets are.
void LargestPage(const CPreviewDocument& document, int* width, int* height);
// Lays out one sheet for its first page (width a, height b in 1/600 inch).
SheetLayout LayOutSheet(const CPreviewDocument& document, int a, int b);
// Paints (or saves) every sheet; returns the slot of the sheet with the largest visible area.
DWORD PaintSheets(CPreviewDocument& document, SheetPaintContext& context);
