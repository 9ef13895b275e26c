// PreviewState: what a tab tells the shared page picture about the printed sheet. Each tab keeps
// one (zero-filled when the tab object is made), refreshes it from its controls and the feature
// model just before it paints, and hands it to CPagePreview::SetPreviewState.
#pragma once

#include "platform/Platform.h"

struct PreviewState {
  SHORT nOrientation;         // 1 portrait, 2 landscape
  SHORT nDuplex;              // 1 one-sided, 2 long edge, 3 short edge
  INT nPagesPerSheetCode;     // 1 = 1, 2 = 2, 3 = 4, 4 = 6, 5 = 9, 6 = 16 pages on a sheet
  INT bPageBorders;
  INT nPageOrder;             // 0 across/down, 1 down/across, 2 and 3 the same from the right
  INT nEconoMode;             // 1 no such feature, 2 off, 3 on
  INT nBooklet;               // 0 off, 1 left binding, 2 right binding
  WCHAR szWatermarkText[512];
  WCHAR szWatermarkFont[512];
  INT nWatermarkShade;        // 0..9, index of the grey table
  INT nWatermarkColor;        // 0 grey, 1 red, 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta
  INT nWatermarkStyle;        // 0 regular, 1 bold, 2 italic, 3 bold italic
  INT nWatermarkSize;         // ten times the point size
  INT nWatermarkAngle;        // degrees, counter-clockwise
  INT nWatermarkTextLength;
  INT nWatermarkAngleKind;    // 0 along the paper diagonal
  INT nScalePercent;
  INT nStapleCode;
  INT nPunchCode;             // 0 none, 1 left, 2 right, 3 top
  INT nFoldCode;
  INT nPunchUnitCode;         // 1 two, 2 three, 3 four holes; 0 or -1 none
  INT bFrontCoverFromFeeder;
  INT bFrontCover;
  INT bBackCover;
  INT bBackCoverFromFeeder;
  INT nAccessoryKind;         // 0, 1 or 2: the staple drawing
  INT bRotate180;
  INT bRotate90;
  INT bMirror;
  INT bLetterOrA4;
  INT bWatermarkFirstPageOnly;
  INT bGrayscale;
  INT nUiKind;                // 1, 2 or 3
  INT bColorDevice;
  HWND hwndPreviewPort;       // control 442
  HWND hwndPreviewLand;       // control 441
  INT bNoWatermark;
  INT bFlipPagesUp;
  INT bFitToPaper;
  INT bScaleToFit;
  INT nDocPaperWidth;         // tenths of a millimetre
  INT nDocPaperHeight;
  INT nDestPaperWidth;
  INT nDestPaperHeight;
  INT bPoster;
  INT bEnvelope;
  INT nPosterOption;
  INT bBanner;
  INT bBorderless;
  INT abTileSelected[25];     // row by row
  INT nTilesPerSide;          // 2..5
  INT bSepia;
  INT bCenterOnPage;
  INT bHasContentOrientation;
  INT bLargeFormat;
  INT nPdl;                   // PrivateDevmode::Pdl
  INT bRollPaper;
  INT bSaveRollPaper;
  INT bAutoCutter;
  INT bAutoRotate;
  INT bSendAsBitmap24;
};

// The watermark of the private devmode as the tabs copy it (name, text and font, then its values).
struct DevmodeWatermark {
  WCHAR szName[256];
  WCHAR szText[256];
  WCHAR szFontName[256];
  INT nAngle;
  INT nSize;
  INT nAngleKind;
  INT nShade;
  INT nStyle;
  INT nReserved1;
  INT nColor;
  INT nReserved2;
};
