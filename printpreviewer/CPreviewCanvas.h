// CPreviewCanvas: the scrolling canvas of the preview frame that paints the document's sheets.
#pragma once

#include "CPreviewDocument.h"
#include "CPreviewWindowBase.h"

// What the canvas asks of its frame: repaint the rulers, bring the page navigation up to date.
constexpr UINT kRepaintRulers = WM_USER + 19;
constexpr UINT kUpdateNavigation = WM_USER + 61;

class CPreviewCanvas : public CPreviewWindowBase {
 public:
  CPreviewCanvas();
  ~CPreviewCanvas() override;
  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Zoom mode 1 (percentage), 2 page width, 3 whole page, 4 two pages; 0 re-applies the current one.
  void SetZoom(int mode, int percentage);
  // Columns, rows, extents and scroll bars for the current zoom.
  void Layout();
  // Moves the current page by `delta`; true when the current slot changed.
  bool GoToPage(long long delta);
  // Status part 0: the current page of all pages; then the frame's navigation buttons.
  void UpdateStatus();
  // Whether a move by `delta` reaches another page.
  bool CanMove(long long delta) const;
  // Sides of all copies and the padded slots per copy of the attached document.
  unsigned long long TotalSides() const;
  unsigned long long PaddedSlotsPerCopy() const;

  HMODULE hStringModule = nullptr;
  CPreviewDocument* pDocument = nullptr;
  CRITICAL_SECTION cs;
  int nMargin = 8, nGapX = 8, nGapY = 8;
  int nLargestWidth = 0, nLargestHeight = 0;
  int nColumns = 1;
  unsigned long long ullCurrentSlot = 0, ullCurrentPage = 0;
  long long llLastExtentX = -1, llLastExtentY = -1;
  int nSizeMoveDepth = 0;
  bool fPaintedWhileMoving = false;
  bool fPaletteChanged = false;
  HPALETTE hPalette = nullptr;
  int nDisplayResolution = 96;
  int nResolution = 60;
  int nZoomMode = 1;
  HWND* phStatus = nullptr;
  HWND hFrame = nullptr;

 private:
  void Fit(int columns, int fitHeight);
  void Paint();
  void Scroll(int bar, WPARAM wParam);
};
