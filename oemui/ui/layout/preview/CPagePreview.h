// CPagePreview: the picture of the printed sheet that every document tab shows in its preview
// buttons (442 portrait, 441 landscape): paper in proportion, n-up pages in their order, page
// content and watermark, booklet, binding marks, finishing marks, covers, poster tiles and, on
// large-format printers, the roll. One object serves the tabs of a sheet; each tab sets its state
// right before it paints. Every GDI object made during a paint is freed by the end of that paint.
#pragma once

#include "PreviewState.h"
#include "platform/Drawing.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"

class CPagePreview {
 public:
  CPagePreview();
  ~CPagePreview();
  CPagePreview(const CPagePreview&) = delete;
  CPagePreview& operator=(const CPagePreview&) = delete;

  // Copies a tab's state with the clamps, UI-kind rules and the fit-to-paper percentage.
  void SetPreviewState(const PreviewState* state);
  // Draws the picture into the visible preview button (called inside the dialog's paint).
  void Paint();
  // The union of the two controls' window rectangles in dialog client coordinates, grown by 10.
  static void GetUpdateRect(HWND dialog, int firstId, int secondId, RECT* out);

  // The roll limits of a large-format printer, texts of inches in this order: minimum and maximum
  // page width, roll width, minimum and maximum page length (a text without a number gives 0).
  void SetRollSizes(LPCWSTR minWidth, LPCWSTR maxWidth, LPCWSTR rollWidth, LPCWSTR minLength, LPCWSTR maxLength);
  // The roll's width in the picture, in pixels: none for a roll narrower than the width map's zero,
  // at most eight times the button's larger side.
  int GetRollImageWidth() const { return nRollImageWidth; }

  // ---- Finishing marks ----
  void ComputeCoverOffsets();
  void DrawBackCovers();
  void DrawStapleMarks();
  void DrawStapleMarksKind1();
  void DrawStapleMarksKind2();
  void DrawStitchMarks();
  void DrawPunchMarks();
  void DrawFoldMarks();
  void DrawFrontCovers();
  void FillFrontCoverBitmap(HDC dc);
  void FillFeederCoverBitmap(HDC dc);
  void BlendFrontCovers(HDC dc);
  void DrawPosterTiles();

  HDC hdcMem = nullptr;
  HDC hdcPaint = nullptr;
  INT nGap = 10;
  INT nContentIndent = 0;
  RECT rcSheet{};
  RECT rcCell{};
  RECT rcButton{};
  HWND hwndPreviewPort = nullptr;
  HWND hwndPreviewLand = nullptr;
  HWND hwndVisible = nullptr;
  RECT rcPaper{};
  INT bPoster = 0;
  INT nPosterOption = 0;
  INT bEnvelope = 0;
  INT nDocPaperWidth = 0;
  INT nDocPaperHeight = 0;
  INT nDestPaperWidth = 0;
  INT nDestPaperHeight = 0;
  INT bFitToPaper = 0;
  INT bScaleToFit = 0;
  INT bFitIsActualSize = 0;
  INT abTileSelected[25];
  INT nTilesPerSide = 0;
  INT bSepia = 0;
  INT bCenterOnPage = 0;
  SHORT nOrientation = 1;
  SHORT nSheetOrientation = 1;
  SHORT nDuplex = 1;
  INT bFlipPagesUp = 0;
  INT nPagesPerSheetCode = 1;
  INT bPageBorders = 0;
  INT nBooklet = 0;
  INT nPageOrder = 0;
  INT nEconoMode = 2;
  INT nStapleCode = 0;
  INT nPunchCode = 0;
  INT nPunchUnitCode = -1;
  INT nFoldCode = 0;
  INT nAccessoryKind = 0;
  INT bRotate180 = 0;
  INT bRotate90 = 0;
  INT bMirror = 0;
  INT bLetterOrA4 = 1;
  INT nScalePercent = 100;
  INT bWatermarkFirstPageOnly = 0;
  INT bFrontCoverFromFeeder = 0;
  INT bFrontCover = 0;
  INT bBackCover = 0;
  INT bBackCoverFromFeeder = 0;
  INT anCoverOffset[4] = {};
  WCHAR szWatermarkFont[32];
  INT nWatermarkStyle = 0;
  INT nWatermarkColor = 0;
  INT nWatermarkShade = 0;
  INT nWatermarkAngle = 52;
  INT nWatermarkSize = 100;
  WCHAR szWatermarkText[256];
  INT nWatermarkTextLength = 12;
  INT bNoWatermark = 0;
  INT bGrayscale = 0;
  INT nUiKind = 3;
  INT bColorDevice = 1;
  INT nRows = 0, nColumns = 0, nCellHeight = 0, nCellWidth = 0, nRowGap = 0, nColumnGap = 0, nLineStep = 0;
  INT bBanner = 0;
  INT bBorderless = 0;
  INT bHasContentOrientation = 0;
  INT bLargeFormat = 0;
  INT nPdl = 0;
  INT bRollPaper = 0;
  INT bSaveRollPaper = 0;
  INT bAutoCutter = 0;
  INT bAutoRotate = 0;
  INT bSendAsBitmap24 = 0;
  HMODULE hBitmapModule = nullptr;
  // Large format.
  INT nRollEndHeight = 25;
  INT nRollEndWidth = 15;
  INT nRollMargin = 2;
  INT nMinImagePixels = 50;
  double dMinPageWidth = 8.5;
  INT nMaxImagePixels = 0;
  double dMaxPageWidth = 42.0;
  double dRollWidth = 42.0;
  double dRollWidthShown = 42.0;
  INT nRollImageWidth = 0;
  RECT rcRollPaper{};
  double dMinPageLength = 0;
  double dMaxPageLength = 0;

  // The wash step (EconoMode) and the sepia tone of a colour.
  COLORREF Wash(COLORREF color) const;
  static COLORREF SepiaTone(COLORREF color);

 private:
  // Paint steps.
  void ChooseVisibleButton();
  void ComputeRectangles();
  void FitPaper(int width, int height, const RECT& area, RECT* out);
  void FitPaperLargeFormat(int width, int height, const RECT& area, RECT* out);
  void ComputeLayout();
  void DrawPages();
  void DrawCell(int pageNumber);
  void DrawBindingMarks();
  void DrawBookletFold();
  void MirrorPicture(int bitmapWidth, int bitmapHeight);
  void CopyToButton(int bitmapWidth, int bitmapHeight);
  void DrawFocus();
  void FillBackground(HDC dc, int size);
  COLORREF BackgroundColor();
  XFORM RotationTransform(double degrees, int dx, int dy, int bitmapWidth, int bitmapHeight) const;
  void SetRotation(HDC dc, double degrees, int dx, int dy, int bitmapWidth, int bitmapHeight);
  void DrawCornerBitmap(UINT id, int placement);
  // Page content.
  void DrawPageContent(int pageNumber);
  void DrawTextLines(int pageNumber, int dx, int dy);
  void DrawLetterFigure(int dx, int dy);
  void DrawBarChart(int dx, int dy);
  void DrawPageNumber(int pageNumber);
  void DrawNumberText(LPCWSTR text, const RECT& box, int height, int weight, int escapement);
  void DrawWatermark();
  void DrawEnvelope(int pageNumber);
  void DrawBanner();
  void ScaleOffsets(int* ox, int* oy) const;
  COLORREF FigureColor(COLORREF color) const;
  void DrawFitOutlines();
  // The picture is a thumbnail: no side it draws (a cell, the large-format page and so the memory
  // bitmap, the roll and the sheet area) exceeds SideLimit, and no text is taller than TextLimit,
  // both a few times the visible button's larger side, so that no state takes long to paint.
  int SideLimit() const;
  int TextLimit() const;
  // Large format.
  bool WidthPixels(double inches, int* pixels) const;
  void SaveRollPaperAdjust();
  void DrawRoll();
  void ComputeSheetArea();
  // Whether the copy onto the roll turns a GL/2 page that fits across the roll.
  bool RollTurnsPage(int bitmapHeight) const;
  // The turn and place of the memory picture's copy onto the roll, turned a quarter or not.
  XFORM RollCopyTransform(int bitmapWidth, int bitmapHeight, bool turned) const;
  // The part of the memory picture (in its pixels) that the copy onto the roll can show in the
  // button; the rest of a large page is never seen.
  RECT RollCopyShown(int bitmapWidth, int bitmapHeight) const;
  void CopyOntoRoll(int bitmapWidth, int bitmapHeight);
  void DrawRollEndShading(int bitmapWidth, int bitmapHeight);
  void DrawCutter(int bitmapWidth, int bitmapHeight);
  // Finishing helpers.
  void FillMarker(int left, int top, int right, int bottom);
  void StapleLine(int x0, int y0, int x1, int y1);
  bool SideLayout() const;

  int m_textOffsetX = 0;
  int m_textOffsetY = 0;
  bool m_fitActual = false;
};
